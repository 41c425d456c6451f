/*
 * Evaluates formulas against a small workbook and checks both the result code and the value, where
 * 1 means success and a failure leaves a null value. References make the evaluation go on into
 * other cells, so the tests also cover what protects that path: the mark on a formula being
 * calculated, the cache tied to the workbook's ChangeID, and the limit on depth. Names, range
 * lists and the conversion and comparison helpers are then checked on their own.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fakebook.h"

namespace rz::test {
namespace {

class Calc : public ::testing::Test {
 protected:
  // Value of a formula evaluated as the cell Sheet1!Z100.
  int32_t Eval(const WideString& Text, Variant& V) {
    auto f = Book.Calc.GetCompiledFormula(Text, TFakeBook::SheetIDOfIndex(1));
    EXPECT_NE(f, nullptr) << WideToUtf8(Text);
    // Row 99 and column 25 are Z100, away from the cells that the cases fill. -999 reports a
    // formula that did not compile.
    return f ? Book.Calc.GetValue(1, *f, 0, V, 99, 25) : -999;
  }
  TFakeBook Book{{u"Sheet1", u"Sheet2"}};
};

struct TValueCase {
  const char16_t* Text;
  int32_t Code;
  Variant Value;
};

TEST_F(Calc, ValuesOfOperators) {
  Book.Set(1, 0, 0, 1.0);
  Book.Set(1, 1, 0, 2.0);
  Book.Set(1, 2, 0, 3.0);
  Book.Set(1, 3, 1, u"");
  Book.Set(1, 4, 1, u"12.5");
  Book.Set(1, 5, 1, u"text");
  // An area used as a number counts as its sum: 1+2+3+1 = 7. Across types, numbers sort before
  // text and text before booleans. A final subtraction that leaves mere rounding error gives 0,
  // but inside SUM the tiny remainder survives, and 0-1E-20 is kept since one operand is 0. SUM
  // skips the literal text, TRUE and the missing argument: 6+2 = 8. The unset cell C1 equals both
  // "" and 0.
  const TValueCase cases[] = {
      {u"1/0", xlsErrDiv0, Variant::Null()},
      {u"\"a\"&1", 1, u"a1"},
      {u"\"a\"&TRUE&1.5", 1, u"aTRUE1.5"},
      {u"TRUE+1", 1, 2.0},
      {u"A1:A3+1", 1, 7.0},
      {u"\"abc\"=\"ABC\"", 1, true},
      {u"1<\"a\"", 1, true},
      {u"\"a\"<TRUE", 1, true},
      {u"C1=\"\"", 1, true},
      {u"C1=0", 1, true},
      {u"B4=\"\"", 1, true},
      {u"B5*2", 1, 25.0},
      {u"B6*2", xlsErrValue, Variant::Null()},
      {u"-B6", xlsErrValue, Variant::Null()},
      {u"\"x\"+1", xlsErrValue, Variant::Null()},
      {u"+C1", 1, int32_t{0}},
      {u"1E308*10", xlsErrNum, Variant::Null()},
      {u"(-8)^0.5", xlsErrNum, Variant::Null()},
      {u"10^400", xlsErrNum, Variant::Null()},
      {u"#N/A", xlsErrNA, Variant::Null()},
      {u"Sheet2!Q9", 1, int32_t{0}},
      {u"XFD1048576", 1, int32_t{0}},
      {u"MAX(1;2)", xlsCalcNotImplemented, Variant::Null()},
      {u"SUM(0.3-(0.1+0.2))", 1, 0.3 - (0.1 + 0.2)},
      {u"0.3-(0.1+0.2)", 1, int32_t{0}},
      {u"1-1E-20", 1, 1.0},
      {u"0-1E-20", 1, -1e-20},
      {u"SUM(A1:A3;\"5\";TRUE;;A2)", 1, 8.0},
      {u"5%", 1, 0.05},
      {u"2>=2", 1, true},
      {u"2<>2", 1, false},
      {u"\"b\">\"A\"", 1, true},
  };
  for (const auto& c : cases) {
    Variant v;
    const int32_t rc = Eval(c.Text, v);
    EXPECT_EQ(rc, c.Code) << WideToUtf8(c.Text);
    if (rc != 1) {
      EXPECT_TRUE(v.IsNull()) << WideToUtf8(c.Text);
    } else if (c.Value.IsString()) {
      EXPECT_EQ(WideToUtf8(VarToStr(v)), WideToUtf8(VarToStr(c.Value))) << WideToUtf8(c.Text);
    } else if (c.Value.IsBoolean()) {
      EXPECT_TRUE(v.IsBoolean() && v.AsBoolean() == c.Value.AsBoolean()) << WideToUtf8(c.Text);
    } else {
      // An integer or a double will do here, but a boolean must not pass for a number, hence the
      // separate branch above.
      EXPECT_TRUE(v.IsNumeric()) << WideToUtf8(c.Text);
      EXPECT_EQ(v.AsDouble(), c.Value.AsDouble()) << WideToUtf8(c.Text);
    }
  }
}

// A1 refers to itself, B1 and C1 to each other. After the failure the marks must be cleared,
// otherwise later evaluations would start from a false state.
TEST_F(Calc, CircularReferencesReadAsNull) {
  ASSERT_TRUE(Book.SetFormula(1, 0, 0, u"A1+1"));
  ASSERT_TRUE(Book.SetFormula(1, 0, 1, u"C1*2"));
  ASSERT_TRUE(Book.SetFormula(1, 0, 2, u"B1"));
  Variant v;
  EXPECT_EQ(Book.Eval(1, 0, 0, v), xlsCalcCircular);
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(Book.Eval(1, 0, 1, v), xlsCalcCircular);
  EXPECT_EQ(Book.Eval(1, 0, 2, v), xlsCalcCircular);
  EXPECT_FALSE(Book.FormulaAt(1, 0, 1)->FInCalculate);
  EXPECT_FALSE(Book.FormulaAt(1, 0, 2)->FInCalculate);
}

TEST_F(Calc, CacheFollowsTheChangeID) {
  Book.Set(1, 0, 0, 2.0);
  ASSERT_TRUE(Book.SetFormula(1, 0, 1, u"A1*10"));
  ASSERT_TRUE(Book.SetFormula(1, 0, 2, u"B1+1"));
  Variant v;
  Book.ChangeID = 5;
  ASSERT_EQ(Book.Eval(1, 0, 2, v), 1);
  EXPECT_EQ(v.AsDouble(), 21);
  const int32_t evaluations = Book.Evaluations;
  // The cell changes but ChangeID does not, so C1 still gives 21. The counter rises by one for C1
  // itself; B1 is not evaluated again.
  Book.Set(1, 0, 0, 3.0);
  ASSERT_EQ(Book.Eval(1, 0, 2, v), 1);
  EXPECT_EQ(v.AsDouble(), 21);  // cached under change id 5
  EXPECT_EQ(Book.Evaluations, evaluations + 1);
  Book.ChangeID = 6;
  ASSERT_EQ(Book.Eval(1, 0, 2, v), 1);
  EXPECT_EQ(v.AsDouble(), 31);
  // With ChangeID 0 nothing is cached: both calls evaluate C1 and B1, which makes 4.
  Book.ChangeID = 0;
  const int32_t before = Book.Evaluations;
  Book.Eval(1, 0, 2, v);
  Book.Eval(1, 0, 2, v);
  EXPECT_EQ(Book.Evaluations, before + 4);
}

TEST_F(Calc, FailuresLeaveNoFormulaBeingEvaluated) {
  ASSERT_TRUE(Book.SetFormula(1, 0, 0, u"\"x\"+1"));
  Variant v;
  EXPECT_EQ(Book.Eval(1, 0, 0, v), xlsErrValue);
  // The second call must repeat the same error, since a mark left by the first one could make the
  // cell look circular. FChangeID stays 0, so the failure is not recorded as a cached result.
  EXPECT_EQ(Book.Eval(1, 0, 0, v), xlsErrValue);
  EXPECT_FALSE(Book.FormulaAt(1, 0, 0)->FInCalculate);
  EXPECT_EQ(Book.FormulaAt(1, 0, 0)->FChangeID, 0u);
}

// Each cell adds 1 to the one above, so A20000 is 20000. ChangeID 0 gives no place to keep
// intermediate results and the depth limit ends the evaluation; with ChangeID 7 the same chain
// succeeds.
TEST_F(Calc, LongChainsNeverOverflowTheStack) {
  Book.Set(1, 0, 0, 1.0);
  const int32_t n = 20000;
  for (int32_t r = 1; r < n; ++r)
    ASSERT_TRUE(Book.SetFormula(1, r, 0, u"A" + Utf8ToWide(std::to_string(r)) + u"+1"));
  Variant v;
  // without the cache the chain is too deep
  Book.ChangeID = 0;
  EXPECT_EQ(Book.Eval(1, n - 1, 0, v), xlsCalcTooDeep);
  EXPECT_TRUE(v.IsNull());
  EXPECT_FALSE(Book.FormulaAt(1, n - 1, 0)->FInCalculate);
  // with it, the far end is evaluated first, in steps
  Book.ChangeID = 7;
  ASSERT_EQ(Book.Eval(1, n - 1, 0, v), 1);
  EXPECT_EQ(v.AsDouble(), n);
  for (int32_t r = 1; r < n; ++r) ASSERT_EQ(Book.Eval(1, r, 0, v), 1) << r;
  EXPECT_EQ(v.AsDouble(), n);
}

TEST_F(Calc, LongCirclesAreFound) {
  const int32_t n = 10000;
  // Row r refers to the row below it, and the last one, by the remainder, back to A1. The circle
  // must be found from its middle as well.
  for (int32_t r = 0; r < n; ++r)
    ASSERT_TRUE(Book.SetFormula(1, r, 0, u"A" + Utf8ToWide(std::to_string((r + 1) % n + 1)) + u"+1"));
  Variant v;
  EXPECT_EQ(Book.Eval(1, 0, 0, v), xlsCalcCircular);
  EXPECT_EQ(Book.Eval(1, n / 2, 0, v), xlsCalcCircular);
}

TEST_F(Calc, ArrayMembersAreNotEvaluated) {
  auto array = std::make_unique<TXLSArrayFormula>();
  TXLSCompiledFormula member(std::move(array));
  Variant v;
  EXPECT_EQ(Book.Calc.GetValue(1, member, 0, v, 0, 0), xlsCalcNotImplemented);
  EXPECT_EQ(Book.Calc.GetUnCompiledFormula(member, 0, 0), u"");
}

TEST_F(Calc, NamesGiveRangesOrConstants) {
  Book.Set(1, 0, 0, 4.0);
  Book.Set(1, 1, 0, 5.0);
  Book.AddName(u"Rate", u"0.25");
  Book.AddName(u"Cells", u"Sheet1!$A$1:$A$2");
  Book.AddName(u"First", u"Sheet1!$A$1");
  Book.AddName(u"Broken", u"1/0");
  struct TCase {
    const char16_t* Text;
    int32_t Code;
    double Value;
  } cases[] = {
      {u"Rate*4", 1, 1}, {u"SUM(Cells)", 1, 9}, {u"Cells", 1, 9}, {u"First*2", 1, 8},
      {u"SUM(Rate;First)", 1, 4.25}, {u"Broken+1", xlsErrDiv0, 0},
  };
  for (const auto& c : cases) {
    Variant v;
    EXPECT_EQ(Eval(c.Text, v), c.Code) << WideToUtf8(c.Text);
    if (c.Code == 1) {
      EXPECT_EQ(v.AsDouble(), c.Value) << WideToUtf8(c.Text);
    }
  }
  auto name = Book.Calc.GetCompiledFormula(u"Sheet1!$A$1:$A$2", 0);
  Variant range;
  ASSERT_EQ(Book.Calc.GetRangeValue(1, *name, 0, range, 0, 0), 1);
  const TXLSRef<ICalcRangeList> list = VarToCalcRangeList(range);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->GetCount(), 1);
  // FRow2 counts rows from 0, so 1 is row 2, while items count from 1 and an index past the end
  // gives null.
  EXPECT_EQ(list->GetItem(1)->FRow2, 1);
  EXPECT_EQ(list->GetItem(2), nullptr);
}

TEST(CalcRangeList, OneRangePerSheetInAscendingOrder) {
  // The last two arguments are the sheets, given here as 3 and 1; they are put in order and yield
  // one range for each of the sheets 1, 2 and 3.
  TXLSCalcRangeList list(1, 2, 3, 4, 3, 1);
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetItem(1)->FSheetIndex, 1);
  EXPECT_EQ(list.GetItem(3)->FSheetIndex, 3);
  EXPECT_EQ(list.GetItem(0), nullptr);
}

TEST_F(Calc, ConversionsAndComparisons) {
  struct TConv {
    Variant In;
    TXLSConvert Kind;
    int32_t Code;
    Variant Out;
  } conversions[] = {
      {true, cvNumber, 1, int32_t{1}},      {Variant(), cvNumber, 1, int32_t{0}},
      {u"2.5", cvNumber, 1, 2.5},           {u"x", cvNumber, xlsErrValue, Variant()},
      {1.5, cvText, 1, u"1.5"},             {false, cvText, 1, u"FALSE"},
      {u"true", cvBoolean, 1, true},        {u"yes", cvBoolean, 1, false},
      {0.0, cvBoolean, 1, false},           {Variant::FromError(7), cvNumber, xlsErrValue, Variant()},
  };
  for (auto& c : conversions) {
    // ConvertValue changes its argument in place, so it works on a copy and the input remains for
    // the message.
    Variant v = c.In;
    EXPECT_EQ(Book.Calc.ConvertValue(v, c.Kind), c.Code);
    if (c.Code == 1) {
      EXPECT_TRUE(v == c.Out) << WideToUtf8(VarToStr(c.In));
    }
  }
  // An empty value equals null, "" and false alike. Otherwise type decides before value, so 1e300
  // is less than "". The last case needs case folding that expands ß to ss, not a comparison
  // letter by letter.
  EXPECT_EQ(Book.Calc.CompareOperands(Variant(), Variant::Null()), 0);
  EXPECT_EQ(Book.Calc.CompareOperands(Variant(), u""), 0);
  EXPECT_EQ(Book.Calc.CompareOperands(Variant(), false), 0);
  EXPECT_EQ(Book.Calc.CompareOperands(1e300, u""), -1);
  EXPECT_EQ(Book.Calc.CompareOperands(u"z", false), -1);
  EXPECT_EQ(Book.Calc.CompareOperands(true, false), 1);
  EXPECT_EQ(Book.Calc.CompareOperands(u"straße", u"STRASSE"), 0);
}

}  // namespace
}  // namespace rz::test
