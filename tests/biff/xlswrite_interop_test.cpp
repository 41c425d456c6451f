// Workbooks saved by the binary writer read back by an independent reader
// (python3-xlrd).
#include <gtest/gtest.h>

#include <fstream>

#include "../platform/tooltest.h"
#include "biffwalk.h"

namespace rz {
namespace {

// Builds workbooks through the object model, saves each as an .xls file in a temporary directory
// and has a Python script using xlrd print what it finds there. The printed text must equal a
// fixed string, so SampleBook, kScript and the expected text of the first test have to change
// together. Both tests run once for file format 1 and once for file format 2. Python's error
// output goes to err.txt, which ErrText adds to the failure message when the script fails.
const char kPython[] = "/usr/bin/python3";

std::string ErrText(const std::string& File) {
  const auto bytes = test::ReadFileBytes(File);
  return std::string(bytes.begin(), bytes.end());
}

// A workbook with every kind of cell and sheet setting that xlrd reports.
IXLSWorkBook SampleBook() {
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  IXLSWorkSheets& sheets = book->GetWorkSheets();
  while (sheets.Count() < 2) sheets.Add();
  IXLSWorksheet& s = *sheets.Get(1);
  s.SetName(u"Data");
  test::SetCell(s, 0, 0, Variant(1.0));
  test::SetCell(s, 0, 1, Variant(2.0));
  // One third has no short number form in the file, so this cell needs all 8 bytes of the double
  // to come back as 0.3333333333333333.
  test::SetCell(s, 0, 2, Variant(1.0 / 3));
  test::SetCell(s, 0, 3, Variant(4.0));
  test::SetCell(s, 1, 0, Variant(u"text"));
  test::SetCell(s, 1, 1, Variant(true));
  // No date format is set here, so xlrd reports a plain number (type 2) and not a date (type 3).
  test::SetCell(s, 1, 2, Variant::FromDate(45000.5));
  test::SetCell(s, 2, 0, Variant(u"merged"));
  // The corners are inclusive and zero-based: rows 2 to 3, columns 0 to 1. xlrd gives ends that
  // are one past the last, hence (2, 4, 0, 2).
  s.GetCells().MergeCells(2, 0, 3, 1);
  TXLSCellRef* fmt = s.GetCells().GetOrCreateValue(4, 0);
  fmt->SetValue(s, Variant(12.5));
  fmt->SetXFIndex(s, book->GetXFList().SetNumFormat(0, Variant(u"0.000"), false));
  // This far cell sets the sheet's extent: row 100 and column 3 give the 101 rows and 4 columns
  // that xlrd reports.
  test::SetCell(s, 100, 3, Variant(-7.0));
  s.GetColumnInfoList().GetOrCreateColumnInfo(3)->FWidth = 5000;
  TXLSRowInfo* row = s.GetRowInfoList().GetOrCreateRowInfo(1);
  row->FHeight = 600;
  row->FHeightSet = true;
  s.GetPageSetup()->SetPrintArea(0, 0, 9, 3);
  // Title columns count from 1, unlike the zero-based print area above: column 2 comes back as the
  // range 1 to 2. Its rows, 0 to 101, are clipped by xlrd to the used rows.
  s.GetPageSetup()->SetPrintTitleColumns(2, 2);
  sheets.Get(2)->SetName(u"Hidden");
  sheets.Get(2)->SetVisible(1);
  return book;
}

// formatting_info makes xlrd load formats, merged ranges and row and column settings. Type 0 cells
// are skipped but blank ones (type 6) are printed, so the merged block adds three lines with empty
// text.
const char kScript[] = R"(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
print("datemode", b.datemode, "sheets", b.nsheets)
for s in b.sheets():
    print("sheet", s.name, s.visibility, s.nrows, s.ncols)
s = b.sheet_by_index(0)
for r in range(s.nrows):
    for c in range(s.ncols):
        cell = s.cell(r, c)
        if cell.ctype != 0:
            print(r, c, cell.ctype, repr(cell.value))
print("merged", s.merged_cells)
xf = b.xf_list[s.cell_xf_index(4, 0)]
print("format", b.format_map[xf.format_key].format_str)
print("width", s.colinfo_map[3].width, "height", s.rowinfo_map[1].height)
print("names", [(n.name, n.area2d()[0].name) + n.area2d()[1:] for n in b.name_obj_list if n.builtin])
)";

class WriterInterop : public ::testing::TestWithParam<int> {};

TEST_P(WriterInterop, XlrdReadsCellsAndSheetSettings) {
  ASSERT_TRUE(test::HaveProgram(kPython));
  const int ff = GetParam();
  IXLSWorkBook book = SampleBook();
  test::TTempDir dir;
  const std::string file = dir / "sample.xls";
  ASSERT_EQ(book->SaveAs(Utf8ToWide(file), ff), 1);
  const auto result = test::RunTool({kPython, "-c", kScript, file}, dir / "err.txt");
  ASSERT_EQ(result.Status, 0) << result.Output << ErrText(dir / "err.txt");
  const std::string expected =
      "datemode 0 sheets 2\n"
      "sheet Data 0 101 4\n"
      "sheet Hidden 1 0 0\n"
      "0 0 2 1.0\n"
      "0 1 2 2.0\n"
      "0 2 2 0.3333333333333333\n"
      "0 3 2 4.0\n"
      "1 0 1 'text'\n"
      "1 1 4 1\n"
      "1 2 2 45000.5\n"
      "2 0 1 'merged'\n"
      "2 1 6 ''\n"
      "3 0 6 ''\n"
      "3 1 6 ''\n"
      "4 0 2 12.5\n"
      "100 3 2 -7.0\n"
      "merged [(2, 4, 0, 2)]\n"
      "format 0.000\n"
      "width 5000 height 600\n"
      "names [('Print_Area', 'Data', 0, 10, 0, 4), ('Print_Titles', 'Data', 0, 101, 1, 2)]\n";
  EXPECT_EQ(result.Output, expected);
}

TEST_P(WriterInterop, XlrdReadsManyStringsAndA1904Workbook) {
  ASSERT_TRUE(test::HaveProgram(kPython));
  const int ff = GetParam();
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  book->SetDate1904(true);
  IXLSWorksheet& s = *book->GetWorkSheets().Add();
  // Two columns of 10000 rows stay below BIFF5's limit of 16384 rows. Text s12345, for example,
  // goes to row 2345, column 1, and the script looks it up by the same arithmetic.
  for (int i = 0; i < 20000; ++i) test::SetCell(s, i % 10000, i / 10000, Variant(Utf8ToWide("s" + std::to_string(i))));
  // The 1904 date system starts 1462 days after the 1900 one, so this date must be stored as
  // 10.25.
  test::SetCell(s, 0, 2, Variant::FromDate(1462 + 10.25));
  test::TTempDir dir;
  const std::string file = dir / "strings.xls";
  ASSERT_EQ(book->SaveAs(Utf8ToWide(file), ff), 1);
  const char* script = R"(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1])
s = b.sheet_by_index(0)
bad = [i for i in range(20000) if s.cell_value(i % 10000, i // 10000) != "s%d" % i]
print(b.datemode, s.nrows, len(bad), s.cell_value(0, 2))
)";
  const auto result = test::RunTool({kPython, "-c", script, file}, dir / "err.txt");
  ASSERT_EQ(result.Status, 0) << result.Output << ErrText(dir / "err.txt");
  EXPECT_EQ(result.Output, "1 10000 0 10.25\n");
}

INSTANTIATE_TEST_SUITE_P(Formats, WriterInterop, ::testing::Values(1, 2));

}  // namespace
}  // namespace rz
