/*
 * Converts between calendar parts and a serial number whose whole part counts days and whose
 * fraction is the time, and turns such values into text and back. Encoding goes through
 * TryEncodeDate and TryEncodeTime, decoding through TryDecodeDateTime, and these hold the range
 * checks for the rest. Below zero the fraction still runs forward from midnight, so -1.25 is 06:00
 * on day -1; code that joins or splits the two parts must keep to that. For output,
 * DateTimeFormatter walks a format over decoded parts. For input, DateTimeScanner reads a date and
 * a time separately, and CombineDateAndTime joins them.
 */
#include "platform/datetime.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace rz {

namespace {

// Serial day 0 is 1899-12-30, while the two civil helpers count from 1970-01-01; this is the
// distance between them.
constexpr int64_t kUnixEpochSerial = 25569;  // 1970-01-01
constexpr int64_t kMinSerial = -693593;      // 0001-01-01
constexpr int64_t kMaxSerial = 2958465;      // 9999-12-31

// Counts years from March, so that the leap day comes last and month lengths follow one formula.
// 1970-01-01 becomes year 1969, era 4, year 369 of the era, day 306: 4 * 146097 + 135080 - 719468
// = 0.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to get the floor.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // (153 * k + 2) / 5 is the number of days before the k-th month after March: 31 for April (k =
  // 1), 61 for May (k = 2).
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, with the same March-based year and 400-year eras of 146097 days.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The corrections take out the leap days before dividing. On the last day of an era, 146096,
  // they give 145999 / 365 = 399; a plain division would give 400, a year too many.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the March-based year before, so they get one year back.
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// The time moves away from zero on both sides: day -1 at 06:00 is -1.25, whereas a plain sum would
// give -0.75, which decodes as 18:00 on day 0.
TDateTime CombineDateAndTime(TDateTime date, TDateTime time) { return date >= 0 ? date + time : date - time; }

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInAMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // With 0 days no day number fits, so TryEncodeDate refuses a bad month without a test of its
  // own.
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYear(year));
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (year < MinYear || year > MaxYear || day < 1 || day > DaysInAMonth(year, month)) return false;
  result = static_cast<double>(DaysFromCivil(year, month, day) + kUnixEpochSerial);
  return true;
}

// Gives a fraction from 0 up to just below 1, such as 0.25 for 06:00. Hour 24 and second 60 are
// refused.
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result) {
  if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999) return false;
  result = static_cast<double>(((hour * 60 + min) * 60 + sec) * 1000 + msec) / MSecsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime result;
  if (!TryEncodeDate(year, month, day, result)) throw EConvertError("Invalid argument to date encode");
  return result;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  TDateTime result;
  if (!TryEncodeTime(hour, min, sec, msec, result)) throw EConvertError("Invalid argument to time encode");
  return result;
}

// Both parts go to locals first, so result is untouched on failure.
bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec, TDateTime& result) {
  TDateTime date;
  TDateTime time;
  if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, min, sec, msec, time)) return false;
  result = CombineDateAndTime(date, time);
  return true;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec) {
  TDateTime result;
  if (!TryEncodeDateTime(year, month, day, hour, min, sec, msec, result)) {
    throw EConvertError("Invalid argument to date encode");
  }
  return result;
}

