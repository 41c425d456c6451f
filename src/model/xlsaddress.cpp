/*
 * Converts between A1-style text and row and column numbers, in both directions. Whole cells and
 * their ranges use 0-based numbers, while column letters alone and whole-row or whole-column
 * ranges use 1-based ones, so a caller mixing the two must shift by one. The parsers build on
 * shared letter and digit accumulators and write their output arguments only on success.
 */
#include "model/xlsaddress.h"

#include <string>

namespace rz {

namespace {

bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// Expects a letter; either case gives 1 to 26. There is no zero digit, which is why the
// conversions shift by one.
int LetterValue(char16_t c) { return (c >= u'a' ? c - u'a' : c - u'A') + 1; }

// Accumulators stop just past their limit, so an overlong text stays out of
// range instead of wrapping back into it.
constexpr int64_t kPastColumns = XLSMaxCol + 2;
constexpr int64_t kPastRows = XLSMaxRow + 2;

// The limit is tested before multiplying, so the value may overshoot it once but stays far inside
// 64 bits. "AB" gives 1, then 1 * 26 + 2 = 28.
void AddLetter(int64_t& column, char16_t c) {
  if (column < kPastColumns) column = column * 26 + LetterValue(c);
}

void AddDigit(int64_t& row, char16_t c) {
  if (row < kPastRows) row = row * 10 + (c - u'0');
}

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
  return s;
}

std::u16string_view DropDollar(std::u16string_view s) {
  if (!s.empty() && s.front() == u'$') s.remove_prefix(1);
  return s;
}

// One side of a row range: a 1-based row number, -1 when it is none.
int32_t RowNumber(std::u16string_view s) {
  // Spaces go before the dollar sign, so " $5" is row 5 but "$ 5" fails on the inner space.
  s = DropDollar(Trim(s));
  if (s.empty()) return -1;
  int64_t row = 0;
  for (char16_t c : s) {
    if (!IsDigit(c)) return -1;
    AddDigit(row, c);
  }
  return row >= 1 && row <= XLSMaxRow + 1 ? static_cast<int32_t>(row) : -1;
}

// Splits "a:b" at its first colon; false without one.
bool SplitPair(std::u16string_view text, std::u16string_view& a, std::u16string_view& b) {
  const size_t colon = text.find(u':');
  if (colon == text.npos) return false;
  a = text.substr(0, colon);
  b = text.substr(colon + 1);
  return true;
}

// A negative number is the failure mark of RowNumber and LettersToColumn; the outputs then stay
// untouched. Reversed pairs are accepted, so "7:3" gives 3 and 7.
bool StoreOrdered(int32_t a, int32_t b, int32_t& first, int32_t& second) {
  if (a < 0 || b < 0) return false;
  first = a < b ? a : b;
  second = a < b ? b : a;
  return true;
}

WideString Decimal(int64_t n) {
  const std::string s = std::to_string(n);
  return WideString(s.begin(), s.end());
}

}  // namespace

// Returns 1, or a negative code telling which check failed. "$AB$12" gives Row 11 and Col 27.
int CellRefToRowCol(std::u16string_view Text, int32_t& Row, int32_t& Col) {
  if (Text.size() < 2) return -1;
  size_t i = 0;
  if (Text[i] == u'$') ++i;
  int64_t column = 0;
  const size_t lettersAt = i;
  for (; i < Text.size() && IsLetter(Text[i]); ++i) AddLetter(column, Text[i]);
  if (i == lettersAt) return -2;
  --column;
  if (i < Text.size() && Text[i] == u'$') ++i;
  if (i == Text.size()) return -3;
  int64_t row = 0;
  for (; i < Text.size(); ++i) {
    if (!IsDigit(Text[i])) return -4;
    AddDigit(row, Text[i]);
  }
  --row;
  // The column is tested first, so a reference outside both limits reports -6. Row 0, as in "A0",
  // has become -1 here and reports -5.
  if (column > XLSMaxCol) return -6;
  if (row < 0 || row > XLSMaxRow) return -5;
  Row = static_cast<int32_t>(row);
  Col = static_cast<int32_t>(column);
  return 1;
}

