#include "model/xlsrangeedit.h"

#include <gtest/gtest.h>

#include <functional>

#include "model/xlsaddress.h"
#include "model/xlsrange.h"
#include "model/xlsworkbook.h"

namespace rz {
namespace {

struct Book {
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  IXLSWorksheet& sheet = *book->GetWorkSheets().Add();

  IXLSRange R(const char16_t* a, const char16_t* b = nullptr) { return FGetRange(sheet, a, b ? b : a); }
  Variant V(const char16_t* a) { return R(a)->GetValue(); }
  void Set(const char16_t* a, const Variant& v) { R(a)->SetValue(v); }
  WideString F(const char16_t* a) { return R(a)->GetFormula().AsString(); }
  int XF(const char16_t* a) { return R(a)->XFIndex(); }
  int Bold() { return book->GetXFList().SetFontBold(0, Variant(true), false); }
};

struct EditTest : ::testing::Test, Book {};

IXLSRange WholeRows(IXLSWorksheet& s, int r1, int r2) { return FGetRowColRange(s, r1, 1, r2, 16384); }
IXLSRange WholeColumns(IXLSWorksheet& s, int c1, int c2) { return FGetRowColRange(s, 1, c1, 1048576, c2); }

// ---- copy and move ----

TEST_F(EditTest, CopyTakesValuesFormatsWidthsAndRepeats) {
  Set(u"A1", Variant(1.0));
  Set(u"B1", Variant(u"t"));
  Set(u"A2", Variant(true));
  const int bold = Bold();
  sheet._SetXF(1, 1, bold);
  sheet.GetColumnInfoList().SetWidth(0, 20);
  R(u"A1", u"B2")->Copy(R(u"C5", u"D6"));
  EXPECT_EQ(V(u"C5").AsDouble(), 1.0);
  EXPECT_EQ(V(u"D5").AsString(), u"t");
  EXPECT_TRUE(V(u"C6").AsBoolean());
  EXPECT_EQ(XF(u"D6"), bold);
  EXPECT_FLOAT_EQ(sheet.GetColumnInfoList().GetWidth(2), 20);
  EXPECT_FLOAT_EQ(sheet.GetColumnInfoList().GetWidth(3), sheet.GetColumnInfoList().GetWidth(1));

  R(u"A1", u"B2")->Copy(R(u"F1"));  // only the first cell
  EXPECT_EQ(V(u"F1").AsDouble(), 1.0);
  EXPECT_TRUE(V(u"G1").IsNull());

  R(u"A1", u"A2")->Copy(R(u"H1", u"H5"));  // repeated
  EXPECT_EQ(V(u"H3").AsDouble(), 1.0);
  EXPECT_TRUE(V(u"H4").AsBoolean());
  EXPECT_EQ(V(u"H5").AsDouble(), 1.0);
}

TEST_F(EditTest, CopyMovesRelativeReferencesKeepsAbsoluteOnes) {
  Set(u"A1", Variant(2.0));
  Set(u"B1", Variant(u"=A1*2+$A$1"));
  R(u"B1")->Copy(R(u"B3"));
  EXPECT_EQ(F(u"B3"), u"=A3*2+$A$1");
  Set(u"A3", Variant(5.0));
  EXPECT_EQ(V(u"B3").AsDouble(), 12.0);
}

TEST_F(EditTest, MoveDownByOneKeepsEveryCell) {
  Set(u"A1", Variant(1.0));
  Set(u"A2", Variant(2.0));
  Set(u"A3", Variant(3.0));
  R(u"A1", u"A3")->Move(R(u"A2", u"A4"));
  EXPECT_EQ(sheet.GetCells().GetValue(0, 0), nullptr);
  EXPECT_EQ(V(u"A2").AsDouble(), 1.0);
  EXPECT_EQ(V(u"A3").AsDouble(), 2.0);
  EXPECT_EQ(V(u"A4").AsDouble(), 3.0);
}

TEST_F(EditTest, MoveWithContentsOnlyKeepsSourceFormats) {
  const int bold = Bold();
  Set(u"A1", Variant(1.0));
  sheet._SetXF(0, 0, bold);
  R(u"A1")->Move(R(u"C1"), xlPasteContents);
  EXPECT_TRUE(V(u"A1").IsNull());
  EXPECT_EQ(XF(u"A1"), bold);
  EXPECT_EQ(V(u"C1").AsDouble(), 1.0);
  EXPECT_EQ(XF(u"C1"), 15);
}

TEST_F(EditTest, MoveToAnotherSheetRemovesEverySourceCell) {
  IXLSWorksheet& other = *book->GetWorkSheets().Add();
  Set(u"A1", Variant(1.0));
  Set(u"B2", Variant(2.0));
  R(u"A1", u"B2")->Move(FGetRange(other, u"A1", u"B2"));
  EXPECT_EQ(sheet.GetCells().GetCellCount(), 0);
  EXPECT_EQ(FGetRange(other, u"B2", u"B2")->GetValue().AsDouble(), 2.0);
}

TEST_F(EditTest, CopyCarriesMergedAreas) {
  Set(u"A1", Variant(u"head"));
  R(u"A1", u"B2")->Merge();
  R(u"A1", u"B2")->Copy(R(u"D4", u"E5"));
  EXPECT_TRUE(R(u"E5")->GetMergeCells());
  IXLSRange area = R(u"E5")->GetMergeArea();
  EXPECT_EQ(area->GetFirstRow(), 3);
  EXPECT_EQ(area->GetLastCol(), 4);
  EXPECT_EQ(V(u"D4").AsString(), u"head");
}

TEST(EditAcrossBooks, ValuesFormatsFormulasAndSheets) {
  Book src, dst;
  src.sheet.SetName(u"Data");
  IXLSWorksheet& srcOther = *src.book->GetWorkSheets().Add();
  srcOther.SetName(u"Lookup");
  IXLSWorksheet& dstOther = *dst.book->GetWorkSheets().Add();
  dstOther.SetName(u"Lookup");
  FGetRange(dstOther, u"A2", u"A2")->SetValue(Variant(40.0));
  FGetRange(srcOther, u"A2", u"A2")->SetValue(Variant(1.0));

  // A sheet that exists only in the source: that formula arrives as its value.
  IXLSWorksheet& gone = *src.book->GetWorkSheets().Add();
  gone.SetName(u"Gone");
  FGetRange(gone, u"A1", u"A1")->SetValue(Variant(9.0));

  src.Set(u"A1", Variant(u"'=B1"));    // a text beginning with "="
  src.Set(u"B1", Variant(3.0));
  src.Set(u"C1", Variant(u"=B1+1"));
  src.Set(u"D1", Variant(u"=Lookup!A2*2"));
  src.Set(u"E1", Variant(u"=Gone!A1"));
  src.Set(u"F1", Variant(true));
  const int italic = src.book->GetXFList().SetFontItalic(0, Variant(true), false);
  src.sheet._SetXF(0, 1, italic);
  src.sheet.GetColumnInfoList().SetWidth(1, 30);
  src.R(u"A1", u"F1")->Copy(dst.R(u"A3", u"F3"));
  EXPECT_EQ(dst.V(u"A3").AsString(), u"=B1");
  EXPECT_FALSE(dst.R(u"A3")->GetHasFormula());
  EXPECT_EQ(dst.V(u"B3").AsDouble(), 3.0);
  EXPECT_EQ(dst.F(u"C3"), u"=B3+1");
  EXPECT_EQ(dst.V(u"C3").AsDouble(), 4.0);
  EXPECT_EQ(dst.F(u"D3"), u"=Lookup!A4*2");
  EXPECT_FALSE(dst.R(u"E3")->GetHasFormula());
  EXPECT_EQ(dst.V(u"E3").AsDouble(), 9.0);
  EXPECT_TRUE(dst.V(u"F3").AsBoolean());
  EXPECT_TRUE(dst.book->GetXFList().GetFontItalic(dst.XF(u"B3")));
  EXPECT_FLOAT_EQ(dst.sheet.GetColumnInfoList().GetWidth(1), 30);

  // The carried format is found again, not rebuilt.
  const size_t imported = dst.book->GetImportedXFs().size();
  src.R(u"A1", u"F1")->Copy(dst.R(u"A4", u"F4"));
  EXPECT_EQ(dst.book->GetImportedXFs().size(), imported);
  EXPECT_EQ(dst.XF(u"B4"), dst.XF(u"B3"));
}

// ---- insert and delete ----

struct FormulaCase {
  const char16_t* cell;
  const char16_t* formula;
  const char16_t* movedTo;
  const char16_t* expected;
};

TEST_F(EditTest, InsertRowsMovesCellsAttributesAndFormulas) {
  Set(u"A1", Variant(1.0));
  Set(u"A2", Variant(2.0));
  Set(u"A3", Variant(3.0));
  Set(u"A5", Variant(5.0));
  const FormulaCase cases[] = {
      {u"B1", u"=SUM(A1:A5)", u"B1", u"=SUM(A1:A7)"},  // above, across the block
      {u"B2", u"=A1+A3", u"B2", u"=A1+A5"},            // above, pointing below
      {u"B4", u"=A3*2", u"B6", u"=A5*2"},              // below, moved
      {u"B5", u"=A1", u"B7", u"=A1"},                  // below, pointing above
  };
  for (const auto& c : cases) Set(c.cell, Variant(c.formula));
  sheet.GetRowInfoList().SetHeight(1, 30);  // row 2
  const int bold = Bold();
  sheet._SetXF(1, 0, bold);

  EXPECT_TRUE(WholeRows(sheet, 3, 4)->Insert().AsBoolean());
  for (const auto& c : cases) EXPECT_EQ(F(c.movedTo), c.expected);
  EXPECT_EQ(V(u"A5").AsDouble(), 3.0);
  EXPECT_EQ(V(u"A7").AsDouble(), 5.0);
  EXPECT_TRUE(V(u"A3").IsNull());
  // The new rows take the row above's height and formats.
  EXPECT_FLOAT_EQ(sheet.GetRowInfoList().GetHeight(2), 30);
  EXPECT_FLOAT_EQ(sheet.GetRowInfoList().GetHeight(3), 30);
  EXPECT_EQ(XF(u"A3"), bold);
  EXPECT_EQ(V(u"B1").AsDouble(), 11.0);
}

TEST_F(EditTest, DeleteRowsMovesCellsAttributesAndFormulas) {
  for (int r = 1; r <= 6; ++r) R((u"A" + std::u16string(1, u'0' + r)).c_str())->SetValue(Variant(double(r)));
  const FormulaCase cases[] = {
      {u"B1", u"=SUM(A1:A6)", u"B1", u"=SUM(A1:A4)"},
      {u"C1", u"=A5", u"C1", u"=A3"},
      {u"B6", u"=A6+A1", u"B4", u"=A4+A1"},
  };
  for (const auto& c : cases) Set(c.cell, Variant(c.formula));
  sheet.GetRowInfoList().SetHeight(3, 40);  // row 4

  EXPECT_TRUE(WholeRows(sheet, 2, 3)->Delete().AsBoolean());
  for (const auto& c : cases) EXPECT_EQ(F(c.movedTo), c.expected);
  EXPECT_EQ(V(u"A2").AsDouble(), 4.0);
  EXPECT_EQ(V(u"A4").AsDouble(), 6.0);
  EXPECT_TRUE(V(u"A5").IsNull());
  EXPECT_FLOAT_EQ(sheet.GetRowInfoList().GetHeight(1), 40);
  EXPECT_FALSE(sheet.GetRowInfoList().IsHeightSet(3));
}

TEST_F(EditTest, OnlyReferencesToTheEditedSheetMove) {
  IXLSWorksheet& other = *book->GetWorkSheets().Add();
  other.SetName(u"Other");
  sheet.SetName(u"Main");
  Set(u"A1", Variant(u"=Other!A5+A5"));
  FGetRange(other, u"B1", u"B1")->SetValue(Variant(u"=Main!A5+A5"));
  WholeRows(sheet, 2, 3)->Insert();
  EXPECT_EQ(F(u"A1"), u"=Other!A5+A7");
  EXPECT_EQ(FGetRange(other, u"B1", u"B1")->GetFormula().AsString(), u"=Main!A7+A5");
}

TEST_F(EditTest, InsertAndDeleteColumns) {
  Set(u"A1", Variant(1.0));
  Set(u"B1", Variant(2.0));
  Set(u"C1", Variant(u"=A1+B1"));
  sheet.GetColumnInfoList().SetWidth(0, 12);
  sheet.GetColumnInfoList().SetWidth(1, 15);
  WholeColumns(sheet, 2, 2)->Insert();
  EXPECT_EQ(V(u"C1").AsDouble(), 2.0);
  EXPECT_EQ(F(u"D1"), u"=A1+C1");
  EXPECT_FLOAT_EQ(sheet.GetColumnInfoList().GetWidth(2), 15);
  EXPECT_FLOAT_EQ(sheet.GetColumnInfoList().GetWidth(1), 12);  // from the column to the left

  WholeColumns(sheet, 1, 2)->Delete();
  EXPECT_EQ(V(u"A1").AsDouble(), 2.0);
  EXPECT_EQ(F(u"B1"), u"=A1+A1");
}

TEST_F(EditTest, BlockShiftsDownAndLeft) {
  const int bold = Bold();
  Set(u"B1", Variant(u"top"));
  sheet._SetXF(0, 1, bold);
  Set(u"B2", Variant(2.0));
  Set(u"B3", Variant(3.0));
  Set(u"C2", Variant(7.0));
  R(u"B2", u"B3")->Insert(Variant(xlShiftDown));
  EXPECT_EQ(V(u"B4").AsDouble(), 2.0);
  EXPECT_EQ(V(u"B5").AsDouble(), 3.0);
  EXPECT_EQ(XF(u"B2"), bold);
  EXPECT_EQ(XF(u"B3"), bold);
  EXPECT_EQ(V(u"C2").AsDouble(), 7.0);

  Set(u"E2", Variant(5.0));
  R(u"B2", u"C2")->Delete(Variant(xlShiftToLeft));
  EXPECT_EQ(V(u"C2").AsDouble(), 5.0);
  EXPECT_TRUE(V(u"E2").IsNull());
}

TEST_F(EditTest, VacatedPositionsShowTheirNeighboursFormats) {
  const int bold = Bold();
  const int italic = book->GetXFList().SetFontItalic(0, Variant(true), false);
  sheet.GetColumnInfoList().SetXF(4, bold);  // column E
  for (const char16_t* c : {u"B2", u"C2", u"D2", u"E2", u"F2"}) Set(c, Variant(1.0));
  R(u"B2", u"C2")->Delete(Variant(xlShiftToLeft));
  EXPECT_TRUE(V(u"E2").IsNull());
  EXPECT_EQ(XF(u"E2"), 15);  // the row's (none), not the column's

  sheet.GetColumnInfoList().SetXF(7, bold);  // column H
  sheet.GetRowInfoList().SetXF(5, italic);   // row 6
  for (const char16_t* c : {u"H3", u"H4", u"H5", u"H6"}) Set(c, Variant(2.0));
  R(u"H3")->Delete(Variant(xlShiftUp));
  EXPECT_TRUE(V(u"H6").IsNull());
  EXPECT_EQ(XF(u"H6"), bold);  // the column's, not the row's
}

TEST_F(EditTest, BlockShiftKeepsTheFormatsOfFormattedRows) {
  const int italic = book->GetXFList().SetFontItalic(0, Variant(true), false);
  sheet.GetRowInfoList().SetXF(2, italic);  // row 3, no cells in column B
  Set(u"B5", Variant(1.0));
  R(u"B2")->Insert(Variant(xlShiftDown));
  EXPECT_EQ(XF(u"B4"), italic);  // what B3 showed
  EXPECT_EQ(XF(u"B3"), 15);      // what B2 showed
  EXPECT_EQ(V(u"B6").AsDouble(), 1.0);
  EXPECT_EQ(XF(u"C3"), italic);  // outside the block: the row's own
}

TEST_F(EditTest, MergedAreasMoveWholeOrBreakWhenCut) {
  Set(u"B5", Variant(u"m"));
  R(u"B5", u"C6")->Merge();
  Set(u"E2", Variant(u"n"));
  R(u"E2", u"E4")->Merge();
  WholeRows(sheet, 3, 4)->Insert();  // cuts E2:E4, moves B5:C6 whole
  EXPECT_TRUE(R(u"C8")->GetMergeCells());
  EXPECT_EQ(R(u"C8")->GetMergeArea()->GetFirstRow(), 6);
  EXPECT_EQ(V(u"B7").AsString(), u"m");
  EXPECT_FALSE(R(u"E2")->GetMergeCells());
  WholeRows(sheet, 1, 2)->Delete();
  EXPECT_TRUE(R(u"B5", u"C6")->GetMergeCells());
  EXPECT_EQ(V(u"B5").AsString(), u"m");
}

TEST_F(EditTest, InsertPastTheGridChangesNothing) {
  Set(u"A1048575", Variant(1.0));
  Set(u"A1", Variant(u"=A1048575"));
  EXPECT_FALSE(WholeRows(sheet, 2, 3)->Insert().AsBoolean());
  EXPECT_EQ(V(u"A1048575").AsDouble(), 1.0);
  EXPECT_EQ(F(u"A1"), u"=A1048575");
}

// Inserted rows (columns) take the formats of the line before them cell by
// cell; too many such cells are refused before anything moves.
TEST_F(EditTest, InsertRefusesToFormatTooManyNewCells) {
  const int bold = Bold();
  for (int c = 0; c < 300; ++c) sheet._SetXF(0, c, bold);
  for (int r = 0; r < 300; ++r) sheet._SetXF(r, 0, bold);
  Set(u"B5", Variant(u"stays"));
  const int64_t cells = sheet.GetCells().GetCellCount();
  EXPECT_THROW(WholeRows(sheet, 2, 20000)->Insert(), Exception);
  EXPECT_THROW(WholeColumns(sheet, 2, 16000)->Insert(), Exception);
  EXPECT_THROW(R(u"A2", u"KN20000")->Insert(Variant(xlShiftDown)), Exception);
  EXPECT_EQ(sheet.GetCells().GetCellCount(), cells);
  EXPECT_EQ(V(u"B5").AsString(), u"stays");
  WholeRows(sheet, 2, 3)->Insert();  // a few rows still take them
  EXPECT_EQ(XF(u"KN3"), bold);
  EXPECT_EQ(V(u"B7").AsString(), u"stays");
}

// A block shifted sideways carries the empty positions of formatted columns
// along, so that they keep their format; columns that only have a width
// show the default format and are not walked. Too many such positions are
// refused before anything moves.
TEST_F(EditTest, SidewaysBlockShiftsWalkOnlyFormattedColumns) {
  for (int c = 1; c <= 8; ++c) sheet.GetColumnInfoList().SetWidth(c, 20);
  Set(u"C3", Variant(u"moves"));
  const auto insert = [&] { R(u"A1", u"A1048575")->Insert(Variant(xlShiftToRight)); };
  const auto remove = [&] { R(u"A1", u"A1048575")->Delete(Variant(xlShiftToLeft)); };
  insert();
  EXPECT_EQ(V(u"D3").AsString(), u"moves");
  remove();
  EXPECT_EQ(V(u"C3").AsString(), u"moves");
  EXPECT_EQ(sheet.GetCells().GetCellCount(), 1);

  const int bold = Bold();
  for (int c = 1; c <= 8; ++c) sheet.GetColumnInfoList().SetXF(c, bold);
  EXPECT_THROW(insert(), Exception);
  EXPECT_THROW(remove(), Exception);
  EXPECT_EQ(V(u"C3").AsString(), u"moves");
  EXPECT_EQ(sheet.GetCells().GetCellCount(), 1);
  R(u"A1", u"A1000")->Insert(Variant(xlShiftToRight));  // a short block still carries them
  EXPECT_EQ(V(u"D3").AsString(), u"moves");
  EXPECT_EQ(XF(u"D999"), bold);
}

// A block deleted sideways leaves its far columns empty: there the rows with
// an entry but no format show the default, not a column's format, through
// cells of their own. Too many such cells are refused before anything goes.
TEST_F(EditTest, SidewaysBlockDeleteRefusesToFormatTooManyVacatedCells) {
  for (int r = 0; r < 600000; ++r) sheet.GetRowInfoList().SetHeight(r, 20);
  const int bold = Bold();
  for (int c = 1; c <= 8; ++c) sheet.GetColumnInfoList().SetXF(c, bold);
  Set(u"A3", Variant(u"stays"));
  Set(u"C3", Variant(u"goes"));
  EXPECT_THROW(R(u"B1", u"I1048575")->Delete(Variant(xlShiftToLeft)), Exception);
  EXPECT_EQ(V(u"C3").AsString(), u"goes");
  EXPECT_EQ(sheet.GetCells().GetCellCount(), 2);
  R(u"B1", u"I1000")->Delete(Variant(xlShiftToLeft));  // a short block still takes them
  EXPECT_TRUE(V(u"C3").IsNull());
  EXPECT_EQ(V(u"A3").AsString(), u"stays");
  EXPECT_EQ(XF(u"C999"), DefaultXFIndex);
  EXPECT_EQ(XF(u"C1001"), bold);
}

TEST_F(EditTest, WholeSheetDeleteEmptiesIt) {
  Set(u"C3", Variant(1.0));
  sheet.GetRowInfoList().SetHeight(5, 30);
  sheet.GetColumnInfoList().SetWidth(2, 30);
  GetCellsRange(sheet)->Delete();
  EXPECT_EQ(sheet.GetCells().GetCellCount(), 0);
  EXPECT_EQ(sheet.GetRowInfoList().GetRowCount(), 0);
  EXPECT_EQ(sheet.GetColumnInfoList().GetColCount(), 0);
}

// A paste over more positions than are walked one by one visits the cells
// of both sides and the rows and columns that carry a format, with the
// result that a walk over every position gives.
TEST_F(EditTest, WholeSheetPasteVisitsOnlyWhatCanChange) {
  IXLSWorksheet& other = *book->GetWorkSheets().Add();
  const int bold = Bold();
  const int italic = book->GetXFList().SetFontItalic(0, Variant(true), false);
  Set(u"C3", Variant(u"kept"));
  sheet._SetXF(2, 2, bold);
  Set(u"D4", Variant(u"=C3&\"!\""));
  R(u"E5", u"F6")->Merge();
  sheet.GetRowInfoList().SetXF(7, italic);  // row 8 of the source only
  sheet.GetColumnInfoList().SetXF(9, italic);  // column J on both sheets
  other.GetColumnInfoList().SetXF(9, italic);
  other.GetRowInfoList().SetXF(19, bold);  // row 20 of the destination only
  FGetRange(other, u"Z100", u"Z100")->SetValue(Variant(u"old"));

  GetCellsRange(sheet)->Copy(GetCellsRange(other));
  const auto at = [&](const char16_t* a, const char16_t* b = nullptr) { return FGetRange(other, a, b ? b : a); };
  EXPECT_EQ(at(u"C3")->GetValue().AsString(), u"kept");
  EXPECT_EQ(at(u"C3")->XFIndex(), bold);
  EXPECT_EQ(at(u"D4")->GetFormula().AsString(), u"=C3&\"!\"");
  EXPECT_TRUE(at(u"E5", u"F6")->GetMergeCells());
  EXPECT_TRUE(at(u"Z100")->GetValue().IsNull());
  for (const char16_t* a : {u"A8", u"XFD8", u"J8", u"J20", u"J1048576"}) EXPECT_EQ(at(a)->XFIndex(), italic) << WideToUtf8(a);
  for (const char16_t* a : {u"A20", u"XFD20"}) EXPECT_EQ(at(a)->XFIndex(), DefaultXFIndex) << WideToUtf8(a);
  // The six cells, row 8 but J8 (italic on both sides already), all of row 20.
  EXPECT_EQ(other.GetCells().GetCellCount(), 6 + XLSMaxCol + (XLSMaxCol + 1));

  IXLSWorksheet& third = *book->GetWorkSheets().Add();
  GetCellsRange(sheet)->Move(GetCellsRange(third), xlPasteContents);
  EXPECT_EQ(FGetRange(third, u"C3", u"C3")->GetValue().AsString(), u"kept");
  EXPECT_TRUE(V(u"C3").IsNull());
  EXPECT_EQ(XF(u"C3"), bold);  // contents only: the source keeps its formats
  EXPECT_FALSE(R(u"D4")->GetHasFormula());
}

// Values, formulas, own formats and a merged area over B1:I20.
void FillBlock(IXLSWorksheet& s, int bold) {
  for (int r = 1; r <= 20; ++r) {
    for (int c = 2; c <= 9; ++c) {
      IXLSRange cell = FGetRowColRange(s, r, c, r, c);
      if ((r * c) % 3 == 0) cell->SetValue(Variant(double(r * c)));
      if (r % 5 == 0 && c == 4) cell->SetValue(Variant(u"=B1+1"));
      if ((r + c) % 4 == 0) s._SetXF(r - 1, c - 1, bold);
    }
  }
  FGetRange(s, u"C2", u"D3")->Merge();
}

// Every cell of two sheets, as formula text, format and merge flag, in row order.
std::vector<std::string> CellsOf(IXLSWorksheet& s) {
  std::vector<std::string> cells;
  ForEachCell(s, TXLSArea{0, 0, XLSMaxRow, XLSMaxCol}, [&](TXLSCellRef& c) {
    cells.push_back(WideToUtf8(CellRefText(c.GetRow(), c.GetCol()) + u" " + VarToStr(c.GetFormula(s))) + " " +
                    std::to_string(c.GetXFIndex()) + (c.IsMerged() ? " merged" : ""));
  });
  return cells;
}

// Pasting whole columns gives what pasting the used block gives.
TEST_F(EditTest, WholeColumnPastesMatchPastesOfTheUsedBlock) {
  const int bold = Bold();
  const struct {
    const char* name;
    bool move;
    const char16_t *from1, *from2, *to1, *to2;       // whole columns
    const char16_t *block1, *block2, *onto1, *onto2;  // the same over the used rows
  } cases[] = {
      {"copy left by one", false, u"B1", u"XFD1048576", u"A1", u"XFC1048576", u"B1", u"J20", u"A1", u"I20"},
      {"move left by one", true, u"B1", u"XFD1048576", u"A1", u"XFC1048576", u"B1", u"J20", u"A1", u"I20"},
      {"move right by two", true, u"B1", u"XFB1048576", u"D1", u"XFD1048576", u"B1", u"I20", u"D1", u"K20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IXLSWorksheet& whole = *book->GetWorkSheets().Add();
    IXLSWorksheet& block = *book->GetWorkSheets().Add();
    for (IXLSWorksheet* s : {&whole, &block}) {
      FillBlock(*s, bold);
      FGetRange(*s, u"A7", u"A7")->SetValue(Variant(u"left"));
      // A formatted row is a line that the whole-column walk visits. (A move
      // clears the source columns outside the destination, and those differ
      // between the two forms: there a formatted row gets cells of its own.)
      if (!c.move) s->GetRowInfoList().SetXF(11, bold);
    }
    const auto paste = [&](IXLSWorksheet& s, const char16_t* a1, const char16_t* a2, const char16_t* b1,
                           const char16_t* b2) {
      if (c.move)
        FGetRange(s, a1, a2)->Move(FGetRange(s, b1, b2));
      else
        FGetRange(s, a1, a2)->Copy(FGetRange(s, b1, b2));
    };
    paste(whole, c.from1, c.from2, c.to1, c.to2);
    paste(block, c.block1, c.block2, c.onto1, c.onto2);
    EXPECT_EQ(CellsOf(whole), CellsOf(block));
    EXPECT_FALSE(CellsOf(whole).empty());
  }
}

TEST_F(EditTest, HugePastesThatWouldRepeatTheirSourceAreRefused) {
  Set(u"C3", Variant(u"kept"));
  IXLSWorksheet& other = *book->GetWorkSheets().Add();
  const std::function<void()> pastes[] = {
      [&] { R(u"C3")->Copy(GetCellsRange(sheet)); },
      [&] { R(u"A1", u"XFD524288")->Copy(GetCellsRange(other)); },
      [&] { R(u"A1", u"IV65536")->Move(R(u"A1", u"XFD65536")); },
  };
  for (size_t i = 0; i < std::size(pastes); ++i) {
    SCOPED_TRACE(i);
    EXPECT_THROW(pastes[i](), Exception);
    EXPECT_EQ(sheet.GetCells().GetCellCount(), 1);
    EXPECT_EQ(V(u"C3").AsString(), u"kept");
    EXPECT_EQ(other.GetCells().GetCellCount(), 0);
  }
}

// Across books the source's default format arrives under another index, so
// a format paste would give every empty position a format of its own.
TEST(EditAcrossBooks, WholeSheetCopiesContentsButRefusesFormats) {
  IXLSWorkBook from = MakeXLS<TXLSWorkbook>(), to = MakeXLS<TXLSWorkbook>();
  IXLSWorksheet& source = *from->GetWorkSheets().Add();
  IXLSWorksheet& dest = *to->GetWorkSheets().Add();
  FGetRange(source, u"B2", u"B2")->SetValue(Variant(u"far"));
  EXPECT_THROW(GetCellsRange(source)->Copy(GetCellsRange(dest)), Exception);
  EXPECT_EQ(dest.GetCells().GetCellCount(), 0);
  GetCellsRange(source)->Copy(GetCellsRange(dest), xlPasteContents);
  EXPECT_EQ(FGetRange(dest, u"B2", u"B2")->GetValue().AsString(), u"far");
  EXPECT_EQ(dest.GetCells().GetCellCount(), 1);
}

// ---- merge, unmerge, clear ----

TEST_F(EditTest, MergeEmptiesCoveredCellsAndUnmergeKeepsTheHead) {
  for (const char16_t* c : {u"A1", u"B1", u"C1", u"A2", u"B2", u"C2"}) Set(c, Variant(c));
  R(u"A1", u"C2")->Merge();
  EXPECT_TRUE(R(u"B2")->GetMergeCells());
  IXLSRange area = R(u"B2")->GetMergeArea();
  EXPECT_EQ(area->GetFirstRow(), 0);
  EXPECT_EQ(area->GetLastCol(), 2);
  R(u"B2")->Unmerge();
  EXPECT_FALSE(R(u"A1")->GetMergeCells());
  EXPECT_EQ(V(u"A1").AsString(), u"A1");
  for (const char16_t* c : {u"B1", u"C1", u"A2", u"B2", u"C2"}) EXPECT_TRUE(V(c).IsNull());

  R(u"A1", u"C2")->Merge(Variant(true));
  EXPECT_TRUE(R(u"C1")->GetMergeCells());
  EXPECT_FALSE(R(u"A1", u"A2")->GetMergeCells());
  EXPECT_EQ(R(u"B2")->GetMergeArea()->GetFirstRow(), 1);
}

TEST_F(EditTest, ClearContentsKeepsFormatsClearDropsThem) {
  const int bold = Bold();
  Set(u"A1", Variant(1.0));
  sheet._SetXF(0, 0, bold);
  R(u"A1")->ClearContents();
  EXPECT_TRUE(V(u"A1").IsNull());
  EXPECT_EQ(XF(u"A1"), bold);
  R(u"A1")->Clear();
  EXPECT_EQ(XF(u"A1"), 15);
}

TEST_F(EditTest, ClearCellsByMask) {
  Set(u"A1", Variant(1.0));
  ClearCells(sheet, 0, 0, xlPasteContents);
  ASSERT_NE(sheet.GetCells().GetValue(0, 0), nullptr);
  ClearCells(sheet, 0, 0, xlPasteAll);
  EXPECT_EQ(sheet.GetCells().GetValue(0, 0), nullptr);
}

// The template filler's sequence: the output sheet's top rows go, then a
// band of another workbook is stamped down the sheet again and again.
TEST(EditFillerSequence, DeleteTopRowsThenStampBandsFromTheTemplate) {
  Book tpl, out;
  tpl.Set(u"A1", Variant(u"#q.name"));
  tpl.Set(u"B1", Variant(u"=C1*2"));
  tpl.Set(u"C1", Variant(1.0));
  const int bold = tpl.Bold();
  tpl.sheet._SetXF(0, 0, bold);
  tpl.sheet.GetRowInfoList().SetHeight(0, 20);
  for (const char16_t* c : {u"A1", u"B1", u"C1", u"A2", u"B2"}) out.Set(c, Variant(u"old"));

  FGetRowColRange(out.sheet, 1, 1, 2, 3)->GetEntireRow()->Delete(Variant(xlShiftUp));
  EXPECT_EQ(out.sheet.GetCells().GetCellCount(), 0);
  for (int row = 1; row <= 5; ++row) {
    FGetRowColRange(tpl.sheet, 1, 1, 1, 3)->Copy(FGetRowColRange(out.sheet, row, 1, row, 3));
    IXLSRange target = FGetRowColRange(out.sheet, row, 1, row, 3);
    target->SetRowHeight(FGetRowColRange(tpl.sheet, 1, 1, 1, 1)->GetRowHeight());
    target->GetItem(1, 1)->SetValue(Variant(u"row " + std::u16string(1, u'0' + row)));
    target->GetItem(1, 3)->SetValue(Variant(double(row)));
  }
  EXPECT_EQ(out.V(u"A5").AsString(), u"row 5");
  EXPECT_EQ(out.F(u"B5"), u"=C5*2");
  EXPECT_EQ(out.V(u"B4").AsDouble(), 8.0);
  EXPECT_TRUE(out.book->GetXFList().GetFontBold(out.XF(u"A3")));
  EXPECT_FLOAT_EQ(out.sheet.GetRowInfoList().GetHeight(4), 20);
}

}  // namespace
}  // namespace rz