bool TryDecodeDateTime(TDateTime value, TDateTimeParts& parts) {
  // The range is tested before scaling, so that llround gets a finite number that fits. The day of
  // slack at the low end is needed: -693593.5 is noon on the first valid day.
  if (!std::isfinite(value) || value < kMinSerial - 1 || value > kMaxSerial + 1) return false;
  // Rounding the whole value at once lets a time just short of midnight carry into the next day,
  // instead of giving 24:00.
  const int64_t totalMs = std::llround(value * MSecsPerDay);
  const int64_t days = totalMs / MSecsPerDay;  // toward zero: the fraction is the time either way
  int64_t ms = totalMs % MSecsPerDay;
  // For -1.25 the remainder is minus a quarter day; its size is the time, 06:00.
  if (ms < 0) ms = -ms;
  // Tested again on whole days, since the slack above and the rounding can both end one day
  // outside.
  if (days < kMinSerial || days > kMaxSerial) return false;
  CivilFromDays(days - kUnixEpochSerial, parts.Year, parts.Month, parts.Day);
  parts.MSec = static_cast<int>(ms % 1000);
  parts.Sec = static_cast<int>(ms / 1000 % 60);
  parts.Min = static_cast<int>(ms / 60000 % 60);
  parts.Hour = static_cast<int>(ms / 3600000);
  // 1899-12-30 was a Saturday.
  parts.DayOfWeek = static_cast<int>(((days + 6) % 7 + 7) % 7) + 1;
  return true;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  TDateTimeParts parts;
  if (!TryDecodeDateTime(value, parts)) throw EConvertError("Invalid date/time value");
  return parts;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  const TDateTimeParts p = DecodeDateTime(value);
  year = p.Year, month = p.Month, day = p.Day;
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec) {
  const TDateTimeParts p = DecodeDateTime(value);
  hour = p.Hour, min = p.Min, sec = p.Sec, msec = p.MSec;
}

// From 1 for Sunday to 7 for Saturday; serial 0 gives (0 + 6) % 7 + 1 = 7.
int DayOfWeek(TDateTime value) { return DecodeDateTime(value).DayOfWeek; }

// Goes through the parts rather than cutting off the fraction, so it agrees with DecodeDate when
// the time rounds up to midnight.
TDateTime DateOf(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  return EncodeDate(p.Year, p.Month, p.Day);
}

// The result is never negative, even for a value below zero: -1.25 gives 0.25.
TDateTime TimeOf(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  return EncodeTime(p.Hour, p.Min, p.Sec, p.MSec);
}

TDateTime Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // The milliseconds can come from the epoch count because the local offset is in whole seconds.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                        local.tm_sec, static_cast<int>(ms));
}

TDateTime Date() { return DateOf(Now()); }

}  // namespace rz

namespace rz {

namespace {

// Folds ASCII letters only; other characters compare as they are.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool StartsWithNoCase(const WideString& s, size_t pos, std::u16string_view word) {
  if (pos + word.size() > s.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (Upper(s[pos + i]) != Upper(word[i])) return false;
  }
  return true;
}

// minDigits pads but never cuts: 7 with 2 gives "07", 123 with 2 gives "123".
void AppendNumber(WideString& out, int value, int minDigits) {
  const WideString digits = Utf8ToWide(std::to_string(value));
  if (static_cast<int>(digits.size()) < minDigits) out.append(static_cast<size_t>(minDigits) - digits.size(), u'0');
  out += digits;
}

// Walks a format in runs of one letter and appends to Out, which nested formats share. The
// settings are held by reference and must outlive the formatter.
class DateTimeFormatter {
 public:
  DateTimeFormatter(const TDateTimeParts& parts, const TFormatSettings& settings) : P(parts), S(settings) {}

