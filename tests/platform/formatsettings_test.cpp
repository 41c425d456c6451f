/*
 * Checks how a locale name is turned into separators, date and time patterns and day and month
 * names, and how DateTimeToStr applies them. The last test replaces the process-wide settings and
 * puts them back.
 */
#include "platform/formatsettings.h"

#include <gtest/gtest.h>

#include "platform/datetime.h"

namespace rz {
namespace {

TEST(FormatSettings, CLocaleGivesUsEnglish) {
  for (const char* name : {"C", "POSIX", "C.UTF-8", ""}) {
    const TFormatSettings s = TFormatSettings::FromLocale(name);
    EXPECT_EQ(s.DecimalSeparator, u'.') << name;
    EXPECT_EQ(s.ListSeparator, u',') << name;
    // The capital M is part of the expected text; en_US below gives m/d/yyyy instead.
    EXPECT_EQ(s.ShortDateFormat, u"M/d/yyyy") << name;
    EXPECT_EQ(s.LongMonthNames[0], u"January") << name;
    EXPECT_EQ(s.ShortDayNames[0], u"Sun") << name;
  }
}

TEST(FormatSettings, RussianLocaleFromIcu) {
  const TFormatSettings s = TFormatSettings::FromLocale("ru_RU.UTF-8");
  EXPECT_EQ(s.DecimalSeparator, u',');
  EXPECT_EQ(s.ListSeparator, u';');
  EXPECT_EQ(s.DateSeparator, u'.');
  EXPECT_EQ(s.TimeSeparator, u':');
  // The / stands for DateSeparator, so with a dot this pattern prints 05.03.2024. Minutes are nn
  // in the time pattern, since mm is the month.
  EXPECT_EQ(s.ShortDateFormat, u"dd/mm/yyyy");
  EXPECT_EQ(s.LongTimeFormat, u"hh:nn:ss");
  EXPECT_EQ(s.LongDayNames[1], u"понедельник");
  const TDateTime t = EncodeDateTime(2024, 3, 5, 9, 7, 0, 0);
  EXPECT_EQ(DateTimeToStr(t, s), u"05.03.2024 09:07:00");
}

TEST(FormatSettings, GermanAndUsPatterns) {
  const TFormatSettings de = TFormatSettings::FromLocale("de_DE");
  EXPECT_EQ(de.DecimalSeparator, u',');
  EXPECT_EQ(de.DateSeparator, u'.');
  const TFormatSettings us = TFormatSettings::FromLocale("en_US.UTF-8");
  EXPECT_EQ(us.ShortDateFormat, u"m/d/yyyy");
  EXPECT_EQ(us.LongTimeFormat, u"h:nn:ss AMPM");
  // With AMPM the hour runs on a twelve-hour clock: 14 prints as 2 without a leading zero, while
  // nn and ss pad to 07 and 09.
  EXPECT_EQ(DateTimeToStr(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0), us), u"3/5/2024 2:07:09 PM");
}

TEST(FormatSettings, ProcessSettingsAreSettable) {
  const TFormatSettings saved = FormatSettings();
  TFormatSettings s = saved;
  s.DecimalSeparator = u'#';
  SetFormatSettings(s);
  EXPECT_EQ(FormatSettings().DecimalSeparator, u'#');
  // Later tests in the same process read these settings too, so the saved ones must go back.
  SetFormatSettings(saved);
  EXPECT_EQ(FormatSettings().DecimalSeparator, saved.DecimalSeparator);
}

}  // namespace
}  // namespace rz
