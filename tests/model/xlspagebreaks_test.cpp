/*
 * Checks that a page break list stays sorted, holds a position once, refuses positions outside the
 * grid and renumbers after a deletion. Positions count from 0, while break indexes count from 1.
 */
#include "model/xlspagebreaks.h"

#include <gtest/gtest.h>

#include <vector>

namespace rz {
namespace {

// Also checks that each break's own index matches its place, so every call tests the numbering.
std::vector<int> Positions(const TXLSPageBreaks& list) {
  std::vector<int> out;
  for (int i = 1; i <= list.Count(); ++i) {
    EXPECT_EQ(list.GetPageBreak(i)->GetIndex(), i);
    out.push_back(list.GetPageBreak(i)->GetPosition());
  }
  return out;
}

TEST(TXLSPageBreaks, KeptInOrderWithoutDuplicates) {
  TXLSHPageBreaks list;
  TXLSPageBreak* ten = list.Add(10);
  list.Add(5);
  // A repeated position returns the break already there, not null.
  EXPECT_EQ(list.Add(10), ten);
  list.Add(7);
  list.Add(20);
  list.Add(0);
  EXPECT_EQ(Positions(list), (std::vector<int>{0, 5, 7, 10, 20}));
  EXPECT_FALSE(list.IsVertical());
}

TEST(TXLSPageBreaks, OutsideTheGridIsRefused) {
  TXLSHPageBreaks rows;
  TXLSVPageBreaks cols;
  EXPECT_EQ(rows.Add(-1), nullptr);
  EXPECT_EQ(rows.Add(1048576), nullptr);
  EXPECT_NE(rows.Add(1048575), nullptr);
  EXPECT_EQ(cols.Add(16384), nullptr);
  EXPECT_NE(cols.Add(16383), nullptr);
  EXPECT_TRUE(cols.IsVertical());
  EXPECT_EQ(rows.GetPageBreak(0), nullptr);
  EXPECT_EQ(rows.GetPageBreak(2), nullptr);
}

TEST(TXLSPageBreaks, DeleteRenumbers) {
  TXLSVPageBreaks list;
  for (int p : {3, 1, 2, 4}) list.Add(p);
  // Index 2 is position 2 after sorting, not the second one added.
  list.GetPageBreak(2)->Delete();
  EXPECT_EQ(Positions(list), (std::vector<int>{1, 3, 4}));
  // An index past the end is ignored.
  list.Delete(9);
  list.Delete(1);
  EXPECT_EQ(Positions(list), (std::vector<int>{3, 4}));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace rz
