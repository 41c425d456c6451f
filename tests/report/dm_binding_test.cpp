/*
 * Checks how Tdm turns parameter texts and numeric type codes into database values. Date texts are
 * tested directly through GetDateTimeFromVykString, and typed values through ParamValueByType,
 * with tables of inputs and expected results. Numbers depend on the process-wide decimal
 * separator, so the fixture saves the format settings before each of its tests and puts them back
 * afterwards. Text that can't be read gives a default value, whereas an unknown type code gives no
 * value at all.
 */
#include <gtest/gtest.h>

#include "report/dm_unit.h"

namespace rz {
namespace {

TDateTime Stamp(int y, int m, int d, int h = 0, int n = 0, int s = 0) {
  return EncodeDateTime(y, m, d, h, n, s, 0);
}

TEST(VykDateTime, ReadsFixedPositions) {
  struct Case {
    const char16_t* text;
    int16_t type;
    TDateTime expected;
  };
  // The fallback date. A time without a date also lands on this day, so an unreadable text and
  // midnight give the same value.
  const TDateTime none = Stamp(1900, 1, 1);
  // A piece that is missing or not numeric takes its default: "05" gives day 5 of January 1900.
  // Pieces that are numbers but form no real date or time, such as month 13 or hour 25, discard
  // the whole value.
  const Case cases[] = {
      {u"31.12.2017 23:59:58", 2, Stamp(2017, 12, 31, 23, 59, 58)},
      {u"31.12.2017", 2, Stamp(2017, 12, 31)},
      {u"31.12.2017", 3, Stamp(2017, 12, 31)},
      {u"31.12.2017 08:15:00", 3, Stamp(2017, 12, 31, 8, 15)},  // a date type keeps the time
      {u"07:30:00", 4, Stamp(1900, 1, 1, 7, 30)},
      {u"07:30", 4, Stamp(1900, 1, 1, 7, 30)},
      {u"9:05:00", 4, none},  // a one-digit hour misses the positions
      {u"32.13.2017", 2, none},
      {u"29.02.2017", 3, none},
      {u"29.02.2016", 3, Stamp(2016, 2, 29)},
      {u"31.12.2017 25:00:00", 2, none},
      {u"", 2, none},
      {u"xx.05.2017", 3, Stamp(2017, 5, 1)},  // a piece that is no number takes its default
      {u"05", 3, Stamp(1900, 1, 5)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Tdm::GetDateTimeFromVykString(c.text, c.type), c.expected)
        << WideToUtf8(c.text) << " type " << c.type;
}

class ParamBinding : public ::testing::Test {
 protected:
  void SetUp() override { FSaved = FormatSettings(); }
  void TearDown() override { SetFormatSettings(FSaved); }
  static void UseDecimalSeparator(char16_t separator) {
    TFormatSettings settings = FormatSettings();
    settings.DecimalSeparator = separator;
    SetFormatSettings(settings);
  }
  TFormatSettings FSaved;
};

// expected carries the database type as well as the value, so a right number under the wrong type
// fails.
struct BindCase {
  const char16_t* text;
  int type;
  TDbValue expected;
};

void ExpectBindings(const std::vector<BindCase>& cases) {
  for (const auto& c : cases) {
    const auto value = Tdm::ParamValueByType(c.text, c.type);
    // ASSERT because the lines below dereference value. It leaves only this helper, so the
    // remaining cases are skipped while the calling test goes on.
    ASSERT_TRUE(value) << WideToUtf8(c.text);
    EXPECT_EQ(value->Type, c.expected.Type) << WideToUtf8(c.text) << " type " << c.type;
    EXPECT_EQ(value->Int, c.expected.Int) << WideToUtf8(c.text) << " type " << c.type;
    EXPECT_EQ(value->Real, c.expected.Real) << WideToUtf8(c.text) << " type " << c.type;
    EXPECT_EQ(value->Text, c.expected.Text) << WideToUtf8(c.text) << " type " << c.type;
  }
}

TEST_F(ParamBinding, BindsEachTypeWithTheSystemDecimalComma) {
  UseDecimalSeparator(u',');
  // Currency is held in ten-thousandths: "1234,5" gives 12345000, and "1,23456" is 12345.6 units,
  // rounded to 12346. 2147483648 is one above the largest 32-bit integer and becomes 0.
  // 9007199254740993 is 2^53 + 1, which a double can't hold, so type 8 must not pass through one.
  ExpectBindings({
      {u"\u0442\u0435\u043a\u0441\u0442 1,5", 0, TDbValue::OfText(u"\u0442\u0435\u043a\u0441\u0442 1,5")},
      {u"", 0, TDbValue::OfText(u"")},
      {u"42", 1, TDbValue::OfInt32(42)},
      {u"-7", 1, TDbValue::OfInt32(-7)},
      {u"4,5", 1, TDbValue::OfInt32(0)},
      {u"abc", 1, TDbValue::OfInt32(0)},
      {u"2147483648", 1, TDbValue::OfInt32(0)},
      {u"31.12.2017 23:59:58", 2, TDbValue::OfDateTime(Stamp(2017, 12, 31, 23, 59, 58))},
      {u"31.12.2017", 3, TDbValue::OfDateTime(Stamp(2017, 12, 31))},
      {u"07:30:00", 4, TDbValue::OfDateTime(Stamp(1900, 1, 1, 7, 30))},
      {u"1234,5", 5, TDbValue::OfCurrency(12345000)},
      {u"-0,0001", 5, TDbValue::OfCurrency(-1)},
      {u"1,23456", 5, TDbValue::OfCurrency(12346)},
      {u"1234.5", 5, TDbValue::OfCurrency(0)},
      {u"abc", 5, TDbValue::OfCurrency(0)},
      {u"2,5", 6, TDbValue::OfDouble(2.5)},
      {u"1E3", 6, TDbValue::OfDouble(1000)},
      {u"2.5", 6, TDbValue::OfDouble(0)},
      {u"TRUE", 7, TDbValue::OfBoolean(true)},
      {u"false", 7, TDbValue::OfBoolean(false)},
      {u"0", 7, TDbValue::OfBoolean(false)},
      {u"-2", 7, TDbValue::OfBoolean(true)},
      {u"0,5", 7, TDbValue::OfBoolean(true)},
      {u"yes", 7, TDbValue::OfBoolean(false)},
      {u"", 7, TDbValue::OfBoolean(false)},
      {u"9007199254740993", 8, TDbValue::OfInt64(INT64_C(9007199254740993))},
      {u"1,5E15", 8, TDbValue::OfInt64(0)},
      {u"x", 8, TDbValue::OfInt64(0)},
  });
}

TEST_F(ParamBinding, DecimalPointSettingReadsPointsOnly) {
  UseDecimalSeparator(u'.');
  // The same texts change places: the one with a comma now reads as 0.
  ExpectBindings({
      {u"1234,5", 5, TDbValue::OfCurrency(0)},
      {u"1234.5", 5, TDbValue::OfCurrency(12345000)},
      {u"2,5", 6, TDbValue::OfDouble(0)},
      {u"2.5", 6, TDbValue::OfDouble(2.5)},
  });
}

TEST_F(ParamBinding, UnknownTypesBindNothing) {
  // Codes 0 to 8 are the known ones, so -1 and 9 lie just outside the range.
  for (const int type : {-1, 9, 100}) EXPECT_FALSE(Tdm::ParamValueByType(u"1", type)) << type;
}

}  // namespace
}  // namespace rz
