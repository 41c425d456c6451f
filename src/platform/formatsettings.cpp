/*
 * Builds number and date settings from ICU locale data and holds the process-wide copy. FromLocale
 * starts with the English settings and lets three readers overwrite them, so whatever ICU cannot
 * supply keeps its default. Date and time patterns pass through PatternTranslator, which rewrites
 * them in the notation of TFormatSettings. ProcessSettings creates the shared object on first use;
 * FormatSettings hands out a reference to it and SetFormatSettings assigns to it, with no lock
 * around either.
 */
#include "platform/formatsettings.h"

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/dtfmtsym.h>
#include <unicode/smpdtfmt.h>

#include <cstdlib>
#include <memory>

namespace rz {

namespace {

WideString FromIcu(const icu::UnicodeString& s) {
  // The length is passed explicitly because an ICU buffer need not end in a zero.
  return WideString(reinterpret_cast<const char16_t*>(s.getBuffer()), static_cast<size_t>(s.length()));
}

bool IsCLocale(const std::string& name) {
  // rfind with position 0 is a prefix test, so "C.UTF-8" counts as the C locale.
  return name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

// "ru_RU.UTF-8@euro" -> "ru_RU"
std::string IcuLocaleName(const std::string& posixName) {
  return posixName.substr(0, posixName.find_first_of(".@"));
}

// Copies names starting at index first and stops at the shorter of the two arrays; entries that
// get no name keep their previous text.
template <size_t N>
void CopyNames(std::array<WideString, N>& to, const icu::UnicodeString* names, int32_t count, int32_t first) {
  for (size_t i = 0; i < N && first + static_cast<int32_t>(i) < count; ++i) to[i] = FromIcu(names[first + i]);
}

// Translates an ICU date or time pattern into the d/m/y/h/n/s notation; the
// first separator met becomes the date (or time) separator.
class PatternTranslator {
 public:
  PatternTranslator(const icu::UnicodeString& pattern, bool isTime) : FPattern(pattern), FIsTime(isTime) {}

  // Walks the pattern run by run of equal characters. For a date, "dd.MM.yy" gives "dd/mm/yyyy"
  // and sets separator to a point. If no separator occurs, the caller's variable stays as it was.
  WideString Translate(char16_t& separator) {
    bool separatorFound = false;
    for (int32_t i = 0; i < FPattern.length();) {
      const char16_t c = FPattern[i];
      const int32_t run = RunLength(i);
      if (c == u'\'') {
        // CopyQuoted returns the index after the quoted part, so the step by run below must be
        // skipped.
        i = CopyQuoted(i);
        continue;
      }
      if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
        FOut += Field(c, run);
      } else if (c == u' ' || c == 0x202F || c == 0xA0) {
        // No-break and narrow no-break spaces become plain ones, and a run of the same blank
        // shrinks to one.
        FOut += u' ';
      } else if (c == u',') {
        // Commas are copied and never taken as the separator; otherwise "EEEE, MMMM d, y" would
        // make the comma the date separator.
        FOut.append(static_cast<size_t>(run), c);
      } else {
        if (!separatorFound) separator = c, separatorFound = true;
        // Only the character that was found first turns into the placeholder; other punctuation
        // stays literal. A run yields a single character.
        FOut += c == separator ? (FIsTime ? u':' : u'/') : c;
      }
      i += run;
    }
    return FOut;
  }

 private:
  int32_t RunLength(int32_t i) const {
    int32_t n = 1;
    while (i + n < FPattern.length() && FPattern[i + n] == FPattern[i]) ++n;
    return n;
  }

  int32_t CopyQuoted(int32_t i) {
    int32_t j = i + 1;
    WideString text;
    while (j < FPattern.length() && FPattern[j] != u'\'') text += FPattern[j++];
    // Two quotes in a row are ICU's way to write one apostrophe.
    if (text.empty()) {
      FOut += u'\'';
    } else {
      FOut += u'"' + text + u'"';
    }
    // When the closing quote is missing this lies beyond the pattern's length, which ends the loop
    // in Translate.
    return j + 1;
  }

  WideString Field(char16_t c, int32_t run) {
    switch (c) {
      case u'y':
      case u'Y':
        return u"yyyy";  // as Windows shows short dates: four-digit years
      case u'M':
      case u'L':
        // Longer runs, such as ICU's five-letter narrow form, are cut to mmmm.
        return WideString(static_cast<size_t>(std::min(run, 4)), u'm');
      case u'd':
        return run >= 2 ? u"dd" : u"d";
      case u'E':
      case u'c':
        return run >= 4 ? u"dddd" : u"ddd";
      case u'H':
      case u'k':
        return run >= 2 ? u"hh" : u"h";
      case u'h':
      case u'K':
        return run >= 2 ? u"hh" : u"h";
      // Minutes must become n, because m already stands for the month in the target notation.
      case u'm':
        return run >= 2 ? u"nn" : u"n";
      case u's':
        return run >= 2 ? u"ss" : u"s";
      case u'a':
      case u'b':
      case u'B':
        return u"AMPM";
      default:
        // Other letters, such as those for the era or the time zone, are dropped from the pattern.
        return u"";
    }
  }

  // A reference, not a copy: the pattern has to outlive the translator.
  const icu::UnicodeString& FPattern;
  bool FIsTime;
  WideString FOut;
};

WideString IcuPattern(icu::DateFormat::EStyle style, bool isTime, const icu::Locale& locale, char16_t& separator) {
  std::unique_ptr<icu::DateFormat> format(isTime ? icu::DateFormat::createTimeInstance(style, locale)
                                                 : icu::DateFormat::createDateInstance(style, locale));
  auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get());
  // Reached also when ICU returned no format, since a dynamic_cast of null is null. The empty text
  // makes ReadDatePatterns keep the default.
  if (!simple) return u"";
  icu::UnicodeString pattern;
  simple->toPattern(pattern);
  return PatternTranslator(pattern, isTime).Translate(separator);
}

void ReadNumberSymbols(TFormatSettings& s, const icu::Locale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols symbols(locale, status);
  if (U_FAILURE(status)) return;
  const auto decimal = FromIcu(symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
  const auto grouping = FromIcu(symbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
  // The setting holds one UTF-16 unit, so a longer or empty symbol leaves the default in place.
  if (decimal.size() == 1) s.DecimalSeparator = decimal[0];
  // A narrow no-break space is stored as the ordinary no-break space.
  if (grouping.size() == 1) s.ThousandSeparator = grouping[0] == 0x202F ? char16_t(0xA0) : grouping[0];
  // Keeps list items apart from decimals: with a decimal comma, two numbers read as 1,5;2,5.
  s.ListSeparator = s.DecimalSeparator == u',' ? u';' : u',';
}

void ReadDateSymbols(TFormatSettings& s, const icu::Locale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  icu::DateFormatSymbols symbols(locale, status);
  if (U_FAILURE(status)) return;
  int32_t count = 0;
  const icu::UnicodeString* names = symbols.getShortMonths(count);
  CopyNames(s.ShortMonthNames, names, count, 0);
  names = symbols.getMonths(count);
  CopyNames(s.LongMonthNames, names, count, 0);
  names = symbols.getShortWeekdays(count);  // index 0 is unused
  CopyNames(s.ShortDayNames, names, count, 1);
  names = symbols.getWeekdays(count);
  CopyNames(s.LongDayNames, names, count, 1);
  names = symbols.getAmPmStrings(count);
  if (count >= 2) s.TimeAMString = FromIcu(names[0]), s.TimePMString = FromIcu(names[1]);
}

void ReadDatePatterns(TFormatSettings& s, const icu::Locale& locale) {
  char16_t dateSep = 0;
  char16_t timeSep = 0;
  // Takes the separators of the long date and short time, which are discarded; the short date and
  // long time decide the settings.
  char16_t unused = 0;
  const WideString shortDate = IcuPattern(icu::DateFormat::kShort, false, locale, dateSep);
  const WideString longDate = IcuPattern(icu::DateFormat::kFull, false, locale, unused);
  const WideString longTime = IcuPattern(icu::DateFormat::kMedium, true, locale, timeSep);
  const WideString shortTime = IcuPattern(icu::DateFormat::kShort, true, locale, unused);
  if (!shortDate.empty()) s.ShortDateFormat = shortDate;
  if (!longDate.empty()) s.LongDateFormat = longDate;
  if (!longTime.empty()) s.LongTimeFormat = longTime;
  if (!shortTime.empty()) s.ShortTimeFormat = shortTime;
  // Zero means the pattern had no separator, so the default remains.
  if (dateSep) s.DateSeparator = dateSep;
  if (timeSep) s.TimeSeparator = timeSep;
}

TFormatSettings& ProcessSettings() {
  // Runs once, on the first call; later changes to the environment have no effect.
  static TFormatSettings settings = [] {
    const std::string numeric = ProcessLocaleName("LC_NUMERIC");
    TFormatSettings s = TFormatSettings::FromLocale(ProcessLocaleName("LC_TIME"));
    const TFormatSettings n = TFormatSettings::FromLocale(numeric);
    // Dates follow LC_TIME and these three separators LC_NUMERIC, so a process may combine German
    // numbers with English dates.
    s.DecimalSeparator = n.DecimalSeparator;
    s.ThousandSeparator = n.ThousandSeparator;
    s.ListSeparator = n.ListSeparator;
    return s;
  }();
  return settings;
}

}  // namespace

TFormatSettings TFormatSettings::Invariant() {
  // The separators and patterns come from the member initialisers; only the name arrays need
  // filling.
  TFormatSettings s;
  s.ShortMonthNames = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  s.LongMonthNames = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                      u"July",    u"August",   u"September", u"October", u"November", u"December"};
  s.ShortDayNames = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
  s.LongDayNames = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};
  return s;
}

TFormatSettings TFormatSettings::FromLocale(const std::string& localeName) {
  TFormatSettings s = Invariant();
  if (IsCLocale(localeName)) return s;
  const icu::Locale locale(IcuLocaleName(localeName).c_str());
  if (locale.isBogus()) return s;
  ReadNumberSymbols(s, locale);
  ReadDateSymbols(s, locale);
  ReadDatePatterns(s, locale);
  return s;
}

const TFormatSettings& FormatSettings() {
  return ProcessSettings();
}

void SetFormatSettings(const TFormatSettings& settings) {
  // The call reads the environment first if that has not happened yet, so a later first use cannot
  // overwrite these settings. References already handed out see the new values.
  ProcessSettings() = settings;
}

std::string ProcessLocaleName(const char* category) {
  for (const char* var : {"LC_ALL", category, "LANG"}) {
    const char* value = std::getenv(var);
    // A variable that is set but empty counts as unset, and the next one is tried.
    if (value && *value) return value;
  }
  return "";
}

}  // namespace rz
