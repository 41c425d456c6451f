// TDateTime: days since 1899-12-30 as a double, the time of day as the
// fraction. Before that day the integer part is negative and the fraction's
// absolute value is still the time (-1.25 is 1899-12-29 06:00).
#pragma once

#include <cstdint>

#include "platform/formatsettings.h"
#include "platform/sysutils.h"

namespace rz {

using TDateTime = double;

constexpr double HoursPerDay = 24;
constexpr int64_t MSecsPerDay = 86400000;
constexpr int MinYear = 1;
constexpr int MaxYear = 9999;

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);  // 0 for a month outside 1..12

// Encoding fails (Try... false, else EConvertError) for a year outside
// 1..9999, a month or day outside the calendar, or a time outside 0:00:00.000
// to 23:59:59.999.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
// Date and time together, with the sign rule of negative dates.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec, TDateTime& result);

struct TDateTimeParts {
  int Year = 0, Month = 0, Day = 0;
  int Hour = 0, Min = 0, Sec = 0, MSec = 0;
  int DayOfWeek = 0;  // 1 Sunday .. 7 Saturday
};

// Decoding rounds to the millisecond and fails for NaN, infinities and values
// whose date lies outside years 1..9999.
bool TryDecodeDateTime(TDateTime value, TDateTimeParts& parts);
TDateTimeParts DecodeDateTime(TDateTime value);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
int DayOfWeek(TDateTime value);

TDateTime DateOf(TDateTime value);  // midnight of the value's day
TDateTime TimeOf(TDateTime value);  // the time of day alone
TDateTime Now();
TDateTime Date();

// Formats with the d/m/y/h/n/s notation of TFormatSettings: c (short date and
// long time, the time left out at midnight), d dd ddd dddd ddddd dddddd, m mm
// mmm mmmm (minutes right after an hour), yy yyyy, h hh, n nn, s ss, z zzz,
// t tt, am/pm a/p ampm, / :, and quoted literals.
WideString FormatDateTime(const WideString& format, TDateTime value, const TFormatSettings& settings = FormatSettings());
WideString DateTimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());
WideString DateToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());
WideString TimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());

// Parses a date in the order of the short date format (day, month and year
// separated by the date separator; a missing year is this year, a two-digit
// year falls within 50 years of today), a time (h:n[:s[.z]] with an optional
// AM/PM), or a date followed by a time. Blanks around the parts are skipped.
bool TryStrToDate(const WideString& text, TDateTime& result, const TFormatSettings& settings = FormatSettings());
bool TryStrToTime(const WideString& text, TDateTime& result, const TFormatSettings& settings = FormatSettings());
bool TryStrToDateTime(const WideString& text, TDateTime& result, const TFormatSettings& settings = FormatSettings());
TDateTime StrToDateTime(const WideString& text, const TFormatSettings& settings = FormatSettings());

}  // namespace rz
