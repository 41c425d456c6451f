// FORMULA records and their cached results: what a save writes, and that a
// file read back by our reader and saved again carries the same results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "../platform/tooltest.h"
#include "biff/xlsread.h"
#include "biffwalk.h"

namespace rz {
namespace {

using test::TBiffRec;

struct TFormulaCase {
  const char16_t* Text;
  const char* Xlrd;  // xlrd's cell type and value of the cached result
};

// Column A holds 4; each formula goes into column B of its own row.
const TFormulaCase kCases[] = {
    {u"=1/0", "5 7"},                    // #DIV/0!
    {u"=A1*2+0.5", "2 8.5"},             // number
    {u"=\"ab\"&A1", "1 'ab4'"},          // text, with a STRING record
    {u"=\"\"", "1 ''"},                  // empty text
    {u"=A1>3", "4 1"},                   // Boolean
    {u"=A1+\"x\"", "5 15"},             // #VALUE!
    {u"=EDATE(A1;1)", "2 0.0"},          // not evaluated: no result, calculated on load
};

IXLSWorkBook FormulaBook() {
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  IXLSWorksheet& sheet = *book->GetWorkSheets().Add();
  test::SetCell(sheet, 0, 0, Variant(4.0));
  int row = 0;
  for (const auto& c : kCases) test::SetCell(sheet, row++, 1, Variant(c.Text));
  return book;
}

std::vector<TBiffRec> FormulaRecords(const std::string& Bytes, int Format) {
  std::vector<TBiffRec> out;
  for (auto& r : test::WalkRecords(test::BookStream(Bytes, Format), Format == 1 ? 2080 : 8224))
    if (r.Id == 0x0006) out.push_back(std::move(r));
  return out;
}

class FormulaResults : public testing::TestWithParam<int> {};

// An error result is type 2 with its code and option 0; a formula the
// engine does not evaluate has no result and asks to be calculated on load.
TEST_P(FormulaResults, ErrorAndMissingResultsAreMarked) {
  const auto recs = FormulaRecords(test::SaveToBytes(*FormulaBook(), GetParam()), GetParam());
  ASSERT_EQ(recs.size(), std::size(kCases));
  const TBiffRec& div0 = recs[0];
  EXPECT_EQ(div0.Body.at(6), 2);
  EXPECT_EQ(div0.Body.at(8), 7);
  EXPECT_EQ(div0.W(12), 0xFFFF);
  EXPECT_EQ(div0.W(14), 0);
  const TBiffRec& edate = recs.back();
  EXPECT_EQ(edate.D(6), 0.0);
  EXPECT_EQ(edate.W(14), 2);
}

// Our file read back and saved again: the same FORMULA records.
TEST_P(FormulaResults, ReadBackAndSavedAgainKeepsTheRecords) {
  const std::string first = test::SaveToBytes(*FormulaBook(), GetParam());
  IXLSWorkBook back = MakeXLS<TXLSWorkbook>();
  TMemoryStream in(first);
  int format = 0;
  ASSERT_EQ(LoadWorkbookFromStream(*back, in, WideString(), format), 1);
  const auto a = FormulaRecords(first, GetParam());
  const auto b = FormulaRecords(test::SaveToBytes(*back, GetParam()), GetParam());
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].Body, b[i].Body) << WideToUtf8(kCases[i].Text);
}

// xlrd sees each cached result, in our file and in our file saved again
// after our reader read it.
TEST_P(FormulaResults, XlrdInteropSeesTheCachedResults) {
  ASSERT_TRUE(test::HaveProgram("/usr/bin/python3"));
  test::TTempDir dir;
  const std::string first = dir / "first.xls", second = dir / "second.xls";
  ASSERT_EQ(FormulaBook()->SaveAs(Utf8ToWide(first), GetParam()), 1);
  IXLSWorkBook back = MakeXLS<TXLSWorkbook>();
  ASSERT_EQ(back->Open(Utf8ToWide(first)), 1);
  ASSERT_EQ(back->SaveAs(Utf8ToWide(second), GetParam()), 1);
  const char kDump[] =
      "import sys, xlrd\n"
      "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
      "for r in range(s.nrows): print(s.cell(r, 1).ctype, repr(s.cell(r, 1).value))\n";
  std::string expected;
  for (const auto& c : kCases) expected += std::string(c.Xlrd) + "\n";
  for (const std::string& file : {first, second}) {
    const auto r = test::RunTool({"/usr/bin/python3", "-c", kDump, file});
    ASSERT_EQ(r.Status, 0) << file;
    EXPECT_EQ(r.Output, expected) << file;
  }
}

// A cached result read from a file stands after the open, also one that
// the engine would compute otherwise, until a cell changes.
TEST_P(FormulaResults, CachedResultOfTheFileStandsUntilACellChanges) {
  std::vector<uint8_t> stream = test::BookStream(test::SaveToBytes(*FormulaBook(), GetParam()), GetParam());
  // The FORMULA record of row 1 (=A1*2+0.5) gets the cached result 99.
  const auto recs = test::WalkRecords(stream, GetParam() == 1 ? 2080 : 8224);
  const auto at = std::find_if(recs.begin(), recs.end(), [](const TBiffRec& r) { return r.Id == 0x0006 && r.W(0) == 1; });
  ASSERT_NE(at, recs.end());
  const double cached = 99;
  std::memcpy(stream.data() + at->Offset + 4 + 6, &cached, 8);
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  TMemoryStream in(std::string(stream.begin(), stream.end()));
  ASSERT_EQ(book->Open(in), 1);
  IXLSWorksheet& sheet = *book->GetWorkSheets().Get(1);
  EXPECT_EQ(sheet.GetCells().GetValue(1, 1)->GetValue(sheet).AsDouble(), 99);
  test::SetCell(sheet, 0, 0, Variant(10.0));
  book->IncChangeID();  // as the range operations do on a change
  EXPECT_EQ(sheet.GetCells().GetValue(1, 1)->GetValue(sheet).AsDouble(), 20.5);
}

INSTANTIATE_TEST_SUITE_P(Formats, FormulaResults, testing::Values(1, 2));

}  // namespace
}  // namespace rz
