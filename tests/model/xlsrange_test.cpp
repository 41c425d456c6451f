/*
 * Checks ranges on a worksheet: how corners are ordered and clipped, how row, column and cell
 * views lead to each other, and how values, formulas, formats and merged areas are read and
 * written through them. Corners count from 0, while item indexes and GetRow count from 1.
 * Operations that would have to create or read every cell of a huge area throw before changing
 * anything; those that need only existing cells still work there.
 */
#include "model/xlsrange.h"

#include <gtest/gtest.h>

#include <functional>

#include "model/xlsrangeedit.h"
#include "model/xlsworkbook.h"

namespace rz {
namespace {

struct RangeTest : ::testing::Test {
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  // Initialised from book, so book has to be declared first.
  IXLSWorksheet& sheet = *book->GetWorkSheets().Add();

  // With one address, both corners are the same cell.
  IXLSRange R(const char16_t* a, const char16_t* b = nullptr) { return FGetRange(sheet, a, b ? b : a); }
  Variant V(const char16_t* a) { return R(a)->GetValue(); }
};

// Builds a one-dimensional array. Each pair given to CreateArray is a low bound and a number of
// elements, so the indexes run from low to low + size - 1.
Variant Array1(std::initializer_list<Variant> items, int low = 0) {
  Variant v = Variant::CreateArray({{low, static_cast<int32_t>(items.size())}});
  int i = low;
  for (const Variant& item : items) v.Array().Get({i++}) = item;
  return v;
}

void ExpectCorners(const IXLSRange& r, int r1, int c1, int r2, int c2) {
  EXPECT_EQ(r->GetFirstRow(), r1);
  EXPECT_EQ(r->GetFirstCol(), c1);
  EXPECT_EQ(r->GetLastRow(), r2);
  EXPECT_EQ(r->GetLastCol(), c2);
}

TEST_F(RangeTest, ConstructorsOrderCorners) {
  // Corners may come in any order: D5 and B3 give rows 2 to 4 and columns 1 to 3.
  ExpectCorners(R(u"$D$5", u"b3"), 2, 1, 4, 3);
  ExpectCorners(MakeXLS<TXLSRange>(sheet, 7, 9, 1, 2), 1, 2, 7, 9);
  // Corners past the grid are clipped to its last row and column, unlike GetItem, which throws.
  ExpectCorners(FGetRowColRange(sheet, 0, 0, 2000000, 20000), 0, 0, XLSMaxRow, XLSMaxCol);
  // The count is 17179869184, which does not fit in 32 bits.
  EXPECT_EQ(GetCellsRange(sheet)->GetCount(), int64_t{1048576} * 16384);
  IXLSRange a1 = R(u"A1");
  EXPECT_EQ(a1->GetRow(), 1);
  EXPECT_EQ(a1->GetFirstRow(), 0);
  // An empty sheet reports A1 as its used range.
  ExpectCorners(GetUsedRange(sheet), 0, 0, 0, 0);
}

TEST_F(RangeTest, ItemIsOneBasedAndMayLeaveTheRange) {
  IXLSRange b3 = R(u"B3", u"D5");
  ExpectCorners(b3->GetItem(1, 1), 2, 1, 2, 1);
  ExpectCorners(b3->GetItem(0, 0), 1, 0, 1, 0);
  // Indexes are relative to B3: row 2 + 10 - 1 = 11 and column 1 + 2 - 1 = 2, outside B3:D5 but
  // still on the sheet.
  ExpectCorners(b3->GetItem(10, 2), 11, 2, 11, 2);
  try {
    // Row 0 is the row above the range, and there is none above A1.
    R(u"A1")->GetItem(0, 1);
    FAIL() << "expected an exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Invalid row/column index");
  }
  EXPECT_THROW(R(u"A1")->GetItem(1, 16385), Exception);
}

TEST_F(RangeTest, EntireRowsColumnsAndViews) {
  IXLSRange b3 = R(u"B3", u"D5");
  IXLSRowsRange rows = b3->GetEntireRow();
  ExpectCorners(rows.GetRange(), 2, 0, 4, XLSMaxCol);
  EXPECT_EQ(rows.GetCount(), 3);
  ExpectCorners(b3->GetEntireColumn().GetRange(), 0, 1, XLSMaxRow, 3);

  // Rows -> row -> cell, columns -> column -> cell.
  IXLSRowRange second = b3->GetRows().GetItem(2);
  ExpectCorners(second.GetRange(), 3, 1, 3, 3);
  // A single row counts its cells, while a set of rows counts its rows.
  EXPECT_EQ(second.GetCount(), 3);
  ExpectCorners(second.GetItem(3).GetRange(), 3, 3, 3, 3);
  IXLSColsRange cols = b3->GetColumns();
  EXPECT_EQ(cols.GetCount(), 3);
  IXLSColRange c = cols.GetItem(1);
  ExpectCorners(c.GetRange(), 2, 1, 4, 1);
  EXPECT_EQ(c.GetCount(), 3);
  ExpectCorners(c.GetItem(2).GetRange(), 3, 1, 3, 1);
  // These views hand back the same object and not a copy, so a change through one is seen through
  // the other.
  EXPECT_EQ(b3->GetCells().get(), b3.get());
  EXPECT_EQ(b3->GetRows().GetRange().get(), b3.get());
}

TEST_F(RangeTest, ValuesThroughEveryView) {
  IXLSRange block = R(u"B2", u"C3");
  block->GetRows().GetItem(1).GetItem(2)->SetValue(Variant(7.0));  // C2
  block->GetColumns().GetItem(1).GetItem(2)->SetValue(Variant(u"x"));  // B3
  block->GetEntireRow().GetItem(2)->GetItem(1, 4)->SetValue(Variant(true));  // D3
  EXPECT_EQ(V(u"C2").AsDouble(), 7.0);
  EXPECT_EQ(V(u"B3").AsString(), u"x");
  EXPECT_TRUE(V(u"D3").AsBoolean());
  Variant arr = block->GetValue();
  ASSERT_TRUE(arr.IsArray());
  // B2 was not written and reads as Null. Array indexes start at the block's own corner, so {0, 1}
  // is C2.
  EXPECT_TRUE(arr.Array().Get({0, 0}).IsNull());
  EXPECT_EQ(arr.Array().Get({0, 1}).AsDouble(), 7.0);
}

TEST_F(RangeTest, ReadingValues) {
  EXPECT_TRUE(V(u"A1").IsNull());
  R(u"A1")->SetValue(Variant(45000.0));
  EXPECT_EQ(V(u"A1").VarType(), varDouble);
  R(u"A2")->SetValue(Variant(45000.0));
  // A number becomes a date through its cell's format alone: both cells hold 45000, and only A2
  // gets the date XF.
  const int dateXF = book->GetXFList().SetNumFormat(0, Variant(u"dd.mm.yyyy"), false);
  sheet._SetXF(1, 0, dateXF);
  EXPECT_TRUE(V(u"A2").IsDate());
  EXPECT_EQ(V(u"A2").AsDouble(), 45000.0);

  Variant arr = R(u"A1", u"C2")->GetValue();
  ASSERT_TRUE(arr.IsArray());
  // Rows are dimension 1 and columns dimension 2, both from 0, so A1:C2 gives 0 to 1 by 0 to 2.
  EXPECT_EQ(arr.Array().DimCount(), 2);
  EXPECT_EQ(arr.Array().LowBound(1), 0);
  EXPECT_EQ(arr.Array().HighBound(1), 1);
  EXPECT_EQ(arr.Array().HighBound(2), 2);
  EXPECT_TRUE(arr.Array().Get({1, 0}).IsDate());
  EXPECT_TRUE(arr.Array().Get({1, 2}).IsNull());
}

TEST_F(RangeTest, WritingArrays) {
  // Two values for three cells: the cell without a value gets the error text #N/D.
  R(u"A1", u"C1")->SetValue(Array1({Variant(1.0), Variant(2.0)}));
  EXPECT_EQ(V(u"A1").AsDouble(), 1.0);
  EXPECT_EQ(V(u"B1").AsDouble(), 2.0);
  EXPECT_EQ(V(u"C1").AsString(), u"#N/D");

  // A one-dimensional array is one row that repeats down the range. Its low bound of 1 does not
  // shift the values.
  R(u"A3", u"B5")->SetValue(Array1({Variant(1.0), Variant(2.0)}, 1));
  for (const char16_t* cell : {u"A3", u"A4", u"A5"}) EXPECT_EQ(V(cell).AsDouble(), 1.0);
  for (const char16_t* cell : {u"B3", u"B4", u"B5"}) EXPECT_EQ(V(cell).AsDouble(), 2.0);

  // A single element fills the range in both directions.
  R(u"D1", u"E2")->SetValue(Array1({Variant(u"k")}));
  for (const char16_t* cell : {u"D1", u"E1", u"D2", u"E2"}) EXPECT_EQ(V(cell).AsString(), u"k");

  // Two rows, numbered from 1, by one column, numbered from 0.
  Variant two = Variant::CreateArray({{1, 2}, {0, 1}});
  two.Array().Get({1, 0}) = Variant(10.0);
  two.Array().Get({2, 0}) = Variant(20.0);
  R(u"G1", u"H3")->SetValue(two);  // one column repeats, the third row is beyond
  EXPECT_EQ(V(u"G1").AsDouble(), 10.0);
  EXPECT_EQ(V(u"H1").AsDouble(), 10.0);
  EXPECT_EQ(V(u"H2").AsDouble(), 20.0);
  EXPECT_EQ(V(u"G3").AsString(), u"#N/D");

  const uint32_t before = book->GetChangeID();
  // Three dimensions cannot be laid out on a sheet. The value is ignored before any cell is made,
  // and the change id stays the same.
  R(u"J1")->SetValue(Variant::CreateArray({{0, 1}, {0, 1}, {0, 1}}));
  EXPECT_EQ(sheet.GetCells().GetValue(0, 9), nullptr);
  EXPECT_EQ(book->GetChangeID(), before);
}

TEST_F(RangeTest, WritingTextKinds) {
  // A leading apostrophe keeps the rest as text and is itself dropped.
  R(u"A1")->SetValue(Variant(u"'=1+2"));
  EXPECT_EQ(V(u"A1").AsString(), u"=1+2");
  R(u"A2")->SetValue(Variant(u"=1+2"));
  EXPECT_TRUE(R(u"A2")->GetHasFormula());
  EXPECT_EQ(V(u"A2").AsDouble(), 3.0);
  EXPECT_EQ(R(u"A2")->GetFormula().AsString(), u"=1+2");
  // A formula that cannot be parsed is kept as plain text, so the cell does not count as having a
  // formula.
  R(u"A3")->SetValue(Variant(u"=1+"));
  EXPECT_EQ(V(u"A3").AsString(), u"=1+");
  // A line break in the text switches on wrapping in the cell's XF.
  R(u"A4")->SetValue(Variant(u"a\nb"));
  EXPECT_TRUE(book->GetXFList().GetWrap(R(u"A4")->XFIndex()));
  R(u"A4")->SetValue(Variant::Null());
  EXPECT_TRUE(V(u"A4").IsNull());
  // One formula cell, here A2, is enough for the whole range to answer true.
  EXPECT_TRUE(R(u"A1", u"A4")->GetHasFormula());
  EXPECT_FALSE(R(u"A3", u"A4")->GetHasFormula());
}

TEST_F(RangeTest, NullOnWholeColumnCreatesNoCells) {
  R(u"B7")->SetValue(Variant(1.0));
  IXLSRange column = R(u"B1")->GetEntireColumn().GetRange();
  // Null visits only cells that exist. B7 loses its value but stays in the cell store, so the
  // count remains 1.
  column->SetValue(Variant::Null());
  EXPECT_EQ(sheet.GetCells().GetCellCount(), 1);
  EXPECT_TRUE(V(u"B7").IsNull());
  GetCellsRange(sheet)->SetValue(Variant());
  EXPECT_EQ(sheet.GetCells().GetCellCount(), 1);
}

// Areas too large to visit position by position: the whole sheet (also seen
// as whole columns and as whole rows), the whole binary grid and a block
// that is neither.
struct THugeArea {
  const char16_t* First;
  const char16_t* Last;
};
// Even the smallest of these, A1:IV65536, has 65536 x 256 = 16777216 positions. Each area contains
// C3, D4 and E5:F6, which the fixture fills.
constexpr THugeArea kHugeAreas[] = {
    {u"A1", u"XFD1048576"}, {u"B1", u"XFD1048576"}, {u"A2", u"XFD1048576"}, {u"A1", u"IV65536"}, {u"B2", u"XFC1048575"}};

// A sheet with a formatted text, a formula and a merged area inside the
// huge area under test.
struct HugeAreaTest : RangeTest, ::testing::WithParamInterface<THugeArea> {
  void SetUp() override {
    R(u"C3")->SetValue(Variant(u"kept"));
    sheet._SetXF(2, 2, book->GetXFList().SetFontBold(0, Variant(true), false));
    R(u"D4")->SetValue(Variant(u"=1+2"));
    R(u"E5", u"F6")->Merge();
    // Taken after the setup, as the count that must not change when a call is refused.
    FCells = sheet.GetCells().GetCellCount();
  }
  IXLSRange Huge() { return R(GetParam().First, GetParam().Last); }
  int64_t FCells = 0;
};

TEST_P(HugeAreaTest, CreatingOrReadingEveryCellIsRefusedAndChangesNothing) {
  const Variant grid = Variant::CreateArray({{0, 2}, {0, 2}});
  // Each entry would have to touch every position. A new kind of operation with that need belongs
  // in this list.
  const std::function<void(TXLSRange&)> refused[] = {
      [](TXLSRange& r) { r.SetValue(Variant(1.0)); },
      [](TXLSRange& r) { r.SetValue(Array1({Variant(1.0), Variant(2.0)})); },
      [&](TXLSRange& r) { r.SetValue(grid); },
      [](TXLSRange& r) { r.GetValue(); },
      [](TXLSRange& r) { r.GetFormula(); },
      [](TXLSRange& r) { r.Merge(); },
      [](TXLSRange& r) { r.Merge(Variant(true)); },
      [](TXLSRange& r) { r.SetMergeCells(true); },
      [this](TXLSRange& r) { R(u"C3")->Copy(IXLSRange(&r)); },  // repeated over every position
  };
  for (size_t i = 0; i < std::size(refused); ++i) {
    SCOPED_TRACE(i);
    // Held by a reference because the copy entry wraps the raw pointer in a second IXLSRange. The
    // count lives in the object, so the end of that temporary does not destroy it.
    IXLSRange range = Huge();
    EXPECT_THROW(refused[i](*range), Exception);
    EXPECT_EQ(sheet.GetCells().GetCellCount(), FCells);
    EXPECT_EQ(V(u"C3").AsString(), u"kept");
    EXPECT_EQ(R(u"D4")->GetFormula().AsString(), u"=1+2");
    EXPECT_TRUE(R(u"E5", u"F6")->GetMergeCells());
  }
}

TEST_P(HugeAreaTest, OperationsOnTheCellsThatExistStillWork) {
  IXLSRange range = Huge();
  EXPECT_TRUE(range->GetHasFormula());
  range->Copy(R(u"H1"));  // onto one cell: only the first (empty) cell is walked
  EXPECT_TRUE(V(u"H1").IsNull());
  range->Unmerge();
  EXPECT_FALSE(R(u"E5", u"F6")->GetMergeCells());
  // Null removes values and formulas but keeps the cells and their formats, as the unchanged count
  // and C3's XF show. Clear below resets the XF as well.
  range->SetValue(Variant::Null());
  EXPECT_TRUE(V(u"C3").IsNull());
  EXPECT_FALSE(range->GetHasFormula());
  EXPECT_EQ(sheet.GetCells().GetCellCount(), FCells);
  EXPECT_NE(R(u"C3")->XFIndex(), DefaultXFIndex);
  range->Clear();
  EXPECT_EQ(R(u"C3")->XFIndex(), DefaultXFIndex);
  range->Move(R(u"H1"));  // every cell of the area goes
  EXPECT_EQ(sheet.GetCells().GetCellCount(), 0);
}

// Joins the two corners without a colon, because test names may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Areas, HugeAreaTest, ::testing::ValuesIn(kHugeAreas), [](const auto& info) {
  return WideToUtf8(WideString(info.param.First) + info.param.Last);
});