  void Format(const WideString& f, int depth) {
    // A format in the settings may itself contain "c", "t" or "ddddd" and so lead back to itself.
    // Below the second nested level nothing more is written, which ends such a loop.
    if (depth > 2) return;
    // Tells the two meanings of "m" apart: after an hour it is minutes, elsewhere the month, so
    // "hh:mm" at 9:05 gives 09:05. Quoted text and am/pm markers leave it as it is.
    bool lastWasHour = false;
    for (size_t i = 0; i < f.size();) {
      const char16_t c = Upper(f[i]);
      size_t run = 1;
      while (i + run < f.size() && Upper(f[i + run]) == c) ++run;
      if (c == u'"' || c == u'\'') {
        i = CopyQuoted(f, i);
        continue;
      }
      if (c == u'A') {
        i += AmPm(f, i);
        continue;
      }
      bool isHour = false;
      switch (c) {
        case u'C':
          Format(S.ShortDateFormat, depth + 1);
          // At exactly midnight only the date is written.
          if (P.Hour || P.Min || P.Sec || P.MSec) Out += u' ', Format(S.LongTimeFormat, depth + 1);
          break;
        case u'D':
          Day(run, depth);
          break;
        case u'M':
          if (lastWasHour) {
            AppendNumber(Out, P.Min, run >= 2 ? 2 : 1);
          } else {
            Month(run);
          }
          break;
        case u'Y':
          // 2007 gives "07" for one or two letters and "2007" for three or more.
          AppendNumber(Out, run <= 2 ? P.Year % 100 : P.Year, run <= 2 ? 2 : 4);
          break;
        case u'H':
          AppendNumber(Out, Hour(f, i + run), run >= 2 ? 2 : 1);
          isHour = true;
          break;
        case u'N':
          AppendNumber(Out, P.Min, run >= 2 ? 2 : 1);
          break;
        case u'S':
          AppendNumber(Out, P.Sec, run >= 2 ? 2 : 1);
          break;
        case u'Z':
          AppendNumber(Out, P.MSec, run >= 3 ? 3 : 1);
          break;
        case u'T':
          Format(run >= 2 ? S.LongTimeFormat : S.ShortTimeFormat, depth + 1);
          break;
        case u'/':
          Out.append(run, S.DateSeparator);
          break;
        case u':':
          Out.append(run, S.TimeSeparator);
          break;
        default:
          Out.append(run, f[i]);
          break;
      }
      if (c >= u'A' && c <= u'Z') lastWasHour = isHour;  // separators between keep it
      i += run;
    }
  }

  WideString Out;

 private:
  // One or two letters give the number, three the short name, four the long name, five the short
  // date format and more the long one. DayOfWeek starts at 1 for Sunday, so the name arrays must
  // start with Sunday.
  void Day(size_t run, int depth) {
    if (run <= 2) {
      AppendNumber(Out, P.Day, static_cast<int>(run));
    } else if (run == 3) {
      Out += S.ShortDayNames[P.DayOfWeek - 1];
    } else if (run == 4) {
      Out += S.LongDayNames[P.DayOfWeek - 1];
    } else {
      Format(run == 5 ? S.ShortDateFormat : S.LongDateFormat, depth + 1);
    }
  }

  void Month(size_t run) {
    if (run <= 2) {
      AppendNumber(Out, P.Month, static_cast<int>(run));
    } else {
      Out += (run == 3 ? S.ShortMonthNames : S.LongMonthNames)[P.Month - 1];
    }
  }

  // The hour on a 12-hour clock when an am/pm marker follows in the format.
  int Hour(const WideString& f, size_t from) const {
    for (size_t j = from; j < f.size(); ++j) {
      if (StartsWithNoCase(f, j, u"AM/PM") || StartsWithNoCase(f, j, u"A/P") || StartsWithNoCase(f, j, u"AMPM")) {
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        return P.Hour % 12 == 0 ? 12 : P.Hour % 12;
      }
    }
    return P.Hour;
  }

  // Returns how many characters of the format it used up. The case of the first letter picks the
  // case of the output, except for "ampm", which writes the strings from the settings.
  size_t AmPm(const WideString& f, size_t i) {
    const bool pm = P.Hour >= 12;
    if (StartsWithNoCase(f, i, u"AM/PM")) {
      Out += f[i] == u'a' ? (pm ? u"pm" : u"am") : (pm ? u"PM" : u"AM");
      return 5;
    }
    if (StartsWithNoCase(f, i, u"A/P")) {
      Out += f[i] == u'a' ? (pm ? u'p' : u'a') : (pm ? u'P' : u'A');
      return 3;
    }
    if (StartsWithNoCase(f, i, u"AMPM")) {
      Out += pm ? S.TimePMString : S.TimeAMString;
      return 4;
    }
    // An "a" that starts no marker is plain text.
    Out += f[i];
    return 1;
  }

  // Without a closing quote the text runs to the end of the format. The returned index may then
  // lie past the end, which the loop in Format takes as finished.
  size_t CopyQuoted(const WideString& f, size_t i) {
    const char16_t quote = f[i];
    size_t j = i + 1;
    while (j < f.size() && f[j] != quote) Out += f[j++];
    return j + 1;
  }

