// The formula engine end to end: text to tree to text, value, and the trip
// through BIFF8 and BIFF5 tokens, against a small workbook double.
#include <gtest/gtest.h>

#include <cmath>

#include "fakebook.h"

namespace rz::test {
namespace {

std::vector<WideString> Sheets() { return {u"Sheet1", u"My Sheet", u"Jan", u"Feb", u"Mar"}; }

void Fill(TFakeBook& Book) {
  Book.Set(1, 0, 0, 1.0);
  Book.Set(1, 1, 0, 2.0);
  Book.Set(1, 2, 0, 3.0);
  Book.Set(1, 3, 0, 4.0);
  Book.Set(1, 1, 1, 10.0);
  Book.Set(2, 0, 0, 21.0);
  Book.Set(3, 0, 0, 100.0);
  Book.Set(4, 0, 0, 200.0);
  Book.Set(5, 0, 0, 300.0);
  Book.AddName(u"Rate", u"0.5");
  Book.AddName(u"Data", u"Sheet1!$A$1:$A$3");
  ASSERT_TRUE(Book.SetFormula(1, 4, 10, u"K5+1"));
}

struct TExpected {
  int32_t Code;  // 1, or the result code of a failing evaluation
  Variant Value;
};

struct TRow {
  const char16_t* Text;
  const char16_t* Rendered;
  TExpected Expected;
  int32_t CopyRows = 0, CopyCols = 0;
  bool InCell = false;  // the formula of Sheet1!K5, evaluated as that cell
};

const TRow kRows[] = {
    {u"1+2*3", u"=1+2*3", {1, 7.0}},
    {u"(1+2)*3", u"=(1+2)*3", {1, 9.0}},
    {u"-2^2", u"=-2^2", {1, 4.0}},
    {u"2^3^2", u"=2^3^2", {1, 64.0}},
    {u"50%%", u"=50%%", {1, 0.005}},
    {u"\"a\"&1+2", u"=\"a\"&1+2", {1, u"a3"}},
    {u"1<2<3", u"=1<2<3", {1, false}},
    {u"sum(a1:a3;5)", u"=SUM(A1:A3;5)", {1, 11.0}},
    {u"$A$1+A$2+$A3", u"=$A$1+B$2+$A4", {1, 15.0}, 1, 1},
    {u"SUM(A:A)", u"=SUM(A:A)", {1, 10.0}},
    {u"SUM(2:3)", u"=SUM(2:3)", {1, 15.0}},
    {u"'My Sheet'!A1*2", u"='My Sheet'!A1*2", {1, 42.0}},
    {u"SUM(Jan:Mar!A1)", u"=SUM(Jan:Mar!A1)", {1, 600.0}},
    {u"'Jan':'Mar'!A1+0", u"=Jan:Mar!A1+0", {1, 600.0}},
    {u"Rate*2", u"=Rate*2", {1, 1.0}},
    {u"SUM(Data)", u"=SUM(Data)", {1, 6.0}},
    {u"\"He said \"\"hi\"\"\"", u"=\"He said \"\"hi\"\"\"", {1, u"He said \"hi\""}},
    {u"0.000001", u"=1E-6", {1, 1e-6}},
    {u"123456789012345678", u"=1.23456789012346E17", {1, 123456789012345678.0}},
    {u"0.3-(0.1+0.2)", u"=0.3-(0.1+0.2)", {1, int32_t{0}}},
    {u"TRUE+1", u"=TRUE+1", {1, 2.0}},
    {u"\"abc\"=\"ABC\"", u"=\"abc\"=\"ABC\"", {1, true}},
    {u"A1/0", u"=A1/0", {xlsErrDiv0, Variant::Null()}},
    {u"K5+1", u"=K5+1", {xlsCalcCircular, Variant::Null()}, 0, 0, true},
};

void PrintTo(const TRow& Row, std::ostream* Os) { *Os << WideToUtf8(Row.Text); }

class FormulaTable : public ::testing::TestWithParam<TRow> {
 protected:
  void SetUp() override {
    Fill(Writer);
    Fill(Reader);
  }

