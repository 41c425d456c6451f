/*
 * Exercises the sparse lists of row and column attributes, where lookups leave absent entries
 * absent and the create calls and SetXF add them. Creating, reformatting and deleting entries must
 * keep the lowest and highest index, the entry count and the per-format reference counts in step.
 * The reference tests end by deleting their entries, so a leaked or doubly released format shows
 * in the shared counter.
 */
#include "model/xlsrowcolinfo.h"

#include <gtest/gtest.h>

#include "testcellhost.h"

namespace rz {
namespace {

TEST(TXLSRowInfoList, EntriesAndBoundsAcrossFarApartBlocks) {
  TCountingFormatRefs refs;
  TXLSRowInfoList rows(&refs);
  EXPECT_EQ(rows.GetRowInfo(5), nullptr);
  EXPECT_EQ(rows.GetOrDefaultRowInfo(5).FHeight, 255);
  EXPECT_TRUE(rows.GetOrDefaultRowInfo(5).FHeightSet);
  // Unsorted on purpose: 3 must lower the minimum set by 700000, and 1048575 must raise the
  // maximum.
  for (int32_t r : {700000, 3, 1048575, 65536}) {
    TXLSRowInfo* e = rows.GetOrCreateRowInfo(r);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->FHeight, 255);
    EXPECT_FALSE(e->FHeightSet);
    EXPECT_EQ(e->FMinCol, -1);
  }
  EXPECT_EQ(rows.GetOrCreateRowInfo(1048576), nullptr);
  EXPECT_EQ(rows.GetOrCreateRowInfo(-1), nullptr);
  EXPECT_EQ(rows.GetMinRow(), 3);
  EXPECT_EQ(rows.GetMaxRow(), 1048575);
  EXPECT_EQ(rows.GetRowCount(), 4);
  // The argument is a block number, not a row: at 65536 rows a block, 700000 falls in block 10,
  // and no entry lies in block 2.
  EXPECT_TRUE(rows.AssignedBlock(10));
  EXPECT_FALSE(rows.AssignedBlock(2));
  TXLSRowInfo* found = nullptr;
  EXPECT_EQ(rows.FindNextRow(4, found), 65536);
  EXPECT_EQ(found, rows.GetRowInfo(65536));
  EXPECT_EQ(rows.FindNextRow(1048576, found), -1);
  rows.DeleteRow(3);
  EXPECT_EQ(rows.GetMinRow(), 65536);
  rows.DeleteRow(1048575);
  EXPECT_EQ(rows.GetMaxRow(), 700000);
  rows.DeleteRow(65536);
  rows.DeleteRow(700000);
  // Row 0 is a valid index too, so only the count tells an empty list from one holding just row 0.
  EXPECT_EQ(rows.GetMinRow() + rows.GetMaxRow() + rows.GetRowCount(), 0);
}

TEST(TXLSRowInfoList, FormatsMoveTheirReferences) {
  TCountingFormatRefs refs;
  TXLSRowInfoList rows(&refs);
  EXPECT_EQ(rows.GetXF(2), 0);
  rows.SetXF(2, 30);
  // Replacing a format must release 30 as well as take 31.
  rows.SetXF(2, 31);
  EXPECT_EQ(rows.GetXF(2), 31);
  EXPECT_EQ(refs.Count(30), 0);
  EXPECT_EQ(refs.Count(31), 1);
  rows.DeleteRow(2);
  EXPECT_EQ(refs.Count(31), 0);
  EXPECT_EQ(refs.FNegative, 0);
  EXPECT_EQ(rows.GetXF(-1), 0);
}

TEST(TXLSRowInfoList, OnlyAnUntouchedEntryEqualsTheDefault) {
  TXLSRowInfoList rows(nullptr);
  TXLSRowInfo* e = rows.GetOrCreateRowInfo(1);
  // A fresh entry passes with FHeightSet false, although the record returned for an absent row has
  // it true.
  EXPECT_TRUE(rows.IsEqualsToDefault(*e));
  e->FMinCol = 4;  // the used columns are the heap's bookkeeping, not attributes
  EXPECT_TRUE(rows.IsEqualsToDefault(*e));
  // The unary plus turns each lambda into a function pointer, giving the braced list one element
  // type.
  for (auto change : {+[](TXLSRowInfo& r) { r.FOutlineLevel = 1; }, +[](TXLSRowInfo& r) { r.FHidden = true; },
                      +[](TXLSRowInfo& r) { r.FHeightSet = true; }, +[](TXLSRowInfo& r) { r.FXFIndexSet = true; },
                      +[](TXLSRowInfo& r) { r.FHeight = 300; }}) {
    TXLSRowInfo copy = *e;
    change(copy);
    EXPECT_FALSE(rows.IsEqualsToDefault(copy));
  }
}

TEST(TXLSColumnInfoList, NewEntriesTakeTheDefaultsAndBoundsRepair) {
  TCountingFormatRefs refs;
  TXLSColumnInfoList cols(&refs);
  EXPECT_EQ(cols.GetXF(7), 15);
  EXPECT_EQ(cols.GetXF(-3), 15);
  cols.GetDefaultColInfo().FWidth = 3000;
  TXLSColumnInfo* c = cols.GetOrCreateColumnInfo(300);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->FWidth, 3000);
  // Creation alone takes a reference on default format 15, before any SetXF.
  EXPECT_EQ(refs.Count(15), 1);
  cols.SetXF(16383, 20);
  cols.SetXF(5, 21);
  EXPECT_EQ(cols.GetOrCreateColumnInfo(16384), nullptr);
  EXPECT_EQ(cols.GetMinCol(), 5);
  EXPECT_EQ(cols.GetMaxCol(), 16383);
  EXPECT_EQ(cols.GetColCount(), 3);
  EXPECT_TRUE(cols.GetColumnInfo(5)->isEqual(cols.GetColumnInfo(5)));
  EXPECT_FALSE(cols.GetColumnInfo(5)->isEqual(cols.GetColumnInfo(300)));
  EXPECT_FALSE(cols.GetColumnInfo(5)->isEqual(nullptr));
  cols.DeleteCol(5);
  EXPECT_EQ(cols.GetMinCol(), 300);
  cols.DeleteCol(16383);
  EXPECT_EQ(cols.GetMaxCol(), 300);
  cols.DeleteCol(300);
  EXPECT_EQ(cols.GetColCount(), 0);
  EXPECT_EQ(refs.Count(15) + refs.Count(20) + refs.Count(21), 0);
  EXPECT_EQ(refs.FNegative, 0);
}

}  // namespace
}  // namespace rz
