// Sheet settings of our binary files as LibreOffice sees them: converted to
// .xlsx headless and read with python3-openpyxl.
#include <gtest/gtest.h>

#include <filesystem>

#include "../platform/tooltest.h"
#include "biffwalk.h"

namespace rz {
namespace {

// Saves a sheet with view, page and protection settings as BIFF8, has LibreOffice convert it to
// .xlsx and prints the settings with openpyxl. The output must match the text at the end of the
// test line for line. A mismatch can therefore come from our writer, from the conversion or from
// what openpyxl reports.
const char kScript[] = R"(
import sys, openpyxl
b = openpyxl.load_workbook(sys.argv[1])
s = b["Setup"]
print("freeze", s.freeze_panes)
print("zoom", s.sheet_view.zoomScale)
m = s.page_margins
print("margins", m.left, m.right, m.top, m.bottom)
print("header", s.oddHeader.left.text, s.oddHeader.center.text, s.oddFooter.right.text)
print("fit", s.sheet_properties.pageSetUpPr.fitToPage, s.page_setup.fitToWidth, s.page_setup.fitToHeight)
print("breaks", [b.id for b in s.row_breaks.brk], [b.id for b in s.col_breaks.brk])
print("protected", s.protection.sheet)
print("value", s["B3"].value)
)";

TEST(WriterLibreOfficeInterop, SheetSettingsSurviveConversion) {
  const char* python = "/usr/bin/python3";
  ASSERT_TRUE(test::HaveProgram(python));
  ASSERT_TRUE(test::HaveProgram("/usr/bin/soffice"));
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  IXLSWorksheet& s = *book->GetWorkSheets().Add();
  s.SetName(u"Setup");
  test::SetCell(s, 2, 1, Variant(42.0));
  // Two rows and one column are frozen, so the first cell that scrolls is B3, the same cell that
  // holds 42.
  s.FreezePanes_(2, 1, 2, 1);
  s.SetZoom(75.0);
  TXLSPageSetup& ps = *s.GetPageSetup();
  ps.SetLeftMargin(1.25);
  ps.SetRightMargin(0.5);
  ps.SetTopMargin(1.5);
  ps.SetBottomMargin(0.75);
  ps.SetLeftHeader(u"Left");
  ps.SetCenterHeader(u"Middle");
  ps.SetRightFooter(u"Foot");
  ps.SetScaleToFit(true);
  ps.SetFitToPagesWideCount(1);
  ps.SetFitToPagesTallCount(3);
  // The break numbers must come back as 10 and 4, with no shift by one.
  s.GetHPageBreaks().Add(10);
  s.GetVPageBreaks().Add(4);
  s.Protect();
  test::TTempDir dir;
  const std::string file = dir / "setup.xls";
  ASSERT_EQ(book->SaveAs(Utf8ToWide(file), xlBiff8Format), 1);
  // A profile inside the test directory keeps the run apart from the user's own LibreOffice
  // settings and from an instance already open. The exit status is not looked at; the check for
  // the converted file decides.
  test::RunTool({"soffice", "-env:UserInstallation=file://" + (dir / "profile"), "--headless", "--norestore",
                 "--convert-to", "xlsx", "--outdir", dir / "out", file});
  const std::string xlsx = dir / "out/setup.xlsx";
  ASSERT_TRUE(std::filesystem::exists(xlsx));
  const auto result = test::RunTool({python, "-c", kScript, xlsx}, dir / "err.txt");
  ASSERT_EQ(result.Status, 0);
  EXPECT_EQ(result.Output,
            "freeze B3\n"
            "zoom 75\n"
            "margins 1.25 0.5 1.5 0.75\n"
            "header Left Middle Foot\n"
            "fit True 1 3\n"
            "breaks [10] [4]\n"
            "protected True\n"
            "value 42\n");
}

}  // namespace
}  // namespace rz