  // The formula written as tokens by one book and read back by another that
  // numbered its external sheets from the first one's records.
  WideString ViaTokens(const TXLSCompiledFormula& F, bool Biff5, int32_t Row, int32_t Col) {
    Writer.Calc.SetFileFormat(Biff5 ? 1 : 2);
    Writer.Extern.CreateReferredList();
    std::unique_ptr<TXLSBlob> blob;
    if (Writer.Calc.GetStoreDataExt(F, ocValue, TFakeBook::SheetIDOfIndex(1), Col, Row, blob) != 1)
      return u"<not written>";
    for (int32_t i = 0; i < Writer.Extern.ReferredCount(); ++i) {
      int32_t sup = 0, first = 0, last = 0;
      if (Writer.Extern.GetReferredIndexes(i, sup, first, last) == 1)
        Reader.Extern.AddExtern(i + 1, sup, first - 1, last - 1);
    }
    auto back = Reader.Calc.GetTranslatedFormula(*blob, 0, Biff5 ? 0x500 : 0x600);
    if (!back) return u"<not read>";
    return Reader.Calc.GetUnCompiledFormula(*back, Row, Col);
  }

  TFakeBook Writer{Sheets()};
  TFakeBook Reader{Sheets()};
};

TEST_P(FormulaTable, RendersEvaluatesAndSurvivesTokens) {
  const TRow& row = GetParam();
  const int32_t cellRow = row.InCell ? 4 : 20, cellCol = 10;
  std::unique_ptr<TXLSCompiledFormula> f;
  if (row.InCell) {
    f = Writer.FormulaAt(1, 4, 10)->GetCopy();
  } else {
    f = Writer.Calc.GetCompiledFormula(row.Text, TFakeBook::SheetIDOfIndex(1));
    ASSERT_NE(f, nullptr);
    if (row.CopyRows || row.CopyCols) f = f->GetCopy(row.CopyRows, row.CopyCols);
  }
  const WideString text = Writer.Calc.GetUnCompiledFormula(*f, cellRow, cellCol);
  EXPECT_EQ(WideToUtf8(text), WideToUtf8(row.Rendered));

  Variant value;
  const int32_t rc = row.InCell ? Writer.Eval(1, cellRow, cellCol, value)
                                : Writer.Calc.GetValue(1, *f, 0, value, cellRow, cellCol);
  EXPECT_EQ(rc, row.Expected.Code);
  if (rc == 1 && row.Expected.Value.IsString()) {
    EXPECT_EQ(WideToUtf8(VarToStr(value)), WideToUtf8(VarToStr(row.Expected.Value)));
  } else if (rc == 1 && row.Expected.Value.IsBoolean()) {
    ASSERT_TRUE(value.IsBoolean());
    EXPECT_EQ(value.AsBoolean(), row.Expected.Value.AsBoolean());
  } else if (rc == 1) {
    ASSERT_TRUE(value.IsNumeric());
    EXPECT_EQ(value.AsDouble(), row.Expected.Value.AsDouble());
  } else {
    EXPECT_TRUE(value.IsNull());
  }

  EXPECT_EQ(WideToUtf8(ViaTokens(*f, false, cellRow, cellCol)), WideToUtf8(text)) << "BIFF8";
  EXPECT_EQ(WideToUtf8(ViaTokens(*f, true, cellRow, cellCol)), WideToUtf8(text)) << "BIFF5";
}

INSTANTIATE_TEST_SUITE_P(MustShow, FormulaTable, ::testing::ValuesIn(kRows));

TEST(FormulaText, TextsThatDoNotCompileStayText) {
  TFakeBook book(Sheets());
  Fill(book);
  for (const char16_t* text : {u"1E", u"A1:B", u"XFE1", u"=1+2", u"{1,2}", u"SUM(A1,B1)", u"A1048577", u"1+",
                               u"(1", u"\"open", u"'My Sheet", u"NoSuchName", u"NOSUCHFUNC(1)", u"Nowhere!A1",
                               u"1 2", u""})
    EXPECT_EQ(book.Calc.GetCompiledFormula(text, 0), nullptr) << WideToUtf8(text);
}

TEST(FormulaText, SettingsOf2007UseCommaAndComeBack) {
  TFakeBook book(Sheets());
  book.Calc.Set2007Settings();
  auto f = book.Calc.GetCompiledFormula(u"SUM(A1,B1;C1)", 0);
  EXPECT_EQ(f, nullptr);
  f = book.Calc.GetCompiledFormula(u"SUM(A1,B1)", 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(WideToUtf8(book.Calc.GetUnCompiledFormula(*f, 0, 0)), "=SUM(A1,B1)");
  book.Calc.RestoreSettings();
  EXPECT_EQ(WideToUtf8(book.Calc.GetUnCompiledFormula(*f, 0, 0)), "=SUM(A1;B1)");
  EXPECT_EQ(book.Calc.GetListSeparator(), u';');
}

}  // namespace
}  // namespace rz::test
