// The formula engine end to end: text to tree to text, value, and the trip
// through BIFF8 and BIFF5 tokens, against a small workbook double.
#include <gtest/gtest.h>

#include <cmath>

#include "mustshow.h"

namespace rz::test {
namespace {

// Takes each must-show row through three checks: its rendered text, its value, and its text after
// a trip through BIFF8 and BIFF5 tokens. Two books with the same contents take part: Writer
// compiles, evaluates and writes the tokens, Reader translates them back. ViaTokens has to hand
// Writer's external references to Reader in between, since the tokens refer to them by number. The
// separate tests below cover texts that must be refused and the switch of list separator.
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
    // Runs after the tokens are written, when the referred list is filled, and before they are
    // read. The entry number goes up by one and the sheet indexes down by one: entry 0 with sheets
    // 2 to 3 is added as 1 with 1 to 2.
    for (int32_t i = 0; i < Writer.Extern.ReferredCount(); ++i) {
      int32_t sup = 0, first = 0, last = 0;
      if (Writer.Extern.GetReferredIndexes(i, sup, first, last) == 1)
        Reader.Extern.AddExtern(i + 1, sup, first - 1, last - 1);
    }
    auto back = Reader.Calc.GetTranslatedFormula(*blob, 0, Biff5 ? 0x500 : 0x600);
    // Failures come back as texts that match no rendered formula, so the caller's comparison
    // reports them.
    if (!back) return u"<not read>";
    return Reader.Calc.GetUnCompiledFormula(*back, Row, Col);
  }

  TFakeBook Writer{Sheets()};
  TFakeBook Reader{Sheets()};
};

TEST_P(FormulaTable, RendersEvaluatesAndSurvivesTokens) {
  const TRow& row = GetParam();
  // References can be relative, so text, value and tokens must use the same position. Rows marked
  // InCell use the formula that Fill put at row 4, column 10.
  const int32_t cellRow = row.InCell ? 4 : 20, cellCol = 10;
  std::unique_ptr<TXLSCompiledFormula> f;
  if (row.InCell) {
    // A copy is taken because the cell must keep its formula for the Eval below.
    f = Writer.FormulaAt(1, 4, 10)->GetCopy();
  } else {
    f = Writer.Calc.GetCompiledFormula(row.Text, TFakeBook::SheetIDOfIndex(1));
    ASSERT_NE(f, nullptr);
    if (row.CopyRows || row.CopyCols) f = f->GetCopy(row.CopyRows, row.CopyCols);
  }
  const WideString text = Writer.Calc.GetUnCompiledFormula(*f, cellRow, cellCol);
  EXPECT_EQ(WideToUtf8(text), WideToUtf8(row.Rendered));

  Variant value;
  // An InCell row is evaluated through the book, as a cell; the others go straight to the
  // calculator.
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
    // The value must match exactly, with no tolerance as in the comparison with LibreOffice.
    EXPECT_EQ(value.AsDouble(), row.Expected.Value.AsDouble());
  } else {
    EXPECT_TRUE(value.IsNull());
  }

  EXPECT_EQ(WideToUtf8(ViaTokens(*f, false, cellRow, cellCol)), WideToUtf8(text)) << "BIFF8";
  EXPECT_EQ(WideToUtf8(ViaTokens(*f, true, cellRow, cellCol)), WideToUtf8(text)) << "BIFF5";
}

INSTANTIATE_TEST_SUITE_P(MustShow, FormulaTable, ::testing::ValuesIn(MustShowRows()));

TEST(FormulaText, TextsThatDoNotCompileStayText) {
  TFakeBook book(Sheets());
  Fill(book);
  // The separator here is the semicolon, so SUM(A1,B1) is refused. XFE1 and A1048577 lie one
  // column and one row past the grid, and =1+2 fails because the text is expected without its
  // equals sign.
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
  // The same compiled formula now renders with a semicolon: the separator is chosen when rendering
  // and is not kept in the formula.
  book.Calc.RestoreSettings();
  EXPECT_EQ(WideToUtf8(book.Calc.GetUnCompiledFormula(*f, 0, 0)), "=SUM(A1;B1)");
  EXPECT_EQ(book.Calc.GetListSeparator(), u';');
}

}  // namespace
}  // namespace rz::test
