/*
 * Turns doubles and currency amounts into text and parses floating-point text. Formatting goes
 * through ToDigits, which yields significant digits and an exponent, and then FixedText or
 * ScientificText. Both directions work on ASCII text with a point as the decimal mark; the
 * caller's separator is swapped in last when formatting and replaced by a point when parsing. The
 * parsing variants all end in TryStrToFloatWithSep.
 */
#include "platform/floattext.h"

#include <locale.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace rz {

namespace {

// The significant digits (trailing zeros dropped) and the decimal exponent of
// the first digit.
struct DecimalDigits {
  std::string Digits;
  int Exponent = 0;
};

// Lets snprintf do the rounding, so the exponent already reflects a carry. With precision 15,
// 1234.5 prints as 1.23450000000000e+03 and gives Digits "12345" and Exponent 3.
DecimalDigits ToDigits(double magnitude, int precision) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", precision - 1, magnitude);
  DecimalDigits d;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p) {
    // Taking digits only skips the decimal mark, whichever character the process's C locale prints
    // there.
    if (*p >= '0' && *p <= '9') d.Digits += *p;
  }
  d.Exponent = *p ? std::atoi(p + 1) : 0;
  while (d.Digits.size() > 1 && d.Digits.back() == '0') d.Digits.pop_back();
  return d;
}

std::string FixedText(const DecimalDigits& d, char decimalMark) {
  std::string out;
  // The zeros between the mark and the first digit number one less than the negated exponent: "12"
  // with exponent -4 gives 0.00012.
  if (d.Exponent < 0) {
    out = "0";
    out += decimalMark;
    out.append(static_cast<size_t>(-d.Exponent - 1), '0');
    return out + d.Digits;
  }
  const auto intDigits = static_cast<size_t>(d.Exponent) + 1;
  // Restores the zeros ToDigits dropped: "15" with exponent 3 needs four integer digits and
  // becomes 1500.
  if (d.Digits.size() <= intDigits) return d.Digits + std::string(intDigits - d.Digits.size(), '0');
  return d.Digits.substr(0, intDigits) + decimalMark + d.Digits.substr(intDigits);
}

std::string ScientificText(const DecimalDigits& d, char decimalMark) {
  std::string out(1, d.Digits[0]);
  if (d.Digits.size() > 1) out += decimalMark + d.Digits.substr(1);
  return out + "E" + std::to_string(d.Exponent);
}

WideString WithSeparator(const std::string& ascii, char16_t separator) {
  WideString out(ascii.begin(), ascii.end());
  for (auto& c : out) {
    if (c == u'.') c = separator;
  }
  return out;
}

// Created once and kept for the life of the process, so that strtod_l expects a point whatever
// setlocale has chosen.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  return c;
}

}  // namespace

WideString FloatToStrWithSep(double value, char16_t decimalSeparator, int precision) {
  if (std::isnan(value)) return u"NAN";
  if (std::isinf(value)) return value > 0 ? u"INF" : u"-INF";
  if (value == 0) return u"0";
  const DecimalDigits d = ToDigits(std::fabs(value), precision);
  // The exponent is taken after rounding: at precision 15, 999999999999999.9 rounds up to exponent
  // 15 and is shown as 1E15.
  const bool fixed = d.Exponent < precision && d.Exponent >= -5;
  const std::string text = (value < 0 ? "-" : "") + (fixed ? FixedText(d, '.') : ScientificText(d, '.'));
  return WithSeparator(text, decimalSeparator);
}

WideString FloatToStr(double value, const TFormatSettings& settings, int precision) {
  return FloatToStrWithSep(value, settings.DecimalSeparator, precision);
}

WideString CurrToStr(int64_t scaled, const TFormatSettings& settings) {
  const bool negative = scaled < 0;
  // Negating as unsigned gives the lowest int64_t a magnitude too, where signed negation would
  // overflow.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  std::string text = std::to_string(magnitude / 10000);
  // Adding 10000 and cutting the leading 1 keeps inner zeros: 10500 leaves 500, then "0500", and
  // ends as 1.05.
  std::string fraction = std::to_string(magnitude % 10000 + 10000).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "." + fraction;
  return WithSeparator((negative ? "-" : "") + text, settings.DecimalSeparator);
}

// Rebuilds the text as plain ASCII while checking its form, then has strtod_l convert it. With a
// comma as separator, " -1,5e3 " becomes "-1.5e3" and gives -1500. On failure value is left
// untouched.
bool TryStrToFloatWithSep(std::u16string_view s, double& value, char16_t decimalSeparator) {
  size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  size_t end = s.size();
  while (end > i && s[end - 1] == u' ') --end;
  std::string ascii;
  if (i < end && (s[i] == u'-' || s[i] == u'+')) ascii += static_cast<char>(s[i++]);
  bool digits = false, separator = false, exponent = false, exponentDigits = false;
  for (; i < end; ++i) {
    const char16_t c = s[i];
    if (c >= u'0' && c <= u'9') {
      (exponent ? exponentDigits : digits) = true;
      ascii += static_cast<char>(c);
    } else if (c == decimalSeparator && !separator && !exponent) {
      separator = true;
      ascii += '.';
    } else if ((c == u'e' || c == u'E') && digits && !exponent) {
      exponent = true;
      ascii += 'e';
      if (i + 1 < end && (s[i + 1] == u'-' || s[i + 1] == u'+')) ascii += static_cast<char>(s[++i]);
    } else {
      // Also keeps out forms strtod_l would accept, such as hexadecimal numbers, "inf" and "nan".
      return false;
    }
  }
  // Refuses a lone sign or separator, and an exponent without digits such as "1e"; ".5" and "5."
  // pass.
  if (!digits || (exponent && !exponentDigits)) return false;
  // An underflow reads as zero or a denormal; an overflow fails.
  char* parsedEnd = nullptr;
  const double v = strtod_l(ascii.c_str(), &parsedEnd, CLocale());
  if (parsedEnd != ascii.c_str() + ascii.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool TryStrToFloat(std::u16string_view text, double& value, const TFormatSettings& settings) {
  return TryStrToFloatWithSep(text, value, settings.DecimalSeparator);
}

double StrToFloat(std::u16string_view text, const TFormatSettings& settings) {
  double v;
  if (!TryStrToFloat(text, v, settings)) throw EConvertError(u"'" + WideString(text) + u"' is not a valid floating point value");
  return v;
}

double StrToFloatDef(std::u16string_view text, double defaultValue, const TFormatSettings& settings) {
  double v;
  return TryStrToFloat(text, v, settings) ? v : defaultValue;
}

}  // namespace rz
