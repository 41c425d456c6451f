/*
 * Follows formula text through the lexer into a syntax tree and back to text. The lexer tests
 * drive TXLSLexer alone, while the others share a fixture whose workbook supplies the sheet and
 * defined names that parsing looks up. Tree stops at the parsed nodes, so grouping can be read
 * from their types; Render goes on to text. Text that does not parse shows up as a null tree.
 */
#include <gtest/gtest.h>

#include "fakebook.h"

namespace rz::test {
namespace {

class Parsing : public ::testing::Test {
 protected:
  TXLSSyntaxItemPtr Tree(const WideString& Text) { return Book.Calc.Formula().GetCompiled(Text, 0); }
  std::string Render(const WideString& Text) {
    auto f = Book.Calc.GetCompiledFormula(Text, 0);
    return f ? WideToUtf8(Book.Calc.GetUnCompiledFormula(*f, 0, 0)) : "<no formula>";
  }
  // The names probe quoting: A1 reads like a cell, 2024 like a number, a!b holds the separator and
  // O'Brien the quote itself, while Лист2 needs no quotes.
  TFakeBook Book{{u"Sheet1", u"My Sheet", u"O'Brien", u"2024", u"A1", u"a!b", u"Jan", u"Mar", u"Лист2", u"Q–1"}};
};

TEST(Lexer, QuotedSheetNameIsOneToken) {
  TXLSLexer lex;
  // The token value holds the bare name, so the doubled apostrophe of 'It''s' is already a single
  // one.
  lex.SetSource(u"'My Sheet'!A1+'It''s'!B2");
  ASSERT_EQ(lex.Analyse(), 1);
  ASSERT_EQ(lex.FTokens.Count(), 3);
  EXPECT_EQ(lex.FTokens.TokenType(), ttSheetReference);
  EXPECT_EQ(lex.FTokens.TokenValue(), u"My Sheet!A1");
  lex.FTokens.Next();
  lex.FTokens.Next();
  EXPECT_EQ(lex.FTokens.TokenValue(), u"It's!B2");
  lex.FTokens.Next();
  EXPECT_TRUE(lex.FTokens.Eof());
  EXPECT_EQ(lex.FTokens.TokenType(), -1);
}

TEST(Lexer, UnterminatedTextsFail) {
  for (const char16_t* text : {u"\"abc", u"'Sheet", u"1E", u"2e"}) {
    TXLSLexer lex;
    lex.SetSource(text);
    EXPECT_EQ(lex.Analyse(), -1) << WideToUtf8(text);
  }
}

// Child 1 is the left operand, so its type shows the grouping. -2^2 is (-2)^2, which is 4, and
// 2^3^2 is (2^3)^2, which is 64. In "a"&1+2 the addition is child 2, so it happens before the text
// is joined.
TEST_F(Parsing, ComparisonsGroupToTheLeftAndSignsBindTightest) {
  auto t = Tree(u"1<2<3");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->FItemType, stLess);
  EXPECT_EQ(t->GetChild(1)->FItemType, stLess);
  t = Tree(u"-2^2");
  EXPECT_EQ(t->FItemType, stPower);
  EXPECT_EQ(t->GetChild(1)->FItemType, stNegation);
  t = Tree(u"50%%");
  EXPECT_EQ(t->FItemType, stPercent);
  EXPECT_EQ(t->GetChild(1)->FItemType, stPercent);
  t = Tree(u"\"a\"&1+2");
  EXPECT_EQ(t->FItemType, stConcat);
  EXPECT_EQ(t->GetChild(2)->FItemType, stAdd);
  t = Tree(u"2^3^2");
  EXPECT_EQ(t->GetChild(1)->FItemType, stPower);
}

TEST_F(Parsing, BooleansAndCalls) {
  EXPECT_EQ(Tree(u"TRUE")->FItemType, stBoolean);
  EXPECT_EQ(Tree(u"true")->FIntValue, 1);
  auto call = Tree(u"TRUE()");
  EXPECT_EQ(call->FItemType, stFunction);
  EXPECT_EQ(call->FIntValue, 34);
  call = Tree(u"SUM (A1)");
  EXPECT_EQ(call->FIntValue, 4);
  EXPECT_EQ(call->ChildCount(), 1);
  EXPECT_EQ(Tree(u"round(1.5)")->FIntValue, 27);  // counts are tested when tokens are written
}

TEST_F(Parsing, NumbersAndStrings) {
  auto t = Tree(u"1E-6");
  EXPECT_EQ(t->FDecValue, 1e-6);
  EXPECT_EQ(Tree(u".5")->FDecValue, 0.5);
  EXPECT_EQ(Tree(u"\"a\"\"b\"")->FValue, u"a\"b");
  EXPECT_EQ(Tree(u"1.2.3"), nullptr);
  EXPECT_EQ(Tree(u"1E999"), nullptr);
}

struct TRenderCase {
  const char16_t* Text;
  const char* Rendered;
};

TEST_F(Parsing, RenderedText) {
  // An area over the model's full height or width is shortened: A1:C1048576 gives A:C, but A1:IV1
  // ends at column 256 and stays as it is. Quotes are rebuilt by need rather than copied:
  // 'Jan:Mar' loses them, and 'My Sheet':'Jan' gets one pair around both names.
  const TRenderCase cases[] = {
      {u"a1:c65536", "=A1:C65536"},
      {u"A1:C1048576", "=A:C"},
      {u"A1:XFD1", "=1:1"},
      {u"A1:IV1", "=A1:IV1"},
      {u"$A:$C", "=$A:$C"},
      {u"$1:$5", "=$1:$5"},
      {u"B2:A1", "=A1:B2"},
      {u"XFD1048576", "=XFD1048576"},
      {u"'My Sheet'!A1", "='My Sheet'!A1"},
      {u"'O''Brien'!A1", "='O''Brien'!A1"},
      {u"'2024'!A1", "='2024'!A1"},
      {u"'A1'!B2", "='A1'!B2"},
      {u"'a!b'!C3", "='a!b'!C3"},
      {u"Sheet1!A1", "=Sheet1!A1"},
      {u"Лист2!A1", "=Лист2!A1"},
      {u"'Q–1'!A1", "='Q–1'!A1"},
      {u"'Jan:Mar'!A1", "=Jan:Mar!A1"},
      {u"'My Sheet':'Jan'!A1", "='My Sheet:Jan'!A1"},
      {u"IF(A1;;1)", "=IF(A1;;1)"},
      {u"#N/A", "=#N/A"},
      {u"IF(#div/0!=1;#REF!)", "=IF(#DIV/0!=1;#REF!)"},
      {u"1-(2-3)", "=1-(2-3)"},
      {u"2*-3", "=2*-3"},
      {u"--1", "=--1"},
      {u"yield(1;2;3;4;5;6)", "=YIELD(1;2;3;4;5;6)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Render(c.Text), c.Rendered) << WideToUtf8(c.Text);
}

TEST_F(Parsing, RendererAddsParenthesesWhereTheTreeNeedsThem) {
  // Trees read from tokens need not carry parentheses nodes.
  auto number = [](double v) {
    auto n = std::make_unique<TXLSSyntaxItem>();
    n->FItemType = stNumber;
    n->FDecValue = v;
    return n;
  };
  auto binary = [](int32_t kind, TXLSSyntaxItemPtr a, TXLSSyntaxItemPtr b) {
    auto n = std::make_unique<TXLSSyntaxItem>();
    n->FItemType = kind;
    n->AddChild(std::move(a));
    n->AddChild(std::move(b));
    return n;
  };
  TXLSCompiledFormula product(binary(stMultiply, binary(stAdd, number(1), number(2)), number(3)));
  EXPECT_EQ(WideToUtf8(Book.Calc.GetUnCompiledFormula(product, 0, 0)), "=(1+2)*3");
  // A right operand of equal rank needs parentheses too: 1-2-3 reads as (1-2)-3, which is -4,
  // while this tree means 2.
  TXLSCompiledFormula difference(binary(stSubtract, number(1), binary(stSubtract, number(2), number(3))));
  EXPECT_EQ(WideToUtf8(Book.Calc.GetUnCompiledFormula(difference, 0, 0)), "=1-(2-3)");
  // A sign binds tighter than a power, so a bare -2^2 would read back as 4; the parentheses keep
  // the tree's value of -4.
  auto neg = std::make_unique<TXLSSyntaxItem>();
  neg->FItemType = stNegation;
  neg->AddChild(binary(stPower, number(2), number(2)));
  TXLSCompiledFormula negated(std::move(neg));
  EXPECT_EQ(WideToUtf8(Book.Calc.GetUnCompiledFormula(negated, 0, 0)), "=-(2^2)");
}

// Total exists for the workbook and again for My Sheet. Sheet ID 0 finds the first, the ID of My
// Sheet finds the local one, and the explicit prefix finds the local one even from sheet ID 0.
TEST_F(Parsing, DefinedNamesBySheet) {
  const int32_t global = Book.AddName(u"Total", u"1");
  const int32_t local = Book.AddName(u"Total", u"2", TFakeBook::SheetIDOfIndex(2));
  auto t = Book.Calc.Formula().GetCompiled(u"Total", 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->FItemType, stName);
  EXPECT_EQ(t->FIntValue, global);
  t = Book.Calc.Formula().GetCompiled(u"Total", TFakeBook::SheetIDOfIndex(2));
  EXPECT_EQ(t->FIntValue, local);
  t = Book.Calc.Formula().GetCompiled(u"'My Sheet'!Total", 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->FIntValue, local);
  EXPECT_GT(t->FRangeValue->FExternID, 0);
  auto f = Book.Calc.GetCompiledFormula(u"'My Sheet'!Total+Total", 0);
  EXPECT_EQ(WideToUtf8(Book.Calc.GetUnCompiledFormula(*f, 0, 0)), "='My Sheet'!Total+Total");
}

// Nesting 200 deep is accepted and 300 deep refused. The 3000 additions make a deep tree that
// leans left, yet it must parse, evaluate to 1+3000 and print, so length must not count as
// nesting.
TEST_F(Parsing, NestingIsBounded) {
  std::u16string deep(300, u'(');
  deep += u"1";
  deep += std::u16string(300, u')');
  EXPECT_EQ(Tree(deep), nullptr);
  std::u16string fine(200, u'(');
  fine += u"1";
  fine += std::u16string(200, u')');
  EXPECT_NE(Tree(fine), nullptr);
  std::u16string chain = u"1";
  for (int i = 0; i < 3000; ++i) chain += u"+1";
  auto f = Book.Calc.GetCompiledFormula(chain, 0);
  ASSERT_NE(f, nullptr);
  Variant v;
  EXPECT_EQ(Book.Calc.GetValue(1, *f, 0, v, 0, 0), 1);
  EXPECT_EQ(v.AsDouble(), 3001);
  EXPECT_EQ(Book.Calc.GetUnCompiledFormula(*f, 0, 0), u"=" + chain);
}

}  // namespace
}  // namespace rz::test
