/*
 * Checks a text list that pairs positions with a lookup from text to index, above all that
 * overwriting a position keeps both in step.
 */
#include "model/xlslist.h"

#include <gtest/gtest.h>

namespace rz {
namespace {

TEST(TXLSStringList, AddValueReturnsTheFirstIndexOfAKnownText) {
  TXLSStringList list;
  EXPECT_EQ(list.AddValue(u"a"), 0);
  EXPECT_EQ(list.AddValue(u"b"), 1);
  EXPECT_EQ(list.AddValue(u"a"), 0);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_TRUE(list.KeyExist(u"b"));
  EXPECT_EQ(list.GetIndex(u"b"), 1);
  // Unknown text also reads 0, a real position, so KeyExist has to be asked to tell the two apart.
  EXPECT_EQ(list.GetIndex(u"zz"), 0);
  EXPECT_FALSE(list.KeyExist(u"zz"));
}

TEST(TXLSStringList, SetItemBeyondTheEndLeavesEmptyPositions) {
  TXLSStringList list;
  list.SetItem(5, u"S");
  EXPECT_EQ(list.Count(), 6);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list.GetItem(i), u"");
  EXPECT_EQ(list.GetItem(5), u"S");
  EXPECT_EQ(list.GetItem(6), u"");
  EXPECT_EQ(list.GetItem(-1), u"");
  // A negative position is dropped without raising.
  list.SetItem(-1, u"ignored");
  EXPECT_FALSE(list.KeyExist(u"ignored"));
  list.SetIndex(u"far", 200);  // past the first capacity
  EXPECT_EQ(list.GetItem(200), u"far");
  EXPECT_EQ(list.Count(), 201);
}

TEST(TXLSStringList, SetItemDropsTheStaleIndexOfTheOverwrittenText) {
  TXLSStringList list;
  list.AddValue(u"old");
  list.SetItem(0, u"new");
  EXPECT_FALSE(list.KeyExist(u"old"));
  EXPECT_EQ(list.GetIndex(u"new"), 0);
  EXPECT_EQ(list.AddValue(u"old"), 1);  // appended, not aliased to position 0
  EXPECT_EQ(list.GetItem(0), u"new");
}

TEST(TXLSStringList, OverwritingOneOfTwoCopiesKeepsTheOther) {
  TXLSStringList list;
  list.SetItem(1, u"x");
  list.SetItem(4, u"x");  // index now points at 4
  list.SetItem(4, u"y");
  // The lookup falls back to the copy left at 1. Simply erasing the entry would have lost it.
  EXPECT_EQ(list.GetIndex(u"x"), 1);
  list.SetItem(1, u"z");
  EXPECT_FALSE(list.KeyExist(u"x"));
}

}  // namespace
}  // namespace rz
