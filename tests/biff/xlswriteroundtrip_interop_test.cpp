// Round trips: a workbook written by another program is read by our reader
// and written back by our writer; xlrd must see the same cells in both files.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "../platform/tooltest.h"
#include "biffwalk.h"
#include "xlsfixtures.h"

namespace rz {
namespace {

// Reads workbooks made by other programs, writes them back and compares what xlrd reports for the
// original and for our file. The first test makes its input with xlwt and compares whole dumps as
// text; the second runs for each entry of kProducers and compares sets of lines. Both also read
// our own file and save it again, always comparing with the original's output, so that losses over
// two passes show up too.
const char kPython[] = "/usr/bin/python3";

// Covers numbers, text with a line break, a Boolean, a date, number formats and a merged range.
// Rows 6 to 39 stay empty to leave a gap, and the text of 300 characters is longer than BIFF5 can
// hold.
const char kMake[] = R"(
import sys, xlwt, datetime
b = xlwt.Workbook()
s = b.add_sheet('First')
s.write(0, 0, 1.5); s.write(0, 1, 'text'); s.write(0, 2, True); s.write(0, 3, -42)
s.write(1, 1, 1e300); s.write(1, 2, 'line\nbreak')
s.write(2, 0, datetime.datetime(2024, 5, 6, 12, 0), xlwt.easyxf(num_format_str='dd.mm.yyyy hh:mm'))
s.write(2, 1, 0.1, xlwt.easyxf(num_format_str='0.000'))
s.write_merge(4, 5, 0, 2, 'merged')
for r in range(40, 120): s.write(r, r % 7, r * 1.25)
t = b.add_sheet('Second')
t.write(0, 0, 'x' * 300)
b.save(sys.argv[1])
)";

// Formats are printed as their text, not their index, since a rewritten file may number them
// differently. Merged ranges are sorted for the same reason. Empty and blank cells (types 0 and 6)
// are left out and so are not compared.
const char kDump[] = R"(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
for s in b.sheets():
    print("sheet", s.name, s.nrows, s.ncols, sorted(s.merged_cells))
    for r in range(s.nrows):
        for c in range(s.ncols):
            cell = s.cell(r, c)
            if cell.ctype in (0, 6): continue
            fmt = b.format_map[b.xf_list[cell.xf_index].format_key].format_str
            print(r, c, cell.ctype, repr(cell.value), fmt)
)";

// A failing script is reported here but does not end the test, and whatever it printed is still
// returned.
std::string Dump(const test::TTempDir& Dir, const std::string& File) {
  const auto result = test::RunTool({kPython, "-c", kDump, File}, Dir / "err.txt");
  EXPECT_EQ(result.Status, 0) << File;
  return result.Output;
}

TEST(WriterRoundTripInterop, XlwtWorkbookReadAndWrittenBackKeepsItsCells) {
  ASSERT_TRUE(test::HaveProgram(kPython));
  test::TTempDir dir;
  const std::string original = dir / "xlwt.xls";
  ASSERT_EQ(test::RunTool({kPython, "-c", kMake, original}).Status, 0);
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  ASSERT_EQ(book->Open(Utf8ToWide(original)), 1);
  const std::string ours = dir / "ours.xls";
  ASSERT_EQ(book->SaveAs(Utf8ToWide(ours), xlBiff8Format), 1);
  const std::string expected = Dump(dir, original);
  // Without this check two empty dumps would count as equal.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(Dump(dir, ours), expected);
  // Our file read back by our own reader and saved again, also as BIFF5.
  IXLSWorkBook again = MakeXLS<TXLSWorkbook>();
  ASSERT_EQ(again->Open(Utf8ToWide(ours)), 1);
  const std::string second = dir / "second.xls";
  ASSERT_EQ(again->SaveAs(Utf8ToWide(second), xlBiff8Format), 1);
  EXPECT_EQ(Dump(dir, second), expected);
  const std::string biff5 = dir / "biff5.xls";
  ASSERT_EQ(book->SaveAs(Utf8ToWide(biff5), xlBiff5Format), 1);
  // BIFF5 cuts cell texts to 255 bytes.
  std::string expected5 = expected;
  // Only the run of 300 x in the second sheet is shortened, to 255; every other line must be the
  // same in BIFF5 as in the original.
  expected5.replace(expected5.find(std::string(300, 'x')), 300, std::string(255, 'x'));
  EXPECT_EQ(Dump(dir, biff5), expected5);
}

// Every producer's fixture, written back in the format it came in.
struct TProducer {
  const char* Name;
  // Used twice: the reader must detect this format on opening, and both saves write it.
  int Format;
  // Writes the fixture into the given directory and returns its path. Being a plain function
  // pointer, it accepts only lambdas without captures.
  std::string (*Make)(const test::TTempDir&);
};

