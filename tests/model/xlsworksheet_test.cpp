/*
 * Checks the settings of a single worksheet: which values its setters accept, how areas are
 * normalised, how a cell's format is found, and what becomes of panes, protection and page setup.
 * The fixture makes one workbook with one sheet, and the tests act on that sheet through a
 * reference. Most setters are tried with a good value and then a bad one, and the bad one must
 * leave the earlier value standing. The order of the calls inside a test therefore matters.
 */
#include "model/xlsworksheet.h"

#include <gtest/gtest.h>

#include "model/xlsworkbook.h"

namespace rz {
namespace {

struct SheetTest : ::testing::Test {
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  // Declared after the workbook because its initialiser uses it. The reference points at a sheet
  // held by the workbook and is good only until that sheet is deleted.
  IXLSWorksheet& sheet = *book->GetWorkSheets().Add();
};

TEST_F(SheetTest, Defaults) {
  EXPECT_EQ(sheet.GetZoom(), 100);
  EXPECT_EQ(sheet.GetVisible(), 0);
  EXPECT_TRUE(sheet.GetDisplayGridLines());
  EXPECT_TRUE(sheet.GetDisplayZeros());
  EXPECT_FALSE(sheet.GetDisplayRightToLeft());
  EXPECT_EQ(sheet.GetView(), xlNormalView);
  EXPECT_EQ(sheet.GetScrollRow(), 1);
  EXPECT_EQ(sheet.GetScrollColumn(), 1);
  EXPECT_EQ(sheet.GetSelectionArea().FirstRow, 0);
  EXPECT_EQ(sheet.GetSelectionArea().LastCol, 0);
  EXPECT_FALSE(sheet.GetIsProtected());
  EXPECT_FALSE(sheet.GetFreezePanes());
  EXPECT_FALSE(sheet.GetSplit());
  EXPECT_FALSE(sheet.HasPanes());
  EXPECT_EQ(sheet.GetOutline().GetSummaryRow(), 1);
  EXPECT_EQ(sheet.GetOutline().GetSummaryColumn(), 1);
  EXPECT_EQ(sheet.GetPageSetup()->GetOrientation(), 1);
}

TEST_F(SheetTest, ZoomVisibleAndScrollAreRangeChecked) {
  struct Case {
    double value;
    int zoom;
  };
  // The cases run in order on one sheet, and a refused value keeps the zoom from the case before.
  // So 5 and 401 leave 100, 10 and 400 are the accepted limits, and 65636 leaves 400. Cut to 16
  // bits, 65636 would become 100 and pass as valid, so the range has to be checked before any
  // narrowing.
  for (const Case& c : {Case{5, 100}, Case{401, 100}, Case{10, 10}, Case{400, 400}, Case{65536 + 100, 400},
                        Case{150.4, 150}}) {
    sheet.SetZoom(c.value);
    EXPECT_EQ(sheet.GetZoom(), c.zoom) << c.value;
  }
  // Switching on keeps the current 150, while switching off returns to 100.
  sheet.SetZoomEnabled(true);
  EXPECT_EQ(sheet.GetZoom(), 150);
  sheet.SetZoomEnabled(false);
  EXPECT_EQ(sheet.GetZoom(), 100);

  sheet.SetVisible(2);
  sheet.SetVisible(3);
  EXPECT_EQ(sheet.GetVisible(), 2);
  // The flag form maps true to 0 and false to 1, so the state 2 can be reached only through the
  // numeric form.
  sheet.SetVisibleFlag(true);
  EXPECT_EQ(sheet.GetVisible(), 0);
  sheet.SetVisibleFlag(false);
  EXPECT_EQ(sheet.GetVisible(), 1);

  // Scroll positions count from one. Row 0, row 1048577 and column 16385 are each one step outside
  // the grid and are ignored, not moved to the nearest edge.
  sheet.SetScrollRow(0);
  sheet.SetScrollRow(1048577);
  sheet.SetScrollColumn(16385);
  EXPECT_EQ(sheet.GetScrollRow(), 1);
  EXPECT_EQ(sheet.GetScrollColumn(), 1);
  sheet.SetScrollRow(1048576);
  sheet.SetScrollColumn(16384);
  EXPECT_EQ(sheet.GetScrollRow(), 1048576);
  EXPECT_EQ(sheet.GetScrollColumn(), 16384);

  sheet.SetView(2);
  sheet.SetView(3);
  EXPECT_EQ(sheet.GetView(), xlPageLayoutView);
}

TEST_F(SheetTest, UsedAreaAndRowColArea) {
  TXLSArea empty = sheet.GetUsedArea();
  EXPECT_EQ(empty.FirstRow, 0);
  EXPECT_EQ(empty.LastCol, 0);
  sheet.GetCells().GetOrCreateValue(4, 2)->SetValue(sheet, Variant(1.0));
  sheet.GetCells().GetOrCreateValue(9, 7)->SetValue(sheet, Variant(2.0));
  // The used area is the smallest rectangle around both cells, so it starts at row 4 and column 2,
  // not at A1.
  TXLSArea used = sheet.GetUsedArea();
  EXPECT_EQ(used.FirstRow, 4);
  EXPECT_EQ(used.FirstCol, 2);
  EXPECT_EQ(used.LastRow, 9);
  EXPECT_EQ(used.LastCol, 7);

  struct Case {
    int r1, c1, r2, c2;
    TXLSArea area;
  };
  // One-based corners become a zero-based area, put in order and cut to the grid. In the third
  // case rows 5 and 2 become 1 to 4, and columns 4 and 3 become 2 to 3.
  const Case cases[] = {
      {0, 0, 2000000, 20000, {0, 0, 1048575, 16383}},
      {1, 1, 1, 1, {0, 0, 0, 0}},
      {5, 4, 2, 3, {1, 2, 4, 3}},
      {-3, -3, 1048576, 16384, {0, 0, 1048575, 16383}},
  };
  for (const Case& c : cases) {
    const TXLSArea a = IXLSWorksheet::RowColArea(c.r1, c.c1, c.r2, c.c2);
    EXPECT_EQ(a.FirstRow, c.area.FirstRow);
    EXPECT_EQ(a.FirstCol, c.area.FirstCol);
    EXPECT_EQ(a.LastRow, c.area.LastRow);
    EXPECT_EQ(a.LastCol, c.area.LastCol);
  }
}

TEST_F(SheetTest, FormatOfAPosition) {
  // Starts as true so that the check for false proves the call wrote to it.
  bool own = true;
  EXPECT_EQ(sheet.GetXFIndex(3, 3, own), DefaultCellXF);
  EXPECT_FALSE(own);
  TXLSStyleXFs& xfs = book->GetXFList();
  // Setting bold returns the index of another format and leaves the default one alone. If the two
  // indexes were equal, the checks below would prove nothing.
  const int bold = xfs.SetFontBold(DefaultCellXF, Variant(true), false);
  ASSERT_NE(bold, DefaultCellXF);
  sheet.GetRowInfoList().SetXF(3, bold);
  EXPECT_EQ(sheet.GetXFIndex(3, 3, own), bold);
  EXPECT_FALSE(own);
  EXPECT_EQ(sheet.GetRowXFIndex(3), bold);
  const int italic = xfs.SetFontItalic(DefaultCellXF, Variant(true), false);
  sheet.GetColumnInfoList().SetXF(5, italic);
  EXPECT_EQ(sheet.GetXFIndex(0, 5, own), italic);
  EXPECT_EQ(sheet.GetColumnXFIndex(5), italic);
  // The cell's own format wins over the column's italic one, and only then does the flag report
  // true.
  sheet._SetXF(0, 5, bold);
  EXPECT_EQ(sheet.GetXFIndex(0, 5, own), bold);
  EXPECT_TRUE(own);
}

TEST_F(SheetTest, TextWithALineFeedWraps) {
  TXLSCellRef* cell = sheet.GetCells().GetOrCreateValue(1, 1);
  // Storing text with a line feed gives the cell a format of its own with wrapping on. The shared
  // default must stay unwrapped, or other cells would change too.
  cell->SetValue(sheet, Variant(u"two\nlines"));
  bool own = false;
  const int xf = sheet.GetXFIndex(1, 1, own);
  EXPECT_TRUE(own);
  EXPECT_TRUE(book->GetXFList().GetWrap(xf));
  EXPECT_FALSE(book->GetXFList().GetWrap(DefaultCellXF));
}

TEST_F(SheetTest, ZoomAndVisibleAsVariants) {
  sheet.SetZoom(Variant(int32_t{250}));
  // True keeps the 250 and text is ignored even when it spells a number, while false goes back to
  // 100.
  sheet.SetZoom(Variant(true));
  sheet.SetZoom(Variant(u"120"));
  EXPECT_EQ(sheet.GetZoom(), 250);
  sheet.SetZoom(Variant(false));
  EXPECT_EQ(sheet.GetZoom(), 100);

  sheet.SetVisible(Variant(int32_t{2}));
  sheet.SetVisible(Variant(int32_t{3}));
  // A fraction is ignored, not rounded to 1 or 2. Null further down is ignored as well, unlike
  // false, which sets 1.
  sheet.SetVisible(Variant(1.5));
  EXPECT_EQ(sheet.GetVisible(), 2);
  sheet.SetVisible(Variant(true));
  EXPECT_EQ(sheet.GetVisible(), 0);
  sheet.SetVisible(Variant(false));
  EXPECT_EQ(sheet.GetVisible(), 1);
  sheet.SetVisible(Variant::Null());
  EXPECT_EQ(sheet.GetVisible(), 1);
}

TEST_F(SheetTest, OutlineTakesOnlyZeroAndOne) {
  TXLSOutline& outline = sheet.GetOutline();
  outline.SetSummaryRow(0);
  outline.SetSummaryRow(2);
  outline.SetSummaryColumn(-1);
  EXPECT_EQ(outline.GetSummaryRow(), 0);
  EXPECT_EQ(outline.GetSummaryColumn(), 1);
}

TEST_F(SheetTest, PanesThroughTheSheet) {
  sheet.SetSelectionArea(2, 2, 5, 5);  // C3:F6
  // The split falls above and to the left of the selection's first cell: C3 has two rows above it
  // and two columns before it.
  sheet.SetFreezePanes(true);
  EXPECT_TRUE(sheet.GetFreezePanes());
  EXPECT_EQ(sheet.GetSplitRow(), 2);
  EXPECT_EQ(sheet.GetSplitColumn(), 2);
  // The arguments are the split row, the split column, and then the first row and column shown in
  // the scrolling pane.
  EXPECT_EQ(sheet.FreezePanes_(3, 1, 10, 4), 1);
  EXPECT_TRUE(sheet.GetFreezePanes());
  EXPECT_EQ(sheet.GetSplitRow(), 3);
  EXPECT_EQ(sheet.GetSplitColumn(), 1);
  EXPECT_EQ(sheet.GetPanes().GetRowTop(), 10);
  EXPECT_EQ(sheet.GetPanes().GetColLeft(), 4);
}

TEST_F(SheetTest, SelectionIsOrderedAndInsideTheGrid) {
  sheet.SetSelectionArea(5, 4, 1, 2);
  EXPECT_EQ(sheet.GetSelectionArea().FirstRow, 1);
  EXPECT_EQ(sheet.GetSelectionArea().FirstCol, 2);
  EXPECT_EQ(sheet.GetSelectionArea().LastRow, 5);
  EXPECT_EQ(sheet.GetSelectionArea().LastCol, 4);
  // Row 1048576 is one past the last zero-based row, so the whole call is dropped and the earlier
  // selection stays.
  sheet.SetSelectionArea(0, 0, 1048576, 0);
  EXPECT_EQ(sheet.GetSelectionArea().FirstRow, 1);
}

TEST_F(SheetTest, ProtectionAndPageBreaks) {
  sheet.Protect(u"pw");
  EXPECT_TRUE(sheet.GetIsProtected());
  EXPECT_FALSE(sheet.UnProtect());
  EXPECT_TRUE(sheet.UnProtect(u"pw"));
  sheet.GetHPageBreaks().Add(10);
  sheet.GetVPageBreaks().Add(3);
  sheet.ResetAllPageBreaks();
  EXPECT_EQ(sheet.GetHPageBreaks().Count(), 0);
  EXPECT_EQ(sheet.GetVPageBreaks().Count(), 0);
  EXPECT_EQ(sheet.RepeatRows(1, 2), -1);
  EXPECT_EQ(sheet.RepeatColumns(1, 2), -1);
}

TEST_F(SheetTest, SaveRefusesWhatNoExporterWrites) {
  TMemoryStream out;
  // These codes must give exactly -1; for those in the next loop any negative result will do.
  // Neither group may write a byte.
  for (int code : {0, 1, 2, 9, 10}) EXPECT_EQ(sheet.SaveAs(out, code), -1) << code;
  for (int code : {3, 4, 5, 6, 7, 8}) EXPECT_LT(sheet.SaveAs(out, code), 0) << code;
  EXPECT_EQ(out.GetSize(), 0);
}

TEST_F(SheetTest, SetFirstSheet) {
  IXLSWorksheet* second = book->GetWorkSheets().Add();
  EXPECT_EQ(second->SetFirstSheet(), 1);
  // The second sheet is reported as 1, so this position counts from zero, unlike the workbook's
  // sheet positions.
  EXPECT_EQ(book->GetFirstSheet(), 1);
}

TEST_F(SheetTest, PageSetupKeptAfterTheSheetIsDeleted) {
  // Holds the page setup beyond the life of its sheet. After the deletion the fixture's reference
  // must not be used, but the setup still stores title rows.
  IXLSPageSetup setup = sheet.GetPageSetup();
  sheet.Delete();
  setup->SetPrintTitleRows(1, 2);  // must not reach the freed sheet
  EXPECT_EQ(setup->GetPrintTitleRowTo(), 2);
  EXPECT_EQ(setup->GetExternID(), -1);
}

}  // namespace
}  // namespace rz
