// Add-in function calls in binary saves: BIFF5 writes the add-in EXTERNSHEET
// entry with one EXTERNNAME per function name in the globals and in every
// sheet, and both formats read back with the same formula text.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "../platform/tooltest.h"
#include "biff/xlsread.h"
#include "biffwalk.h"

namespace rz {
namespace {

using test::TBiffRec;

struct TFormulaCell {
  int Sheet, Row, Col;
  const char16_t* Text;
};

// The add-in names in the order the formulas first use them.
const TFormulaCell kFormulas[] = {
    {1, 0, 1, u"=EDATE(A1;1)"},
    {1, 0, 2, u"=YEARFRAC(A1;A1+100)*2"},
    {2, 0, 0, u"=EOMONTH(Calc!A1;0)+EDATE(Calc!A1;2)"},
    {2, 1, 0, u"=SUM(Calc!A1:B1)"},
};
const std::vector<std::string> kAddinNames = {"EDATE", "YEARFRAC", "EOMONTH"};

IXLSWorkBook AddinBook() {
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  while (book->GetWorkSheets().Count() < 2) book->GetWorkSheets().Add();
  book->GetWorkSheets().Get(1)->SetName(u"Calc");
  book->GetWorkSheets().Get(2)->SetName(u"Two");
  test::SetCell(*book->GetWorkSheets().Get(1), 0, 0, Variant(40000.0));
  for (const auto& f : kFormulas) test::SetCell(*book->GetWorkSheets().Get(f.Sheet), f.Row, f.Col, Variant(f.Text));
  return book;
}

IXLSWorkBook ReadBack(const std::string& Bytes, int ExpectFormat) {
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  TMemoryStream in(Bytes);
  int format = 0;
  EXPECT_EQ(LoadWorkbookFromStream(*book, in, WideString(), format), 1);
  EXPECT_EQ(format, ExpectFormat);
  return book;
}

void ExpectFormulas(TXLSWorkbook& Book) {
  for (const auto& f : kFormulas) {
    IXLSWorksheet& sheet = *Book.GetWorkSheets().Get(f.Sheet);
    const TXLSCellRef* cell = sheet.GetCells().GetValue(f.Row, f.Col);
    ASSERT_TRUE(cell) << WideToUtf8(f.Text);
    EXPECT_EQ(cell->GetFormula(sheet).AsString(), WideString(f.Text));
  }
}

// The link table of one BIFF5 substream: the EXTERNCOUNT value, the
// EXTERNSHEET bodies and the EXTERNNAME records after the last of them.
struct TLinkTable {
  int Count = -1;
  std::vector<std::vector<uint8_t>> Sheets;
  std::vector<TBiffRec> Names;
};

std::vector<TLinkTable> LinkTables(const std::vector<TBiffRec>& Recs) {
  std::vector<TLinkTable> out;
  for (const auto& r : Recs) {
    if (r.Id == 0x0809) out.emplace_back();
    if (r.Id == 0x0016) out.back().Count = r.W(0);
    if (r.Id == 0x0017) {
      EXPECT_TRUE(out.back().Names.empty()) << "EXTERNSHEET after an EXTERNNAME";
      out.back().Sheets.push_back(r.Body);
    }
    if (r.Id == 0x0023) out.back().Names.push_back(r);
  }
  return out;
}

std::string ExternName(const TBiffRec& R) {
  const size_t n = R.Body.at(6);
  EXPECT_EQ(R.Body.size(), 7 + n + 4);
  return std::string(R.Body.begin() + 7, R.Body.begin() + 7 + static_cast<long>(n));
}

TEST(BiffAddinNames, Biff5WritesTheAddinEntryInEverySubstream) {
  IXLSWorkBook book = AddinBook();
  const std::string bytes = test::SaveToBytes(*book, xlBiff5Format);
  const auto tables = LinkTables(test::WalkRecords(test::BookStream(bytes, xlBiff5Format), 2080));
  ASSERT_EQ(tables.size(), 3u);
  for (size_t t = 0; t < tables.size(); ++t) {
    const TLinkTable& table = tables[t];
    SCOPED_TRACE("substream " + std::to_string(t));
    // Two sheets, the own book and the add-in entry.
    EXPECT_EQ(table.Count, 4);
    ASSERT_EQ(table.Sheets.size(), 4u);
    EXPECT_EQ(table.Sheets[2], (std::vector<uint8_t>{0x01, 0x04}));
    EXPECT_EQ(table.Sheets[3], (std::vector<uint8_t>{0x01, 0x3A}));
    // A sheet's own entry is marked as such.
    if (t > 0) {
      EXPECT_EQ(table.Sheets[t - 1], (std::vector<uint8_t>{0x01, 0x02}));
    }
    ASSERT_EQ(table.Names.size(), kAddinNames.size());
    for (size_t i = 0; i < kAddinNames.size(); ++i) {
      EXPECT_EQ(ExternName(table.Names[i]), kAddinNames[i]);
      // Option word and reserved words 0; the formula is the #REF! constant.
      const std::vector<uint8_t>& b = table.Names[i].Body;
      EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 6), std::vector<uint8_t>(6, 0));
      EXPECT_EQ(std::vector<uint8_t>(b.end() - 4, b.end()), (std::vector<uint8_t>{0x02, 0x00, 0x1C, 0x17}));
    }
  }
}