  const TDateTimeParts P;
  const TFormatSettings& S;
};

// Reads the parts of a date or time text: numbers, separators, AM/PM.
class DateTimeScanner {
 public:
  // Text and settings are held by reference. A failed read may leave Pos moved on, so another
  // reading of the same text needs a new scanner.
  DateTimeScanner(const WideString& text, const TFormatSettings& settings) : T(text), S(settings) {}

  bool Date(TDateTime& result) {
    int n[3];
    int count = 0;
    SkipBlanks();
    while (count < 3 && Number(n[count])) {
      ++count;
      // A missing separator ends the date: in "3/4 10:30" the scan stops after the 4 and leaves
      // the rest for Time.
      if (count < 3 && !Separator(S.DateSeparator)) break;
    }
    if (count < 2) return false;
    int year = 0, month = 0, day = 0;
    Assign(n, count, year, month, day);
    return TryEncodeDate(year, month, day, result);
  }

  // Hour and minute are required, seconds and milliseconds optional; once their separator has been
  // read, though, a number must follow.
  bool Time(TDateTime& result) {
    int hour = 0, min = 0, sec = 0, msec = 0;
    SkipBlanks();
    if (!Number(hour) || !Separator(S.TimeSeparator) || !Number(min)) return false;
    if (Separator(S.TimeSeparator)) {
      if (!Number(sec)) return false;
      if (Separator(S.DecimalSeparator) && !Number(msec)) return false;
    }
    // Runs before encoding, as the marker can still change the hour.
    if (!AmPm(hour)) return false;
    return TryEncodeTime(hour, min, sec, msec, result);
  }

  bool AtEnd() {
    SkipBlanks();
    return Pos == T.size();
  }
  size_t Pos = 0;

 private:
  void SkipBlanks() {
    while (Pos < T.size() && (T[Pos] == u' ' || T[Pos] == u'\t')) ++Pos;
  }

  bool Number(int& value) {
    SkipBlanks();
    const size_t start = Pos;
    // Nine digits at most keep the value within an int. Further digits stay in the text, where the
    // next read meets them.
    value = 0;
    while (Pos < T.size() && T[Pos] >= u'0' && T[Pos] <= u'9' && Pos - start < 9) value = value * 10 + (T[Pos++] - u'0');
    // Kept so that Assign can tell a year written "07" from one written "0007".
    FDigits = static_cast<int>(Pos - start);
    return Pos > start;
  }

  bool Separator(char16_t sep) {
    SkipBlanks();
    if (Pos < T.size() && T[Pos] == sep) return ++Pos, true;
    return false;
  }

  // Succeeds without a marker too, and the hour then counts on a 24-hour clock. With one, the hour
  // must be from 1 to 12.
  bool AmPm(int& hour) {
    SkipBlanks();
    for (const auto& [word, pm] : {std::pair{S.TimeAMString, false}, std::pair{S.TimePMString, true},
                                   std::pair{WideString(u"AM"), false}, std::pair{WideString(u"PM"), true}}) {
      // An empty string in the settings would match at any position, so it is skipped.
      if (!word.empty() && StartsWithNoCase(T, Pos, word)) {
        if (hour < 1 || hour > 12) return false;
        // 12 AM gives 0, 12 PM gives 12 and 3 PM gives 15.
        hour = hour % 12 + (pm ? 12 : 0);
        Pos += word.size();
        return true;
      }
    }
    return true;
  }

