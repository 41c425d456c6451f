/*
 * Checks conversion between calendar parts, text and a date serial, a floating-point number that
 * counts days from 1899-12-30 and carries the time of day as its fraction. Encoding and decoding
 * are held against known serials and the limits of the range. Formatting and parsing then run
 * under two groups of settings that differ in date order, separators and clock, since the same
 * text can mean different days.
 */
#include "platform/datetime.h"

#include <gtest/gtest.h>

#include <cmath>

namespace rz {
namespace {

TEST(DateTime, EncodesKnownSerials) {
  // 1900 has no 29 February: 1 January is 2, 1 February is 33, and 28 days later 1 March is 61.
  struct Case { int y, m, d; double serial; };
  const Case cases[] = {
      {1899, 12, 30, 0}, {1899, 12, 31, 1}, {1900, 1, 1, 2}, {1900, 3, 1, 61},
      {1899, 12, 29, -1}, {2000, 2, 29, 36585}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
    int y, m, d;
    DecodeDate(c.serial, y, m, d);
    // Packs the three parts into one number, such as 20000229, so that a single comparison covers
    // them.
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
  }
}

TEST(DateTime, RejectsInvalidParts) {
  TDateTime t = 0;
  struct Case { int y, m, d; };
  // 1900 is divisible by 100 but not by 400 and so is no leap year, while 2000 is one and its 29
  // February is accepted below.
  for (const Case& c : {Case{2001, 2, 29}, Case{1900, 2, 29}, Case{2000, 13, 1}, Case{2000, 0, 1},
                        Case{2000, 4, 31}, Case{0, 1, 1}, Case{10000, 1, 1}, Case{2000, 1, 0}}) {
    EXPECT_FALSE(TryEncodeDate(c.y, c.m, c.d, t)) << c.y << "-" << c.m << "-" << c.d;
  }
  EXPECT_TRUE(TryEncodeDate(2000, 2, 29, t));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, t));
  EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, t));
  EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, t));
  EXPECT_FALSE(TryEncodeTime(-1, 0, 0, 0, t));
  EXPECT_THROW(EncodeDate(2001, 2, 29), EConvertError);
  EXPECT_THROW(EncodeTime(25, 0, 0, 0), EConvertError);
}

TEST(DateTime, TimeFractionAndNegativeDates) {
  EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  // Before day zero the time still runs forward from midnight, but its fraction is subtracted: day
  // -1 at 6:00 is -1 - 0.25. Adding it would give -0.75.
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
  const TDateTimeParts p = DecodeDateTime(-1.25);
  EXPECT_EQ(p.Day, 29);
  EXPECT_EQ(p.Hour, 6);
  // The last millisecond of a day: rounding the stored fraction must not carry it into the next
  // one.
  const TDateTimeParts q = DecodeDateTime(EncodeDateTime(2024, 3, 15, 23, 59, 59, 999));
  EXPECT_EQ(q.Year, 2024);
  EXPECT_EQ(q.Hour, 23);
  EXPECT_EQ(q.Min, 59);
  EXPECT_EQ(q.Sec, 59);
  EXPECT_EQ(q.MSec, 999);
  EXPECT_EQ(q.DayOfWeek, 6);  // a Friday
  EXPECT_EQ(DayOfWeek(0), 7);  // 1899-12-30 was a Saturday
  // Just below midnight rounds to the next day.
  EXPECT_EQ(DecodeDateTime(1 - 1e-10).Day, 31);
}

TEST(DateTime, DecodeRejectsNonFiniteAndOutOfRange) {
  TDateTimeParts p;
  EXPECT_FALSE(TryDecodeDateTime(NAN, p));
  EXPECT_FALSE(TryDecodeDateTime(INFINITY, p));
  // One day beyond each end of the range, whose last day is 2958465 (9999-12-31) and first day
  // -693593 (0001-01-01).
  EXPECT_FALSE(TryDecodeDateTime(2958466, p));
  EXPECT_FALSE(TryDecodeDateTime(-693594, p));
  EXPECT_THROW(DecodeDateTime(1e300), EConvertError);
}

TEST(DateTime, DateOfAndTimeOf) {
  const TDateTime t = EncodeDateTime(2020, 5, 6, 7, 8, 9, 0);
  EXPECT_DOUBLE_EQ(DateOf(t), EncodeDate(2020, 5, 6));
  EXPECT_NEAR(TimeOf(t), EncodeTime(7, 8, 9, 0), 1e-12);
  EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
  EXPECT_EQ(Date(), std::floor(Date()));
}