TEST(BiffAddinNames, WithoutAddinCallsTheLinkTableEndsWithTheOwnBook) {
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  test::SetCell(*book->GetWorkSheets().Add(), 0, 0, Variant(u"=SUM(B1:B3)"));
  const std::string bytes = test::SaveToBytes(*book, xlBiff5Format);
  for (const TLinkTable& table : LinkTables(test::WalkRecords(test::BookStream(bytes, xlBiff5Format), 2080))) {
    EXPECT_EQ(table.Count, static_cast<int>(table.Sheets.size()));
    ASSERT_FALSE(table.Sheets.empty());
    EXPECT_EQ(table.Sheets.back(), (std::vector<uint8_t>{0x01, 0x04}));
    EXPECT_TRUE(table.Names.empty());
  }
}

// Each format read back, then saved in the other one and read again.
TEST(BiffAddinNames, FormulasReadBackInBothFormats) {
  for (const int format : {xlBiff5Format, xlBiff8Format}) {
    SCOPED_TRACE(format);
    IXLSWorkBook first = ReadBack(test::SaveToBytes(*AddinBook(), format), format);
    ExpectFormulas(*first);
    const int other = format == xlBiff5Format ? xlBiff8Format : xlBiff5Format;
    IXLSWorkBook second = ReadBack(test::SaveToBytes(*first, other), other);
    ExpectFormulas(*second);
  }
}

// gnumeric reads the add-in calls of our BIFF5 file back as the same
// functions (openpyxl shows the formulas of its .xlsx), and its own BIFF5
// file of them reads back in our reader.
TEST(BiffAddinNamesInterop, GnumericReadsTheBiff5AddinCalls) {
  ASSERT_TRUE(test::HaveProgram("/usr/bin/ssconvert"));
  test::TTempDir dir;
  const std::string xls = dir / "addin.xls", xlsx = dir / "addin.xlsx";
  {
    std::ofstream out(xls, std::ios::binary);
    out << test::SaveToBytes(*AddinBook(), xlBiff5Format);
  }
  ASSERT_EQ(test::RunTool({"/usr/bin/ssconvert", xls, xlsx}).Status, 0);
  const char kDump[] =
      "import sys, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "for i, ws in enumerate(wb.worksheets):\n"
      "    for row in ws.iter_rows():\n"
      "        for c in row:\n"
      "            if isinstance(c.value, str): print(i + 1, c.row - 1, c.column - 1, c.value)\n";
  const auto r = test::RunTool({"/usr/bin/python3", "-c", kDump, xlsx});
  ASSERT_EQ(r.Status, 0);
  std::string expected;
  for (const auto& f : kFormulas) {
    std::string text = WideToUtf8(f.Text);
    std::replace(text.begin(), text.end(), ';', ',');
    expected += std::to_string(f.Sheet) + " " + std::to_string(f.Row) + " " + std::to_string(f.Col) + " " + text + "\n";
  }
  EXPECT_EQ(r.Output, expected);
  const std::string theirs = dir / "gnumeric.xls";
  ASSERT_EQ(test::RunTool({"/usr/bin/ssconvert", "--export-type=Gnumeric_Excel:excel_biff7", xlsx, theirs}).Status, 0);
  const auto bytes = test::ReadFileBytes(theirs);
  ExpectFormulas(*ReadBack(std::string(bytes.begin(), bytes.end()), xlBiff5Format));
}

}  // namespace
}  // namespace rz
