// The formulas every form of the engine must handle alike, with the workbook
// they are evaluated against.
#pragma once

#include <gtest/gtest.h>

#include "fakebook.h"

namespace rz::test {

// The order matters: Fill addresses these sheets by position from 1, so My Sheet is 2 and Jan to
// Mar are 3 to 5.
inline std::vector<WideString> Sheets() { return {u"Sheet1", u"My Sheet", u"Jan", u"Feb", u"Mar"}; }

// Sheets count from 1, rows and columns from 0, so Set(1, 1, 1, 10.0) is B2. It must return void
// because ASSERT_TRUE leaves the function with a bare return.
inline void Fill(TFakeBook& Book) {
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

// With a copy distance set, Rendered and Expected describe the copied formula. $A$1+A$2+$A3 copied
// by one row and column becomes $A$1+B$2+$A4, which is 1+10+4 = 15.
struct TRow {
  const char16_t* Text;
  const char16_t* Rendered;
  TExpected Expected;
  int32_t CopyRows = 0, CopyCols = 0;
  bool InCell = false;  // the formula of Sheet1!K5, evaluated as that cell
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of TRow; failures
// then show the formula text.
inline void PrintTo(const TRow& Row, std::ostream* Os) { *Os << WideToUtf8(Row.Text); }

inline const std::vector<TRow>& MustShowRows() {
  // Built once and kept for the life of the program, so the returned reference stays valid.
  // SUM(2:3) is 2+3 from column A plus 10 from B2.
  static const std::vector<TRow> rows = {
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
    {u"SUM('Jan':'Mar'!A1)+0", u"=SUM(Jan:Mar!A1)+0", {1, 600.0}},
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
  return rows;
}

}  // namespace rz::test
