/*
 * Checks the conversions between cell addresses as text and as numbers, mostly from tables of
 * cases that include the sheet limits of 1048576 rows and 16384 columns. Cell and range functions
 * count rows and columns from 0, while whole-row, whole-column and letter functions count from 1.
 * Failed parses must leave the output variables alone, so the tests fill them beforehand with
 * values no parse can give, or compare them with the last good result.
 */
#include "model/xlsaddress.h"

#include <gtest/gtest.h>

namespace rz {
namespace {

// The codes tell where parsing stopped: -1 under two characters, -2 no column letter, -3 no row
// digits at the end, -4 a stray character, -5 row out of range, -6 column out of range. AA10 gives
// row 9 and column 1 * 26 + 1 - 1 = 26.
TEST(CellRefToRowCol, TableOfReferences) {
  struct Case {
    const char16_t* text;
    int rc, row, col;
  } cases[] = {
      {u"A1", 1, 0, 0},
      {u"a1", 1, 0, 0},
      {u"$A$1", 1, 0, 0},
      {u"A$1", 1, 0, 0},
      {u"$A1", 1, 0, 0},
      {u"B7", 1, 6, 1},
      {u"AA10", 1, 9, 26},
      {u"XFD1048576", 1, 1048575, 16383},
      {u"A01", 1, 0, 0},
      {u"A", -1, 0, 0},
      {u"$", -1, 0, 0},
      {u"", -1, 0, 0},
      {u"1A", -2, 0, 0},
      {u"$$", -2, 0, 0},
      {u"AB", -3, 0, 0},
      {u"A$", -3, 0, 0},
      {u"A1B", -4, 0, 0},
      {u"A$$1", -4, 0, 0},
      {u"A 1", -4, 0, 0},
      {u"A0", -5, 0, 0},
      {u"A1048577", -5, 0, 0},
      {u"XFE1", -6, 0, 0},
      {u"XFE0", -6, 0, 0},  // both out of range: the column wins
      // Overlong references stay out of range instead of wrapping around.
      {u"A4294967297", -5, 0, 0},
      {u"A99999999999999999999999", -5, 0, 0},
      {u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA1", -6, 0, 0},
      {u"BAAAAAA1", -6, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t row = -7, col = -7;
    EXPECT_EQ(CellRefToRowCol(c.text, row, col), c.rc) << WideToUtf8(c.text);
    if (c.rc == 1) {
      EXPECT_EQ(row, c.row) << WideToUtf8(c.text);
      EXPECT_EQ(col, c.col) << WideToUtf8(c.text);
    } else {
      EXPECT_EQ(row, -7) << WideToUtf8(c.text);  // untouched on failure
      EXPECT_EQ(col, -7);
    }
  }
}

TEST(RangeRefToCorners, SidesAreParsedAsWritten) {
  int32_t r1 = -1, c1 = -1, r2 = -1, c2 = -1;
  EXPECT_EQ(RangeRefToCorners(u"A1", r1, c1, r2, c2), 1);
  // All four started at -1, and a single cell must set both corners to 0, 0.
  EXPECT_EQ(r1 + c1 + r2 + c2, 0);
  // The corners are not sorted: B2 stays first although A1 lies above it.
  EXPECT_EQ(RangeRefToCorners(u"B2:A1", r1, c1, r2, c2), 1);
  EXPECT_EQ(r1, 1);
  EXPECT_EQ(c1, 1);
  EXPECT_EQ(r2, 0);
  EXPECT_EQ(c2, 0);
  EXPECT_EQ(RangeRefToCorners(u"A1:", r1, c1, r2, c2), -1);
  EXPECT_EQ(RangeRefToCorners(u"A0:B1", r1, c1, r2, c2), -5);
  EXPECT_EQ(RangeRefToCorners(u"C3:XFE1", r1, c1, r2, c2), -6);
  // C3 parsed well before XFE1 failed, yet r1 still comes from B2, so nothing is stored until both
  // sides are good.
  EXPECT_EQ(r1, 1);  // unchanged by the failures
}

// There is no zero digit, so Z is followed by AA. XFD is 24 * 676 + 6 * 26 + 4 = 16384.
TEST(ColumnLetters, BijectiveBase26BothWays) {
  struct Case {
    int col;
    const char16_t* letters;
  } cases[] = {{1, u"A"}, {26, u"Z"}, {27, u"AA"}, {52, u"AZ"}, {53, u"BA"}, {702, u"ZZ"}, {703, u"AAA"}, {16384, u"XFD"}};
  for (const Case& c : cases) {
    EXPECT_EQ(ColumnLetters(c.col), c.letters);
    EXPECT_EQ(LettersToColumn(c.letters), c.col);
  }
  for (int col = 1; col <= 16384; ++col) ASSERT_EQ(LettersToColumn(ColumnLetters(col)), col);
  EXPECT_EQ(ColumnLetters(0), u"");
  EXPECT_EQ(ColumnLetters(16385), u"");
  EXPECT_EQ(LettersToColumn(u"$xfd"), 16384);
  // The long run of letters has to be refused, not wrapped around into a valid column.
  for (const char16_t* bad : {u"", u"$", u"XFE", u"A1", u"$$A", u"AAAAAAAAAAAAAAAA"}) EXPECT_EQ(LettersToColumn(bad), -1);
}

TEST(RefText, CellsAreasRowsAndColumns) {
  EXPECT_EQ(CellRefText(0, 0), u"A1");
  EXPECT_EQ(CellRefText(1048575, 16383), u"XFD1048576");
  // Here the corners are put in order, unlike in parsing, and equal corners shrink to a single
  // cell. Anything outside the sheet gives an empty text.
  EXPECT_EQ(RangeRefText(3, 2, 0, 0), u"A1:C4");
  EXPECT_EQ(RangeRefText(0, 0, 0, 0), u"A1");
  EXPECT_EQ(RangeRefText(-1, 0, 0, 0), u"");
  EXPECT_EQ(RangeRefText(0, 0, 1048576, 0), u"");
  EXPECT_EQ(RangeRefText(0, 0, 0, 16384), u"");
  EXPECT_EQ(RowsRefText(1, 5), u"$1:$5");
  EXPECT_EQ(RowsRefText(0, 5), u"");
  EXPECT_EQ(ColsRefText(1, 3), u"$A:$C");
  EXPECT_EQ(ColsRefText(1, 0), u"");
  EXPECT_EQ(ColsRefText(1, 16385), u"");
}

TEST(ParseRowsAndColsRef, TableOfRanges) {
  using Parser = bool (*)(std::u16string_view, int32_t&, int32_t&);
  struct Case {
    Parser parse;
    const char16_t* text;
    bool ok;
    int first, second;
  } cases[] = {
      {ParseRowsRef, u"1:5", true, 1, 5},
      {ParseRowsRef, u"$1:$5", true, 1, 5},
      {ParseRowsRef, u"$3 : 1", true, 1, 3},
      {ParseRowsRef, u" 7:7 ", true, 7, 7},
      {ParseRowsRef, u"1:1048576", true, 1, 1048576},
      {ParseRowsRef, u"0:3", false, 0, 0},
      {ParseRowsRef, u"1:1048577", false, 0, 0},
      {ParseRowsRef, u"5", false, 0, 0},
      {ParseRowsRef, u"a:3", false, 0, 0},
      {ParseRowsRef, u"1:", false, 0, 0},
      {ParseRowsRef, u"$$1:2", false, 0, 0},
      {ParseRowsRef, u"1:99999999999999999999", false, 0, 0},
      {ParseRowsRef, u"-1:2", false, 0, 0},
      {ParseColsRef, u"A:C", true, 1, 3},
      {ParseColsRef, u"C:$a", true, 1, 3},
      {ParseColsRef, u" $B : D ", true, 2, 4},
      {ParseColsRef, u"XFD:A", true, 1, 16384},
      {ParseColsRef, u"A", false, 0, 0},
      {ParseColsRef, u"A:1", false, 0, 0},
      {ParseColsRef, u"XFE:A", false, 0, 0},
      {ParseColsRef, u":B", false, 0, 0},
  };
  // Results count from 1 and are put in order, so $3 : 1 gives 1 and 3. Spaces around either side
  // are accepted, and a failure leaves both values at -9.
  for (const Case& c : cases) {
    int32_t a = -9, b = -9;
    EXPECT_EQ(c.parse(c.text, a, b), c.ok) << WideToUtf8(c.text);
    EXPECT_EQ(a, c.ok ? c.first : -9) << WideToUtf8(c.text);
    EXPECT_EQ(b, c.ok ? c.second : -9) << WideToUtf8(c.text);
  }
}

TEST(ClipToBiffLimits, OrdersCutsAndRefuses) {
  int32_t r1 = 70000, c1 = 300, r2 = 5, c2 = 2;
  // Each axis is sorted by itself and then cut: rows 70000 and 5 become 5 to 65535, columns 300
  // and 2 become 2 to 255.
  EXPECT_TRUE(ClipToBiffLimits(r1, c1, r2, c2));
  EXPECT_EQ(r1, 5);
  EXPECT_EQ(c1, 2);
  EXPECT_EQ(r2, 65535);
  EXPECT_EQ(c2, 255);
  r1 = 65536, c1 = 0, r2 = 70000, c2 = 1;
  // The first row, 65536, is already past the last one allowed, so nothing is left to keep.
  EXPECT_FALSE(ClipToBiffLimits(r1, c1, r2, c2));
  r1 = 0, c1 = 256, r2 = 1, c2 = 300;
  EXPECT_FALSE(ClipToBiffLimits(r1, c1, r2, c2));
}

}  // namespace
}  // namespace rz