const TProducer kProducers[] = {
    {"xlwt", xlBiff8Format, test::MakeXlwtFixture},
    {"WriteExcel1900", xlBiff8Format, [](const test::TTempDir& d) { return test::MakeWriteExcelFixture(d, false); }},
    {"WriteExcel1904", xlBiff8Format, [](const test::TTempDir& d) { return test::MakeWriteExcelFixture(d, true); }},
    {"LibreOfficeCsv", xlBiff8Format, test::MakeLibreOfficeCsvFixture},
    {"LibreOfficeFormulas", xlBiff8Format, test::MakeLibreOfficeFormulaFixture},
    {"GnumericBiff5", xlBiff5Format, [](const test::TTempDir& d) { return test::MakeGnumericFixture(d, "excel_biff7"); }},
    {"GnumericBiff8", xlBiff8Format, [](const test::TTempDir& d) { return test::MakeGnumericFixture(d, "excel_biff8"); }},
    {"GnumericAddinBiff5", xlBiff5Format,
     [](const test::TTempDir& d) { return test::MakeGnumericAddinFixture(d, "excel_biff7"); }},
    {"GnumericAddinBiff8", xlBiff8Format,
     [](const test::TTempDir& d) { return test::MakeGnumericAddinFixture(d, "excel_biff8"); }},
};

// Checks both directions, so each lost and each added line is named. In a set, order and repeated
// lines do not count.
void ExpectLines(const std::set<std::string>& Expected, const std::set<std::string>& Got, const std::string& What) {
  for (const auto& line : Expected) EXPECT_TRUE(Got.count(line)) << What << " lost: " << line;
  for (const auto& line : Got) EXPECT_TRUE(Expected.count(line)) << What << " added: " << line;
}

// Formula texts by sheet and cell, as our reader rebuilt them.
std::map<std::string, WideString> FormulaTexts(TXLSWorkbook& Book) {
  // Keys are sheet, row and column, with the sheet counted from 1: the formula in the first row
  // and second column of the first sheet has the key "1 0 1".
  std::map<std::string, WideString> out;
  IXLSWorkSheets& sheets = Book.GetWorkSheets();
  for (int s = 1; s <= sheets.Count(); ++s) {
    IXLSWorksheet& sheet = *sheets.Get(s);
    TXLSCellHeap& cells = sheet.GetCells();
    // The cell count is tested first, so a sheet without cells is skipped whatever its row bounds
    // are.
    for (int r = cells.GetMinRow(); cells.GetCellCount() > 0 && r <= cells.GetMaxRow(); ++r)
      for (TXLSCellRef* c = cells.GetFirstRowCell(r); c; c = cells.GetNextRowCell(c))
        if (c->GetCompiledFormula())
          out[std::to_string(s) + " " + std::to_string(r) + " " + std::to_string(c->GetCol())] =
              c->GetFormula(sheet).AsString();
  }
  return out;
}

class WriterRoundTripProducerInterop : public testing::TestWithParam<TProducer> {};

TEST_P(WriterRoundTripProducerInterop, WrittenBackXlrdSeesTheSameCells) {
  test::TTempDir dir;
  const std::string original = GetParam().Make(dir);
  ASSERT_TRUE(std::ifstream(original).good()) << "the producer wrote no " << original;
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  ASSERT_EQ(book->Open(Utf8ToWide(original)), 1);
  // Opening must recognise the producer's format by itself, as nothing passes it in.
  ASSERT_EQ(book->GetFileFormat(), GetParam().Format);
  const std::string ours = dir / "ours.xls";
  ASSERT_EQ(book->SaveAs(Utf8ToWide(ours), GetParam().Format), 1);
  const std::set<std::string> theirs = test::XlrdLines(dir, original);
  // An original that xlrd reads as empty would make the comparisons below meaningless.
  ASSERT_FALSE(theirs.empty());
  ExpectLines(theirs, test::XlrdLines(dir, ours), "ours");
  // The same workbook saved again gives the same bytes.
  const std::string again = dir / "again.xls";
  ASSERT_EQ(book->SaveAs(Utf8ToWide(again), GetParam().Format), 1);
  // Compared as a Boolean, so a difference does not print the bytes of both files. Equal bytes
  // also show that the first save left nothing behind in the workbook that changes the next one.
  EXPECT_TRUE(test::ReadFileBytes(again) == test::ReadFileBytes(ours));
  // Our own file read back and saved once more.
  IXLSWorkBook reread = MakeXLS<TXLSWorkbook>();
  ASSERT_EQ(reread->Open(Utf8ToWide(ours)), 1);
  const std::string resaved = dir / "resaved.xls";
  ASSERT_EQ(reread->SaveAs(Utf8ToWide(resaved), GetParam().Format), 1);
  // The reference is still the producer's file, not ours, so small losses cannot add up unnoticed.
  ExpectLines(theirs, test::XlrdLines(dir, resaved), "resaved");
  // Formulas (shared ones among them) come back with their text.
  EXPECT_EQ(FormulaTexts(*reread), FormulaTexts(*book));
}

// The producer's name becomes part of the test name, so it must be unique and may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Producers, WriterRoundTripProducerInterop, testing::ValuesIn(kProducers),
                         [](const testing::TestParamInfo<TProducer>& p) { return std::string(p.param.Name); });

}  // namespace
}  // namespace rz