// Corners keep the order of the text: "B2:A1" gives 1, 1, 0, 0. A failure in either corner returns
// that corner's code.
int RangeRefToCorners(std::u16string_view Text, int32_t& Row1, int32_t& Col1, int32_t& Row2, int32_t& Col2) {
  std::u16string_view first = Text, second;
  const bool area = SplitPair(Text, first, second);
  int32_t r1, c1, r2, c2;
  int rc = CellRefToRowCol(first, r1, c1);
  if (rc != 1) return rc;
  if (area) {
    rc = CellRefToRowCol(second, r2, c2);
    if (rc != 1) return rc;
  } else {
    r2 = r1, c2 = c1;
  }
  Row1 = r1, Col1 = c1, Row2 = r2, Col2 = c2;
  return 1;
}

WideString ColumnLetters(int32_t Col) {
  if (Col < 1 || Col > XLSMaxCol + 1) return WideString();
  int32_t c = Col - 1;
  WideString letters(1, static_cast<char16_t>(u'A' + c % 26));
  while (c > 25) {
    // The extra -1 makes up for the missing zero digit: column 28 starts as c = 27, giving "B",
    // then 27 / 26 - 1 = 0 puts "A" in front.
    c = c / 26 - 1;
    letters.insert(letters.begin(), static_cast<char16_t>(u'A' + c % 26));
  }
  return letters;
}

int32_t LettersToColumn(std::u16string_view Text) {
  Text = DropDollar(Text);
  if (Text.empty()) return -1;
  int64_t column = 0;
  for (char16_t c : Text) {
    if (!IsLetter(c)) return -1;
    AddLetter(column, c);
  }
  return column <= XLSMaxCol + 1 ? static_cast<int32_t>(column) : -1;
}

WideString CellRefText(int32_t Row, int32_t Col) { return ColumnLetters(Col + 1) + Decimal(int64_t{Row} + 1); }

WideString RangeRefText(int32_t Row1, int32_t Col1, int32_t Row2, int32_t Col2) {
  if (!IsInsideGrid(Row1, Col1) || !IsInsideGrid(Row2, Col2)) return WideString();
  if (Row1 > Row2) SwapInt(Row1, Row2);
  if (Col1 > Col2) SwapInt(Col1, Col2);
  WideString text = CellRefText(Row1, Col1);
  // Equal corners give a single reference such as "B2", not "B2:B2".
  if (Row1 != Row2 || Col1 != Col2) text += u":" + CellRefText(Row2, Col2);
  return text;
}

bool ParseRowsRef(std::u16string_view Text, int32_t& Row1, int32_t& Row2) {
  std::u16string_view a, b;
  return SplitPair(Text, a, b) && StoreOrdered(RowNumber(a), RowNumber(b), Row1, Row2);
}

bool ParseColsRef(std::u16string_view Text, int32_t& Col1, int32_t& Col2) {
  std::u16string_view a, b;
  return SplitPair(Text, a, b) && StoreOrdered(LettersToColumn(Trim(a)), LettersToColumn(Trim(b)), Col1, Col2);
}

WideString RowsRefText(int32_t Row1, int32_t Row2) {
  if (Row1 < 1 || Row2 < 1) return WideString();
  return u"$" + Decimal(Row1) + u":$" + Decimal(Row2);
}

WideString ColsRefText(int32_t Col1, int32_t Col2) {
  if (Col1 < 1 || Col2 < 1 || Col1 > XLSMaxCol + 1 || Col2 > XLSMaxCol + 1) return WideString();
  return u"$" + ColumnLetters(Col1) + u":$" + ColumnLetters(Col2);
}

void SwapInt(int32_t& A, int32_t& B) noexcept {
  const int32_t t = A;
  A = B;
  B = t;
}

// Orders the corners, then clamps only the far one. False means the range starts beyond the
// limits; the arguments have been changed even then and must not be used as a range.
bool ClipToBiffLimits(int32_t& Row1, int32_t& Col1, int32_t& Row2, int32_t& Col2) noexcept {
  if (Row1 > Row2) SwapInt(Row1, Row2);
  if (Col1 > Col2) SwapInt(Col1, Col2);
  if (Row2 > BiffMaxRow) Row2 = BiffMaxRow;
  if (Col2 > BiffMaxCol) Col2 = BiffMaxCol;
  return Row1 <= BiffMaxRow && Col1 <= BiffMaxCol;
}

}  // namespace rz