  // Orders the numbers as the short date format does; a two-digit year is
  // taken within 50 years of the current one.
  void Assign(const int* n, int count, int& year, int& month, int& day) const {
    const WideString order = DateOrder();
    int values[3] = {n[0], n[1], count == 3 ? n[2] : 0};
    int yearDigits = count == 3 ? FDigits : 0;
    if (count == 2) {
      // Without a year: day and month in their order, the year is this year.
      int k = 0;
      for (char16_t part : order) {
        if (part == u'Y') continue;
        (part == u'D' ? day : month) = values[k++];
      }
      int y, m, d;
      DecodeDate(rz::Date(), y, m, d);
      year = y;
      return;
    }
    // With the order DMY, "3/4/07" gives day 3, month 4 and year 7, which is then expanded.
    for (int k = 0; k < 3; ++k) (order[k] == u'Y' ? year : order[k] == u'M' ? month : day) = values[k];
    if (order[0] == u'Y') yearDigits = 4;  // the digit count read belongs to the last field
    if (yearDigits <= 2 && year < 100) year = ExpandYear(year);
  }

  // Starts in the current century and moves by 100 years if the result is over 50 years away. In
  // 2020, 70 stays 2070 but 71 becomes 1971; in 1990, 10 becomes 2010.
  static int ExpandYear(int twoDigits) {
    int y, m, d;
    DecodeDate(rz::Date(), y, m, d);
    int year = y / 100 * 100 + twoDigits;
    if (year < y - 50) year += 100;
    if (year > y + 50) year -= 100;
    return year;
  }

  // Takes the first occurrence of each letter, so "dd.mm.yyyy" gives DMY. The result has three
  // different letters in every case, which Assign relies on when it indexes them; a format lacking
  // one falls back to MDY.
  WideString DateOrder() const {
    WideString order;
    for (char16_t c : S.ShortDateFormat) {
      const char16_t u = Upper(c);
      if ((u == u'D' || u == u'M' || u == u'Y') && order.find(u) == WideString::npos) order += u;
    }
    return order.size() == 3 ? order : WideString(u"MDY");
  }

  const WideString& T;
  const TFormatSettings& S;
  int FDigits = 0;
};

}  // namespace

// An empty format counts as "c". A value outside the valid range raises EConvertError while it is
// being decoded.
WideString FormatDateTime(const WideString& format, TDateTime value, const TFormatSettings& settings) {
  DateTimeFormatter formatter(DecodeDateTime(value), settings);
  formatter.Format(format.empty() ? WideString(u"c") : format, 0);
  return formatter.Out;
}

WideString DateTimeToStr(TDateTime value, const TFormatSettings& settings) {
  return FormatDateTime(u"c", value, settings);
}

WideString DateToStr(TDateTime value, const TFormatSettings& settings) {
  return FormatDateTime(settings.ShortDateFormat, value, settings);
}

WideString TimeToStr(TDateTime value, const TFormatSettings& settings) {
  return FormatDateTime(settings.LongTimeFormat, value, settings);
}

bool TryStrToDate(const WideString& text, TDateTime& result, const TFormatSettings& settings) {
  DateTimeScanner scan(text, settings);
  TDateTime date;
  // The whole text must be used up, and result is written only then.
  if (!scan.Date(date) || !scan.AtEnd()) return false;
  result = date;
  return true;
}

bool TryStrToTime(const WideString& text, TDateTime& result, const TFormatSettings& settings) {
  DateTimeScanner scan(text, settings);
  TDateTime time;
  if (!scan.Time(time) || !scan.AtEnd()) return false;
  result = time;
  return true;
}

bool TryStrToDateTime(const WideString& text, TDateTime& result, const TFormatSettings& settings) {
  DateTimeScanner scan(text, settings);
  TDateTime date;
  TDateTime time = 0;
  // Text that does not start with a date, such as "10:30", is read again from the start as a time
  // alone, and the result is then just the fraction.
  if (!scan.Date(date)) return TryStrToTime(text, result, settings);
  // After the date comes either the end of the text, which leaves the time at midnight, or a time
  // that reaches the end.
  if (!scan.AtEnd() && (!scan.Time(time) || !scan.AtEnd())) return false;
  result = CombineDateAndTime(date, time);
  return true;
}

TDateTime StrToDateTime(const WideString& text, const TFormatSettings& settings) {
  TDateTime result;
  if (!TryStrToDateTime(text, result, settings)) {
    throw EConvertError(u"'" + text + u"' is not a valid date and time");
  }
  return result;
}

}  // namespace rz
