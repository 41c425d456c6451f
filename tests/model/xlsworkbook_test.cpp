/*
 * Runs a fresh workbook through defaults, palette, formulas, protection, sheet lookups, opening
 * and saving, with much of the weight on what a refused or failed call leaves behind. The fixture
 * gives each test its own workbook and its own temporary folder, so no state passes from one test
 * to the next. Cell positions handed to the model count from zero, while sheet positions count
 * from one. Formula tests store cells, let the calculator read them through the sheets and compare
 * the results. File tests look at the folder afterwards as well as at the returned code.
 */
#include "model/xlsworkbook.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace rz {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, so comparing with non-empty contents also catches a target that has vanished.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct WorkbookTest : ::testing::Test {
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  fs::path dir;

  void SetUp() override {
    // The test's name is part of the folder name, which keeps the tests of one run out of each
    // other's files.
    dir = fs::temp_directory_path() / ("rz_workbook_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                       "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  WideString PathOf(const char* name) const { return Utf8ToWide((dir / name).string()); }
  // The temporary stream is destroyed at the end of its statement, so the bytes are flushed and
  // the file is closed before the path is handed back.
  fs::path Existing(const char* name, const std::string& bytes) const {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  }
};

TEST_F(WorkbookTest, Defaults) {
  EXPECT_EQ(book->GetWorkSheets().Count(), 0);
  EXPECT_EQ(book->GetActiveSheet(), nullptr);
  EXPECT_EQ(book->GetCodePage(), 1252);
  EXPECT_EQ(book->GetReferenceStyle(), 1);
  EXPECT_EQ(book->GetDefaultFileFormat(), xlBiff8Format);
  EXPECT_EQ(book->GetChangeID(), 1u);
  EXPECT_FALSE(book->GetIsProtected());
  EXPECT_FALSE(book->GetDate1904());
  EXPECT_EQ(book->GetSheetNameStem(), u"Sheet");
  EXPECT_EQ(book->Close(), 1);
  EXPECT_EQ(book->SetTempDir(u"/tmp"), -1);
  EXPECT_EQ(book->SetCodePage(1251), 1);
  EXPECT_EQ(book->GetCodePage(), 1251);
}

TEST_F(WorkbookTest, DefaultFormatsAndPalette) {
  TXLSStyleXFs& xfs = book->GetXFList();
  EXPECT_GE(xfs.Count(), 21);  // the built-in style and cell formats of a binary workbook
  EXPECT_EQ(xfs.GetFontName(DefaultCellXF), u"Arial");
  EXPECT_EQ(xfs.GetFontSize(DefaultCellXF), 10);
  EXPECT_EQ(book->GetCustomColor2(1), 0x000000u);
  EXPECT_EQ(book->GetCustomColor2(2), 0xFFFFFFu);
  book->SetCustomColor(2, 0x123456);
  // The palette has 56 entries numbered from 1, so 0 and 57 lie just outside it at either end.
  // Entry 2 must still hold 0x123456 after both calls.
  book->SetCustomColor(0, 0x654321);
  book->SetCustomColor(57, 0x654321);
  EXPECT_EQ(book->GetCustomColor(2), 0x123456u);
  book->ResetColors();
  EXPECT_EQ(book->GetCustomColor(2), 0xFFFFFFu);
}

TEST_F(WorkbookTest, CellValuesReachTheCalculator) {
  IXLSWorksheet* sheet = book->GetWorkSheets().Add();
  book->GetWorkSheets().Add()->SetName(u"Second");
  // Row 2 and column 3 counted from zero are cell D3, the name the formulas below use for it.
  sheet->GetCells().GetOrCreateValue(2, 3)->SetValue(*sheet, Variant(5.0));
  IXLSWorksheet* second = book->GetWorkSheets().Get(2);
  second->GetCells().GetOrCreateValue(0, 0)->SetValue(*second, Variant(u"text"));
  EXPECT_EQ(book->Calculate(u"Sheet1!D3*2").AsDouble(), 10);
  EXPECT_EQ(book->Calculate(u"D3+1").AsDouble(), 6);  // the active sheet
  EXPECT_EQ(second->Calculate(u"A1").AsString(), u"text");
  Variant value;
  bool outside = false;
  EXPECT_EQ(book->GetCalcValue(1, 2, 3, value, outside), 1);
  EXPECT_EQ(value.AsDouble(), 5);
  EXPECT_FALSE(outside);
  // Column 4 lies past the last used column, 3. The call still returns 1; the null value and the
  // flag tell the caller that the position is outside.
  EXPECT_EQ(book->GetCalcValue(1, 2, 4, value, outside), 1);
  EXPECT_TRUE(value.IsNull());
  EXPECT_TRUE(outside);
  EXPECT_EQ(book->GetCalcValue(1, 1, 1, value, outside), 1);
  EXPECT_FALSE(outside);  // inside the used rows and columns, but no cell
}

TEST_F(WorkbookTest, FormulaCellsThroughTheSheets) {
  IXLSWorksheet* data = book->GetWorkSheets().Add();
  IXLSWorksheet* report = book->GetWorkSheets().Add();
  data->SetName(u"Data");
  data->GetCells().GetOrCreateValue(0, 0)->SetValue(*data, Variant(4.0));
  TXLSCellRef* total = report->GetCells().GetOrCreateValue(1, 1);
  total->SetValue(*report, Variant(u"=Data!A1*10+A1"));
  ASSERT_EQ(total->GetValueType(), xlFormula);
  EXPECT_EQ(total->GetFormula(*report).AsString(), u"=Data!A1*10+A1");
  // The unqualified A1 belongs to the formula's own sheet, which is still empty there and counts
  // as 0: 4*10+0 = 40. Once that cell holds 2, the result is 42.
  EXPECT_EQ(total->GetValue(*report).AsDouble(), 40);
  report->GetCells().GetOrCreateValue(0, 0)->SetValue(*report, Variant(2.0));
  book->IncChangeID();  // a changed value: the range operations raise the change id
  EXPECT_EQ(total->GetValue(*report).AsDouble(), 42);

  // The sheet id passed to the compiler ties the unqualified B2 to the report sheet. B2 is the
  // total at (1, 1), now 42, so the new cell gives 43.
  report->_SetCompiledFormula(5, 5, book->GetCompiledFormula(u"B2+1", report->GetSheetID()));
  ASSERT_NE(report->_GetCompiledFormula(5, 5), nullptr);
  EXPECT_EQ(report->GetCells().GetValue(5, 5)->GetValue(*report).AsDouble(), 43);
  // Storing a null formula at an empty position must not create a cell there.
  report->_SetCompiledFormula(6, 6, nullptr);
  EXPECT_EQ(report->GetCells().GetValue(6, 6), nullptr);
  EXPECT_EQ(report->_GetCompiledFormula(0, 0), nullptr);

  // The formula text is expected to show the sheet's current name, so a rename reaches formulas
  // entered before it.
  data->SetName(u"Input");
  EXPECT_EQ(total->GetFormula(*report).AsString(), u"=Input!A1*10+A1");
}

// A1 needs B1 and B1 needs A1. Reading either must end with a null value instead of recursing
// without limit.
TEST_F(WorkbookTest, CircularFormulaReadsAsNull) {
  IXLSWorksheet* sheet = book->GetWorkSheets().Add();
  TXLSCellRef* a1 = sheet->GetCells().GetOrCreateValue(0, 0);
  a1->SetValue(*sheet, Variant(u"=B1+1"));
  sheet->GetCells().GetOrCreateValue(0, 1)->SetValue(*sheet, Variant(u"=A1+1"));
  EXPECT_TRUE(a1->GetValue(*sheet).IsNull());
}

TEST_F(WorkbookTest, ReferenceStyleAndChangeID) {
  book->SetReferenceStyle(-5);
  EXPECT_EQ(book->GetReferenceStyle(), 1);
  book->SetReferenceStyle(0);
  EXPECT_EQ(book->GetReferenceStyle(), 0);
  book->IncChangeID();
  EXPECT_EQ(book->GetChangeID(), 2u);
  // 4294967295 is the largest 32-bit unsigned value; the id after it is 1, so the wrap skips 0.
  EXPECT_EQ(TXLSWorkbook::NextChangeID(4294967295u), 1u);
}

TEST_F(WorkbookTest, Protection) {
  book->Protect(u"pw");
  EXPECT_TRUE(book->GetIsProtected());
  EXPECT_FALSE(book->UnProtect(u"other"));
  EXPECT_TRUE(book->UnProtect(u"pw"));
  EXPECT_FALSE(book->GetIsProtected());
}

TEST_F(WorkbookTest, SheetCallbacks) {
  book->GetWorkSheets().Add()->SetName(u"Data");
  book->GetWorkSheets().Add();
  int id = 0, index = 0;
  WideString name;
  EXPECT_EQ(book->GetSheetIDByName(u"data", id), 1);
  EXPECT_EQ(id, 1);
  // A failed lookup also overwrites the output with -1, so the id 1 from the previous call does
  // not survive.
  EXPECT_EQ(book->GetSheetIDByName(u"none", id), -1);
  EXPECT_EQ(id, -1);
  // Puts the second sheet in front of the first. Id 1 stays with its sheet, whose position becomes
  // 2, and position 1 now answers with Sheet2.
  book->GetWorkSheets().Get(2)->Move(book->GetWorkSheets().Get(1));
  EXPECT_EQ(book->GetSheetIndexByID(1, index), 2);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(book->GetSheetNameByIndex(1, name), 1);
  EXPECT_EQ(name, u"Sheet2");
  EXPECT_EQ(book->GetSheetNameByIndex(3, name), -1);
  EXPECT_EQ(name, u"");
  EXPECT_EQ(book->GetExcel5BookExternID(), 3);
}

TEST_F(WorkbookTest, SaveRefusals) {
  EXPECT_EQ(book->Save(), xlSaveNoFileName);
  // A name made only of blanks is refused with the same code as an empty one.
  EXPECT_EQ(book->SaveAs(u"   ", xlBiff8Format), xlSaveNoTarget);
  EXPECT_EQ(book->SaveAs(u"", xlOpenXmlFormat), xlSaveNoTarget);
  for (int code : {0, -1, 10, 100}) EXPECT_EQ(book->SaveAs(PathOf("x.xls"), code), xlSaveUnknownFormat) << code;
  // These codes are recognised, unlike those above, yet this workbook without sheets still gets a
  // refusal, even with a usable path.
  for (int code : {5, 6, 7, 8}) EXPECT_EQ(book->SaveAs(PathOf("x.csv"), code), xlSaveNoTarget) << code;
  EXPECT_FALSE(fs::exists(dir / "x.xls"));
  EXPECT_FALSE(fs::exists(dir / "x.csv"));
}

TEST_F(WorkbookTest, FailingSaveLeavesTheTargetUntouched) {
  book->GetWorkSheets().Add();
  const std::string original = "existing contents\n";
  for (int code = 0; code <= 10; ++code) {
    // Written anew for each code, because a format that saves successfully replaces the contents
    // and would spoil the next comparison.
    const fs::path target = Existing("target.bin", original);
    const int result = book->SaveAs(Utf8ToWide(target.string()), code);
    if (result == 1) continue;
    EXPECT_LT(result, 0) << code;
    EXPECT_EQ(ReadAll(target), original) << code;
  }
  // Only the target may remain in the folder, so a temporary file forgotten by any of the eleven
  // attempts shows up here.
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename(), "target.bin") << "left behind: " << entry.path();
}