TEST_F(RangeTest, RefusingTooManyCellsNamesTheRangeAndItsSize) {
  try {
    GetCellsRange(sheet)->SetValue(Variant(1.0));
    FAIL() << "no exception";
  } catch (const Exception& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("A1:XFD1048576"), std::string::npos) << text;
    // This is 1048576 x 16384, the number of cells in the range.
    EXPECT_NE(text.find("17179869184"), std::string::npos) << text;
  }
}

TEST_F(RangeTest, WholeRowStillTakesOneValueInEveryCell) {
  IXLSRange row = R(u"A5")->GetEntireRow().GetRange();
  row->SetValue(Variant(2.0));
  // A whole row is 16384 cells, few enough that each one is created.
  EXPECT_EQ(sheet.GetCells().GetCellCount(), XLSMaxCol + 1);
  EXPECT_EQ(V(u"XFD5").AsDouble(), 2.0);
  row->Merge();
  EXPECT_TRUE(R(u"XFD5")->GetMergeCells());
  // Merging the row empties B5, which held 2.0.
  EXPECT_TRUE(V(u"B5").IsNull());
}

TEST_F(RangeTest, OffsetRangeIsShared) {
  IXLSRange base = R(u"B2", u"C3");
  IXLSRange first = base->GetOffsetRange(1, 1);
  ExpectCorners(first, 2, 2, 3, 3);
  // The base range hands out one object again and again, so the result of the earlier call moves
  // too. Keep a separate range if both positions are needed.
  IXLSRange second = base->GetOffsetRange(0, 2);
  EXPECT_EQ(first.get(), second.get());
  ExpectCorners(first, 1, 3, 2, 4);
  // Takes the new top left corner, counted from 0, and not a distance: the 2 by 2 range now starts
  // at row 10, column 0.
  base->SetOffset(10, 0);
  ExpectCorners(base, 10, 0, 11, 1);
}

