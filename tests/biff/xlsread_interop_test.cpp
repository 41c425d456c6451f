// The reader against workbooks written at test time by independent
// producers (xlwt, Spreadsheet::WriteExcel, LibreOffice, gnumeric), compared
// with what xlrd reads from the same files.
#include <gtest/gtest.h>

#include <fstream>

#include "biff/xlsread.h"
#include "xlsfixtures.h"
#include "xlsreadtest.h"

namespace rz {
namespace {

using test::TTempDir;
using test::XlrdLines;

// Records a failure instead of stopping, since it returns a value: after a failed load the caller
// still gets a book, perhaps an incomplete one.
IXLSWorkBook Load(const std::string& file, int expectFormat) {
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  int format = 0;
  EXPECT_EQ(LoadWorkbookFromFile(*book, Utf8ToWide(file), WideString(), format), 1) << file;
  EXPECT_EQ(format, expectFormat);
  return book;
}

// Compares the two views as sets of lines, in both directions. The fatal check leaves just this
// helper; the calling test runs on after it.
void ExpectSameAsXlrd(const TTempDir& dir, const std::string& file, int expectFormat) {
  ASSERT_TRUE(std::ifstream(file).good()) << "the producer wrote no " << file;
  IXLSWorkBook book = Load(file, expectFormat);
  const std::set<std::string> ours = test::DumpBook(*book);
  const std::set<std::string> theirs = XlrdLines(dir, file);
  // Looking up line by line, rather than comparing the sets as a whole, names each differing line
  // in the failure text.
  for (const auto& line : theirs) EXPECT_TRUE(ours.count(line)) << "missing: " << line;
  for (const auto& line : ours) EXPECT_TRUE(theirs.count(line)) << "extra: " << line;
}

TEST(XLSReadInterop, XlwtWorkbookMatchesXlrd) {
  TTempDir dir;
  const std::string file = test::MakeXlwtFixture(dir);
  ExpectSameAsXlrd(dir, file, xlBiff8Format);
  // The workbook's own Open takes the file as a template.
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  ASSERT_EQ(book->Open(Utf8ToWide(file)), 1);
  EXPECT_EQ(book->GetFileFormat(), xlBiff8Format);
  // Sheets are numbered from 1, so 2 is the second sheet the script added.
  EXPECT_EQ(book->GetWorkSheets().Get(2)->GetName(), u"Second sheet");
}

// The parameter is the script's date flag: true writes a 1904 workbook.
class XLSReadWriteExcelInterop : public testing::TestWithParam<bool> {};

TEST_P(XLSReadWriteExcelInterop, WorkbookMatchesXlrd) {
  TTempDir dir;
  const std::string file = test::MakeWriteExcelFixture(dir, GetParam());
  ExpectSameAsXlrd(dir, file, xlBiff8Format);
}

// The same comparison serves both systems because the dump script adds 1462 to the date cells of a
// 1904 book.
INSTANTIATE_TEST_SUITE_P(DateSystems, XLSReadWriteExcelInterop, testing::Values(false, true));

// A 1904 workbook: dates move by 1462 days into the model's serials, plain
// numbers stay as they are.
TEST(XLSReadInterop, Date1904ShiftsDatesOnly) {
  TTempDir dir;
  const std::string file = test::MakeWriteExcelFixture(dir, true);
  IXLSWorkBook book = Load(file, xlBiff8Format);
  EXPECT_TRUE(book->GetDate1904());
  IXLSWorksheet& sheet = *book->GetWorkSheets().Get(1);
  // 2021-03-02 is 44257 in the 1900 system.
  EXPECT_DOUBLE_EQ(sheet.GetCells().GetValue(1, 2)->GetValue(sheet).AsDouble(), 44257);
  // Row 1 of column 3 is 1 * 1000 without a date format, so no 1462 may be added.
  EXPECT_DOUBLE_EQ(sheet.GetCells().GetValue(1, 3)->GetValue(sheet).AsDouble(), 1000);
  EXPECT_EQ(sheet.GetCells().GetValue(31, 0)->GetValue(sheet).AsString(), WideString(9000, u'x'));
}

TEST(XLSReadInterop, LibreOfficeFromCsvMatchesXlrd) {
  TTempDir dir;
  const std::string file = test::MakeLibreOfficeCsvFixture(dir);
  ExpectSameAsXlrd(dir, file, xlBiff8Format);
}

// The pair holds the exporter name for ssconvert and the format the reader must report for its
// file.
class XLSReadGnumericInterop : public testing::TestWithParam<std::pair<const char*, int>> {};

TEST_P(XLSReadGnumericInterop, WorkbookMatchesXlrd) {
  TTempDir dir;
  const std::string file = test::MakeGnumericFixture(dir, GetParam().first);
  ExpectSameAsXlrd(dir, file, GetParam().second);
}

// BIFF5 and BIFF7 files carry the same version number, 0x0500, so the biff7 export is expected as
// xlBiff5Format.
INSTANTIATE_TEST_SUITE_P(Versions, XLSReadGnumericInterop,
                         testing::Values(std::make_pair("excel_biff7", xlBiff5Format),
                                         std::make_pair("excel_biff8", xlBiff8Format)));

// LibreOffice writes a filled-down formula as one shared formula.
TEST(XLSReadInterop, LibreOfficeSharedFormulasKeepTheirText) {
  TTempDir dir;
  const std::string file = test::MakeLibreOfficeFormulaFixture(dir);
  IXLSWorkBook book = Load(file, xlBiff8Format);
  IXLSWorksheet& sheet = *book->GetWorkSheets().Get(1);
  // A shared formula is stored once with relative references as offsets, so the reader must rebase
  // it for each cell. For r = 4 the texts are "=A5*2+1" and "=SUM($A$1:A5)"; the absolute $A$1
  // stays.
  for (int r = 0; r < 20; ++r) {
    const std::string row = std::to_string(r + 1);
    const TXLSCellRef* b = sheet.GetCells().GetValue(r, 1);
    const TXLSCellRef* c = sheet.GetCells().GetValue(r, 2);
    // Fatal, because both pointers are dereferenced next.
    ASSERT_TRUE(b && c) << row;
    EXPECT_EQ(WideToUtf8(b->GetFormula(sheet).AsString()), "=A" + row + "*2+1");
    EXPECT_EQ(WideToUtf8(c->GetFormula(sheet).AsString()), "=SUM($A$1:A" + row + ")");
  }
  // E1 is row 0, column 4. The sheet name contains a space, so the text must keep its quotes.
  const TXLSCellRef* e1 = sheet.GetCells().GetValue(0, 4);
  ASSERT_TRUE(e1);
  EXPECT_EQ(WideToUtf8(e1->GetFormula(sheet).AsString()), "='Other Sheet'!A1+1");
}

}  // namespace
}  // namespace rz