TEST_F(WorkbookTest, FailedOpenLeavesAnEmptyWorkbook) {
  book->GetWorkSheets().Add();
  book->GetWorkSheets().Add();
  book->SetReferenceStyle(0);
  // A failed open does not keep the previous workbook: the two sheets are gone and the reference
  // style is back at 1.
  EXPECT_EQ(book->Open(PathOf("missing.xls")), xlOpenCannotOpen);
  EXPECT_EQ(book->GetWorkSheets().Count(), 0);
  EXPECT_EQ(book->GetActiveSheet(), nullptr);
  EXPECT_EQ(book->GetReferenceStyle(), 1);
  EXPECT_EQ(book->GetFileName(), u"");

  // Here the file exists and can be read, so the failure comes from its contents and not from a
  // missing path.
  const fs::path text = Existing("plain.txt", "just some text");
  book->GetWorkSheets().Add();
  EXPECT_LT(book->Open(Utf8ToWide(text.string())), 0);
  EXPECT_EQ(book->GetWorkSheets().Count(), 0);
  EXPECT_EQ(book->Save(), xlSaveNoFileName);
  EXPECT_EQ(book->GetXFList().GetFontName(DefaultCellXF), u"Arial");  // the formats of a new workbook again
}

TEST_F(WorkbookTest, StreamSaveRefusalsWriteNothing) {
  TMemoryStream out;
  for (int code : {0, 10}) EXPECT_EQ(book->SaveAs(out, code), xlSaveUnknownFormat);
  EXPECT_EQ(book->SaveAs(out, xlCsvFormat), xlSaveNoTarget);
  EXPECT_LT(book->SaveAs(out, xlHtmlFormat), 0);
  book->GetWorkSheets().Add();
  // Each format may either succeed or fail, but a failure must leave its stream empty. A new
  // stream per code keeps the output of one format from hiding the failure of another.
  for (int code = 1; code <= 9; ++code) {
    TMemoryStream each;
    const int result = book->SaveAs(each, code);
    if (result != 1) {
      EXPECT_EQ(each.GetSize(), 0) << code;
    }
  }
  // Saving to a stream does not give the workbook a file name.
  EXPECT_EQ(book->GetFileName(), u"");
}

