/*
 * Pins down how doubles and currency values are written as text and how text is read back. Output
 * keeps at most 15 significant digits, so a round trip is close but not always exact. The decimal
 * separator comes from the settings or the character passed in, and parsing accepts that one
 * alone.
 */
#include "platform/floattext.h"

#include <gtest/gtest.h>

#include <cmath>

namespace rz {
namespace {

TEST(FloatToStr, GeneralFormWithFifteenDigits) {
  struct Case { double value; std::u16string_view text; };
  // Plain notation holds up to 15 digits before the point: 123456789012345 stays as it is, while
  // 1e15 would need 16 and becomes 1E15. On the small side 0.00001 is still plain and 0.000001
  // turns into 1E-6. Cutting at 15 digits also hides binary noise, so 0.1 + 0.2 reads 0.3, and
  // negative zero loses its sign.
  const Case cases[] = {
      {0, u"0"},
      {-0.0, u"0"},
      {1, u"1"},
      {-2.5, u"-2.5"},
      {0.1, u"0.1"},
      {1.0 / 3, u"0.333333333333333"},
      {2.0 / 3, u"0.666666666666667"},
      {123456789012345, u"123456789012345"},
      {1234567890123456, u"1.23456789012346E15"},
      {1e15, u"1E15"},
      {1.5e20, u"1.5E20"},
      {0.0001, u"0.0001"},
      {0.00001, u"0.00001"},
      {0.000001, u"1E-6"},
      {-1.25e-7, u"-1.25E-7"},
      {0.1 + 0.2, u"0.3"},
      {99999999999999.99, u"100000000000000"},  // 16 digits round up
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FloatToStr(c.value, TFormatSettings::Invariant()), c.text) << c.value;
  }
  // Rounding to 15 digits can carry into a new digit.
  EXPECT_EQ(FloatToStr(999999999999999.9, TFormatSettings::Invariant()), u"1E15");
}

TEST(FloatToStr, UsesTheSettingsSeparator) {
  TFormatSettings s = TFormatSettings::Invariant();
  s.DecimalSeparator = u',';
  EXPECT_EQ(FloatToStr(-1.5, s), u"-1,5");
  EXPECT_EQ(FloatToStr(1.5e-9, s), u"1,5E-9");
  EXPECT_EQ(FloatToStrWithSep(2.25, u'.'), u"2.25");
  EXPECT_EQ(FloatToStr(NAN, s), u"NAN");
  EXPECT_EQ(FloatToStr(-INFINITY, s), u"-INF");
}

TEST(CurrToStr, UpToFourDecimals) {
  const auto s = TFormatSettings::Invariant();
  // The argument counts ten-thousandths, so 15000 is 1.5, and trailing zeros are dropped.
  EXPECT_EQ(CurrToStr(15000, s), u"1.5");
  EXPECT_EQ(CurrToStr(-1, s), u"-0.0001");
  EXPECT_EQ(CurrToStr(0, s), u"0");
  // INT64_MIN has no positive counterpart in int64_t, so negating it before printing the digits
  // would overflow.
  EXPECT_EQ(CurrToStr(INT64_MIN, s), u"-922337203685477.5808");
}

TEST(StrToFloat, ParsesBySettings) {
  TFormatSettings comma = TFormatSettings::Invariant();
  comma.DecimalSeparator = u',';
  struct Case { std::u16string_view text; char16_t sep; bool ok; double value; };
  // Outer blanks are skipped, and digits may be missing on one side of the separator but not on
  // both. Group separators, a bare exponent and trailing text are refused. Too large a number
  // fails, whereas too small a one succeeds as zero.
  const Case cases[] = {
      {u"1.5", u'.', true, 1.5},
      {u"  -1.5  ", u'.', true, -1.5},
      {u"+.5", u'.', true, 0.5},
      {u"5.", u'.', true, 5},
      {u"1e3", u'.', true, 1000},
      {u"1E-3", u'.', true, 0.001},
      {u"2.5e+2", u'.', true, 250},
      {u"1,5", u',', true, 1.5},
      {u"1.5", u',', false, 0},  // the other separator is not accepted
      {u"1,000.5", u'.', false, 0},
      {u"", u'.', false, 0},
      {u".", u'.', false, 0},
      {u"e5", u'.', false, 0},
      {u"1e", u'.', false, 0},
      {u"1.2.3", u'.', false, 0},
      {u"INF", u'.', false, 0},
      {u"NAN", u'.', false, 0},
      {u"1e999", u'.', false, 0},  // beyond the double range
      {u"1e-999", u'.', true, 0},  // underflow reads as zero
      {u"12abc", u'.', false, 0},
  };
  for (const auto& c : cases) {
    // No case expects -42, so a parse that reports success without storing a value is caught.
    double v = -42;
    EXPECT_EQ(TryStrToFloatWithSep(c.text, v, c.sep), c.ok) << WideToUtf8(c.text);
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << WideToUtf8(c.text);
    }
  }
  EXPECT_DOUBLE_EQ(StrToFloat(u"2,25", comma), 2.25);
  EXPECT_THROW(StrToFloat(u"x", comma), EConvertError);
  EXPECT_EQ(StrToFloatDef(u"x", 7, comma), 7);
}

TEST(StrToFloat, RoundTripsFloatToStr) {
  const auto s = TFormatSettings::Invariant();
  for (double v : {0.1, 1e-6, 123.456, -9.87654321e200, 1e15, 42.0}) {
    double back = 0;
    ASSERT_TRUE(TryStrToFloat(FloatToStr(v, s), back, s));
    // Rounding to 15 digits can shift a value by up to 5e-15 of its size, which the relative
    // tolerance of 1e-14 covers.
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-14);
  }
}

}  // namespace
}  // namespace rz
