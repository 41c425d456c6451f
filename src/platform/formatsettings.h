// Locale-dependent settings for number and date text: one process-wide
// object, read from the process's locale at start-up and settable by hosts and
// tests. Code that needs other separators passes its own TFormatSettings.
#pragma once

#include <array>
#include <string>

#include "platform/sysutils.h"

namespace rz {

struct TFormatSettings {
  char16_t DecimalSeparator = u'.';
  char16_t ThousandSeparator = u',';
  char16_t ListSeparator = u',';
  char16_t DateSeparator = u'/';
  char16_t TimeSeparator = u':';
  // Date and time patterns use d, m, y, h, n (minutes), s, z, am/pm and ampm;
  // '/' and ':' stand for the date and time separators.
  WideString ShortDateFormat = u"M/d/yyyy";
  WideString LongDateFormat = u"dddd, MMMM d, yyyy";
  WideString ShortTimeFormat = u"h:mm AMPM";
  WideString LongTimeFormat = u"h:mm:ss AMPM";
  WideString TimeAMString = u"AM";
  WideString TimePMString = u"PM";
  std::array<WideString, 12> ShortMonthNames;
  std::array<WideString, 12> LongMonthNames;
  std::array<WideString, 7> ShortDayNames;  // Sunday first
  std::array<WideString, 7> LongDayNames;

  // English names and the separators above.
  static TFormatSettings Invariant();
  // Settings of a locale given by its POSIX or ICU name ("ru_RU.UTF-8",
  // "de_DE"); "C", "POSIX" and an empty name give the US English settings.
  static TFormatSettings FromLocale(const std::string& localeName);
};

// The process-wide settings; initialised from LC_ALL, LC_NUMERIC/LC_TIME or
// LANG on first use. Set them at start-up, not while other threads read them.
const TFormatSettings& FormatSettings();
void SetFormatSettings(const TFormatSettings& settings);

// The POSIX locale name of the process (LC_ALL, then the given category, then
// LANG); empty when none is set.
std::string ProcessLocaleName(const char* category = "LC_NUMERIC");

}  // namespace rz