TEST_F(WorkbookTest, UnwritableFolderGivesCreateFailure) {
  EXPECT_EQ(book->SaveAs(PathOf("no/such/folder/x.xls"), xlBiff8Format), xlSaveCreateFileFailed);
}

TEST_F(WorkbookTest, FailedStreamOpenLeavesAnEmptyWorkbook) {
  book->GetWorkSheets().Add();
  TMemoryStream in(std::string("not a workbook"));
  EXPECT_EQ(book->Open(in), xlOpenUnknownFormat);
  EXPECT_EQ(book->GetWorkSheets().Count(), 0);
  EXPECT_EQ(book->Save(), xlSaveNoFileName);
  EXPECT_EQ(book->GetXFList().GetFontName(DefaultCellXF), u"Arial");  // the formats of a new workbook again
}

TEST_F(WorkbookTest, NewSheetsAfterClearStartOver) {
  book->GetWorkSheets().Add();
  book->GetWorkSheets().Add();
  // Clearing restarts both the default names and the ids, whereas deleting a single sheet does not
  // free its number.
  book->_Clear();
  IXLSWorksheet* sheet = book->GetWorkSheets().Add();
  EXPECT_EQ(sheet->GetName(), u"Sheet1");
  EXPECT_EQ(sheet->GetSheetID(), 1);
  EXPECT_EQ(book->GetActiveSheet(), sheet);
}

}  // namespace
}  // namespace rz