// Day-first dates with dots, against the month-first invariant settings. The time format has no
// AM/PM mark, so hours run from 0 to 23.
TFormatSettings Russian() {
  TFormatSettings s = TFormatSettings::Invariant();
  s.DateSeparator = u'.';
  s.ShortDateFormat = u"dd.mm.yyyy";
  s.LongTimeFormat = u"h:mm:ss";
  s.DecimalSeparator = u',';
  return s;
}

TEST(FormatDateTime, Specifiers) {
  const auto en = TFormatSettings::Invariant();
  // One-digit month, day, minute and second show whether a specifier pads with zeros, and an
  // afternoon hour shows which clock it uses.
  const TDateTime t = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
  struct Case { std::u16string_view format; std::u16string_view text; };
  const Case cases[] = {
      {u"yyyy-mm-dd", u"2024-03-05"},
      {u"d/m/yy", u"5/3/24"},
      {u"ddd dddd", u"Tue Tuesday"},
      {u"mmm mmmm", u"Mar March"},
      {u"hh:nn:ss.zzz", u"14:07:09.045"},
      {u"h:mm", u"14:07"},           // minutes right after an hour
      {u"h:mm am/pm", u"2:07 pm"},
      {u"h AMPM", u"2 PM"},
      {u"'at' h", u"at 14"},
      {u"\"y\"yyyy", u"y2024"},
      {u"c", u"3/5/2024 2:07:09 PM"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(WideString(c.format), t, en), c.text) << WideToUtf8(c.format);
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5), en), u"3/5/2024");  // no time at midnight
  EXPECT_EQ(DateTimeToStr(t, Russian()), u"05.03.2024 14:07:09");
  // Hour 0 is written as 12 on the 12-hour clock.
  EXPECT_EQ(FormatDateTime(u"h:mm AMPM", EncodeTime(0, 30, 0, 0), en), u"12:30 AM");
}

TEST(StrToDateTime, ParsesInTheSettingsOrder) {
  const auto ru = Russian();
  const auto en = TFormatSettings::Invariant();
  TDateTime t = 0;
  // The same day is written day first here and month first below; only the settings tell which
  // number is the month.
  ASSERT_TRUE(TryStrToDate(u"05.03.2024", t, ru));
  EXPECT_EQ(t, EncodeDate(2024, 3, 5));
  ASSERT_TRUE(TryStrToDate(u"3/5/2024", t, en));
  EXPECT_EQ(t, EncodeDate(2024, 3, 5));
  ASSERT_TRUE(TryStrToDateTime(u" 05.03.2024 14:07:09 ", t, ru));
  EXPECT_NEAR(t, EncodeDateTime(2024, 3, 5, 14, 7, 9, 0), 1e-9);
  // The PM mark adds 12 hours, so 2:07 becomes 14:07.
  ASSERT_TRUE(TryStrToDateTime(u"3/5/2024 2:07 PM", t, en));
  EXPECT_NEAR(t, EncodeDateTime(2024, 3, 5, 14, 7, 0, 0), 1e-9);
  ASSERT_TRUE(TryStrToTime(u"12:30 AM", t, en));
  EXPECT_NEAR(t, EncodeTime(0, 30, 0, 0), 1e-12);
  ASSERT_TRUE(TryStrToDateTime(u"10:15", t, en));  // a time alone
  EXPECT_NEAR(t, EncodeTime(10, 15, 0, 0), 1e-12);
  ASSERT_TRUE(TryStrToDate(u"1.2.99", t, ru));      // two-digit year near today
  int y, m, d;
  DecodeDate(t, y, m, d);
  // The century depends on the day the test runs, so both are accepted.
  EXPECT_TRUE(y == 1999 || y == 2099);
  ASSERT_TRUE(TryStrToDate(u"1.2", t, ru));        // year missing: this year
  DecodeDate(t, y, m, d);
  // 201 stands for month 2, day 1; the year is not compared because it follows the clock.
  EXPECT_EQ(m * 100 + d, 201);
}

TEST(StrToDateTime, RejectsMalformedText) {
  const auto ru = Russian();
  TDateTime t = 0;
  // Besides impossible dates and hours, the list has a wrong separator, leftovers after a complete
  // date, and 13 with PM, which the 12-hour clock does not have.
  for (std::u16string_view text : {u"", u"31.02.2024", u"05.03.2024 25:00", u"05-03-2024", u"abc",
                                   u"05.03.2024 x", u"13:00 PM", u"05.03.2024.1"}) {
    EXPECT_FALSE(TryStrToDateTime(WideString(text), t, ru)) << WideToUtf8(text);
  }
  EXPECT_THROW(StrToDateTime(u"x", ru), EConvertError);
}

}  // namespace
}  // namespace rz
