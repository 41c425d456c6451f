/*
 * Checks how column widths and row heights convert to stored units, and how the row and column
 * lists behave when set directly or through ranges. Range tests write through a range or an
 * entire-row or entire-column view and mostly read the lists back, since both work on the same
 * sheet data. List indexes start at 0, so column B is 1 and row 3 is 2.
 */
#include <gtest/gtest.h>

#include "model/xlsrange.h"
#include "model/xlsrowcolinfo.h"
#include "model/xlsworkbook.h"

namespace rz {
namespace {

// From one character up, a width is 256 per character plus 182: 10 gives 2560 + 182 = 2742. Below
// one character another scale holds, as 0.5 gives 230 and not 310. Reading back rounds to two
// decimals, so 2340 becomes 8.43 again.
TEST(RowColUnits, ColumnWidths) {
  const struct {
    float chars;
    uint16_t width;
    float readBack;
  } cases[] = {{8.43f, 2340, 8.43f}, {10, 2742, 10}, {0.5f, 230, 0.5f}, {1, 438, 1}, {0, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(CharsToColWidth(c.chars), c.width) << c.chars;
    EXPECT_FLOAT_EQ(ColWidthToChars(c.width), c.readBack) << c.chars;
  }
}

// Heights snap to quarter points of 5 twips each: 15.1 is 60.4 quarters, kept as 60, which makes
// 300 twips.
TEST(RowColUnits, RowHeightsMoveInQuarterPoints) {
  const struct {
    float points;
    uint16_t twips;
  } cases[] = {{15.1f, 300}, {12.75f, 255}, {12.8f, 255}, {0, 0}, {409.5f, 8190}};
  for (const auto& c : cases) EXPECT_EQ(PointsToRowHeight(c.points), c.twips) << c.points;
  EXPECT_FLOAT_EQ(RowHeightToPoints(255), 12.75f);
  EXPECT_FLOAT_EQ(RowHeightToPoints(300), 15);
}

struct SizesTest : ::testing::Test {
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  IXLSWorksheet& sheet = *book->GetWorkSheets().Add();
  TXLSRowInfoList& rows = sheet.GetRowInfoList();
  TXLSColumnInfoList& cols = sheet.GetColumnInfoList();
  IXLSRange R(const char16_t* a, const char16_t* b) { return FGetRange(sheet, a, b); }
};

// Builds a one-dimensional variant array indexed from 0, the form in which ranges take one value
// per column or row.
Variant Array1(std::initializer_list<Variant> items) {
  Variant v = Variant::CreateArray({{0, static_cast<int32_t>(items.size())}});
  int i = 0;
  for (const Variant& item : items) v.Array().Get({i++}) = item;
  return v;
}

TEST_F(SizesTest, ListDefaultsAndOutOfRangeIndexes) {
  EXPECT_FLOAT_EQ(cols.GetWidth(3), 8.43f);
  EXPECT_FLOAT_EQ(cols.GetWidth(-1), 8.43f);
  EXPECT_FLOAT_EQ(rows.GetHeight(7), 12.75f);
  EXPECT_FLOAT_EQ(rows.GetHeight(-1), 0);
  EXPECT_FALSE(rows.GetHidden(-1));
  EXPECT_EQ(rows.GetOutlineLevel(-1), 1);
  // 16384 and 1048576 are one past the last column and row, so both calls are ignored and no entry
  // appears.
  cols.SetWidth(16384, 20);
  rows.SetHeight(1048576, 20);
  EXPECT_EQ(cols.GetColCount(), 0);
  EXPECT_EQ(rows.GetRowCount(), 0);
}

TEST_F(SizesTest, HiddenRowReadsZeroUntilItsHeightIsSet) {
  rows.SetHidden(4, true);
  EXPECT_FLOAT_EQ(rows.GetHeight(4), 0);
  // Setting a height also shows the row again, so the order of these two calls matters.
  rows.SetHeight(4, 20);
  EXPECT_FALSE(rows.GetHidden(4));
  EXPECT_FLOAT_EQ(rows.GetHeight(4), 20);
  EXPECT_TRUE(rows.IsHeightSet(4));
  EXPECT_EQ(rows.GetFirstVisible(), 0);
  cols.SetHidden(0, true);
  EXPECT_EQ(cols.GetFirstVisible(), 1);
}

TEST_F(SizesTest, RangeWidthsAndHeightsAsScalarsAndArrays) {
  R(u"B1", u"D1")->SetColumnWidth(Variant(300.0));
  // 300 is capped at 255, the widest column.
  EXPECT_FLOAT_EQ(cols.GetWidth(2), 255);
  R(u"B1", u"D1")->SetColumnWidth(Array1({Variant(10.0), Variant(12.0)}));
  // Differing widths come back as an array with one item per column, while a single column gives a
  // plain number.
  Variant widths = R(u"B1", u"D1")->GetColumnWidth();
  ASSERT_TRUE(widths.IsArray());
  EXPECT_DOUBLE_EQ(widths.Array().Get({0}).AsDouble(), 10);
  EXPECT_DOUBLE_EQ(widths.Array().Get({1}).AsDouble(), 12);
  EXPECT_DOUBLE_EQ(widths.Array().Get({2}).AsDouble(), 255);  // beyond a longer array: unchanged
  EXPECT_DOUBLE_EQ(R(u"B1", u"B1")->GetColumnWidth().AsDouble(), 10);

  R(u"A2", u"A3")->SetRowHeight(Variant(15.1));
  EXPECT_DOUBLE_EQ(R(u"A2", u"A2")->GetRowHeight().AsDouble(), 15);
  // Row 1 keeps the default 12.75, and rows 2 and 3 were each rounded from 15.1 to 15.
  EXPECT_DOUBLE_EQ(R(u"A1", u"A3")->GetHeight(), 12.75 + 30);
  // A one-item array reaches row 3 as well, unlike the two-item width array above, which left the
  // third column alone.
  R(u"A1", u"A3")->SetRowHeight(Array1({Variant(20.0)}));
  EXPECT_DOUBLE_EQ(R(u"A3", u"A3")->GetRowHeight().AsDouble(), 20);
}

TEST_F(SizesTest, HiddenFlagsThroughTheViews) {
  IXLSColsRange bc = R(u"B1", u"C1")->GetEntireColumn();
  bc.SetHidden(Array1({Variant(true), Variant(false)}));
  Variant hidden = bc.GetHidden();
  ASSERT_TRUE(hidden.IsArray());
  EXPECT_TRUE(hidden.Array().Get({0}).AsBoolean());
  EXPECT_FALSE(hidden.Array().Get({1}).AsBoolean());
  IXLSRowsRange r3 = R(u"A3", u"A3")->GetEntireRow();
  r3.SetHidden(Variant(true));
  EXPECT_TRUE(rows.GetHidden(2));
  EXPECT_TRUE(r3.GetHidden().AsBoolean());
  // Item 1 is column B, the hidden one of the pair.
  EXPECT_TRUE(bc.GetItem(1).GetHidden().AsBoolean());
}

TEST_F(SizesTest, GroupingStopsAtEightAndOne) {
  IXLSRange r = R(u"A2", u"A3");
  r->Group(true);
  r->Group(true);
  EXPECT_EQ(rows.GetOutlineLevel(1), 3);
  EXPECT_EQ(r->GetOutlineLevel(), 3);
  // An ungrouped row has level 1, so two calls gave 3; ten more would give 13 but stop at 8.
  for (int i = 0; i < 10; ++i) r->Group(true);
  EXPECT_EQ(rows.GetOutlineLevel(2), 8);
  IXLSRange d = R(u"D1", u"D1");
  d->Ungroup(false);
  EXPECT_EQ(cols.GetOutlineLevel(3), 1);
  // Ungrouping at level 1 changes nothing and creates no column entry.
  EXPECT_EQ(cols.GetColumnInfo(3), nullptr);
  d->GetEntireColumn().SetOutlineLevel(4);
  EXPECT_EQ(cols.GetOutlineLevel(3), 4);
  // The maximum is recalculated on request and counts from 0, so levels 8 and 4 give 7 and 3. This
  // has to run before ClearOutline resets the rows.
  rows.CalcMaxOutlineLevel();
  cols.CalcMaxOutLineLevel();
  EXPECT_EQ(rows.GetMaxOutlineLevel(), 7);
  EXPECT_EQ(cols.GetMaxOutlineLevel(), 3);
  r->ClearOutline();
  EXPECT_EQ(rows.GetOutlineLevel(1), 1);
}

TEST_F(SizesTest, RunsOfEqualColumns) {
  for (int c = 1; c <= 3; ++c) cols.SetWidth(c, 12);
  cols.SetWidth(4, 13);
  int32_t first = 0, last = 0;
  // Columns 1 to 3 are alike and form one run; column 4 differs in width and starts the next. The
  // search resumes at last + 1 until it returns false.
  ASSERT_TRUE(cols.FindNextColToStore(0, first, last));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 3);
  ASSERT_TRUE(cols.FindNextColToStore(last + 1, first, last));
  EXPECT_EQ(first, 4);
  EXPECT_EQ(last, 4);
  EXPECT_FALSE(cols.FindNextColToStore(last + 1, first, last));
}

TEST_F(SizesTest, ReadersEntriesAndCopies) {
  const int bold = book->GetXFList().SetFontBold(0, Variant(true), false);
  rows._SetRowInfo(2, 400, true, bold, true, false, 3, true);
  EXPECT_FLOAT_EQ(rows.GetHeight(2), 20);
  EXPECT_EQ(rows.GetXF(2), bold);
  EXPECT_EQ(rows.GetOutlineLevel(2), 3);
  // XF 4095 and level 9 are not kept: the entry reads back as XF 0 and level 1.
  rows._SetRowInfo(3, 300, true, 4095, true, false, 9, false);
  EXPECT_EQ(rows.GetXF(3), 0);
  EXPECT_EQ(rows.GetOutlineLevel(3), 1);
  rows.CopyRowFormat(5, rows.GetRowInfo(2));
  EXPECT_EQ(rows.GetXF(5), bold);
  EXPECT_FLOAT_EQ(rows.GetHeight(5), 20);
  rows.CopyRowFormat(5, nullptr);  // no cells: the entry goes
  EXPECT_EQ(rows.GetRowInfo(5), nullptr);

  // A hidden column still reports its width, unlike a hidden row, whose height reads 0.
  cols._SetColInfo(1, 2742, true, bold, 2);
  EXPECT_FLOAT_EQ(cols.GetWidth(1), 10);
  EXPECT_TRUE(cols.GetHidden(1));
  cols.CopyColFormat(6, cols.GetColumnInfo(1));
  EXPECT_EQ(cols.GetXF(6), bold);
  EXPECT_EQ(cols.GetOutlineLevel(6), 2);
  cols.CopyColFormat(6, nullptr);
  EXPECT_EQ(cols.GetXF(6), 15);
  EXPECT_FLOAT_EQ(cols.GetWidth(6), 8.43f);
}

}  // namespace
}  // namespace rz