TEST_F(RangeTest, MergedAreasGrowShrinkAndSelect) {
  R(u"B2", u"C3")->Merge();
  IXLSRange cut = R(u"C3", u"D4");
  // C3:D4 touches the merged B2:C3, so it grows to take in the whole area: B2:D4.
  cut->ExpandToMergedAreas();
  ExpectCorners(cut, 1, 1, 3, 3);

  IXLSRange shrink = R(u"B2", u"D4");
  shrink->ShrinkToMergedAreas();
  ExpectCorners(shrink, 1, 1, 3, 3);  // the area lies inside: nothing to cut
  // C2:E3 cuts through the merged B2:C3, so column C is given up and D2:E3 remains.
  IXLSRange crossing = R(u"C2", u"E3");
  crossing->ShrinkToMergedAreas();
  ExpectCorners(crossing, 1, 3, 2, 4);
  IXLSRange inside = R(u"C3");
  inside->ShrinkToMergedAreas();
  ExpectCorners(inside, 2, 2, 2, 2);  // would become empty: unchanged

  IXLSRange sel = R(u"C3", u"C5");
  // Selecting first grows the range itself over the merged area, from C3:C5 to B2:C5, and the
  // sheet's selection follows.
  sel->Select();
  ExpectCorners(sel, 1, 1, 4, 2);
  EXPECT_EQ(sheet.GetSelectionArea().FirstRow, 1);
  EXPECT_EQ(sheet.GetSelectionArea().LastRow, 4);
}

TEST_F(RangeTest, XFIndexFollowsCellRowColumn) {
  // With no format on cell, row or column, the answer is 15.
  EXPECT_EQ(R(u"A1")->XFIndex(), 15);
  const int bold = book->GetXFList().SetFontBold(0, Variant(true), false);
  sheet.GetColumnInfoList().SetXF(0, bold);
  // A1 has no cell of its own, so the column's XF shows through.
  EXPECT_EQ(R(u"A1")->XFIndex(), bold);
}

}  // namespace
}  // namespace rz
