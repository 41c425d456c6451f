#include "platform/dbdatetime.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace rz {

namespace {

constexpr int64_t kMsPerDay = 86400000;
// Days from 0000-03-01 of the proleptic Gregorian calendar to 1899-12-30.
constexpr int64_t kEpochShift = 693899;

// Day number (0 = 1899-12-30) from a civil date; a standard era computation.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - kEpochShift;
}

void CivilFromDays(int64_t days, TDbDateTimeParts& out) {
  const int64_t z = days + kEpochShift;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  out.Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  out.Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  out.Year = static_cast<int>(yoe + era * 400 + (out.Month <= 2));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

TDbDateTimeParts SplitDbDateTime(double value) {
  TDbDateTimeParts out;
  if (!std::isfinite(value) || std::fabs(value) > 3e6) return out;
  int64_t days = static_cast<int64_t>(std::trunc(value));
  int64_t ms = std::llround(std::fabs(value - static_cast<double>(days)) * kMsPerDay);
  if (ms >= kMsPerDay) {  // rounded up into the next day
    ms -= kMsPerDay;
    days += value < 0 ? -1 : 1;
  }
  CivilFromDays(days, out);
  out.Hour = static_cast<int>(ms / 3600000);
  out.Minute = static_cast<int>(ms / 60000 % 60);
  out.Second = static_cast<int>(ms / 1000 % 60);
  out.MilliSecond = static_cast<int>(ms % 1000);
  return out;
}

std::optional<double> JoinDbDateTime(const TDbDateTimeParts& p) {
  if (p.Year < 1 || p.Year > 9999 || p.Month < 1 || p.Month > 12 || p.Day < 1 ||
      p.Day > DaysInMonth(p.Year, p.Month) || p.Hour < 0 || p.Hour > 23 || p.Minute < 0 ||
      p.Minute > 59 || p.Second < 0 || p.Second > 59 || p.MilliSecond < 0 ||
      p.MilliSecond > 999)
    return std::nullopt;
  const double days = static_cast<double>(DaysFromCivil(p.Year, p.Month, p.Day));
  const double time =
      ((p.Hour * 60.0 + p.Minute) * 60.0 + p.Second + p.MilliSecond / 1000.0) / 86400.0;
  return days < 0 ? days - time : days + time;
}

WideString DbDateTimeToIso(double value) {
  const TDbDateTimeParts p = SplitDbDateTime(value);
  char buf[40];
  if (p.MilliSecond)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.Year, p.Month, p.Day,
                  p.Hour, p.Minute, p.Second, p.MilliSecond);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day,
                  p.Hour, p.Minute, p.Second);
  return Utf8ToWide(buf);
}

std::optional<double> DbDateTimeFromIso(std::u16string_view text) {
  size_t pos = 0;
  auto number = [&](size_t digits, int& out) {
    if (pos + digits > text.size()) return false;
    int v = 0;
    for (size_t i = 0; i < digits; ++i) {
      const char16_t c = text[pos + i];
      if (c < u'0' || c > u'9') return false;
      v = v * 10 + (c - u'0');
    }
    out = v;
    pos += digits;
    return true;
  };
  auto literal = [&](char16_t c) { return pos < text.size() && text[pos] == c ? ++pos, true : false; };
  TDbDateTimeParts p;
  if (!number(4, p.Year) || !literal(u'-') || !number(2, p.Month) || !literal(u'-') ||
      !number(2, p.Day))
    return std::nullopt;
  if (pos < text.size()) {
    if (!literal(u' ') && !literal(u'T')) return std::nullopt;
    if (!number(2, p.Hour) || !literal(u':') || !number(2, p.Minute)) return std::nullopt;
    if (literal(u':') && !number(2, p.Second)) return std::nullopt;
    if (literal(u'.')) {
      int fraction = 0;
      size_t digits = 0;
      while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
        if (digits < 3) fraction = fraction * 10 + (text[pos] - u'0');
        ++digits, ++pos;
      }
      if (!digits) return std::nullopt;
      for (size_t d = digits; d < 3; ++d) fraction *= 10;
      p.MilliSecond = fraction;
    }
    if (pos != text.size()) return std::nullopt;
  }
  return JoinDbDateTime(p);
}

}  // namespace rz
