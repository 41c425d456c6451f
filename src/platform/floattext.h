// Number text with the format settings' decimal separator: the general float
// format with 15 significant digits, currency text, and parsing.
#pragma once

#include <cstdint>

#include "platform/formatsettings.h"
#include "platform/sysutils.h"

namespace rz {

// Shortest general form with up to `precision` significant digits (trailing
// zeros dropped): fixed notation while the integer part has at most
// `precision` digits and the magnitude is at least 0.00001, else scientific
// ("1E-6", "1.5E20"). NaN and infinities give "NAN", "INF" and "-INF".
WideString FloatToStr(double value, const TFormatSettings& settings = FormatSettings(), int precision = 15);
WideString FloatToStrWithSep(double value, char16_t decimalSeparator, int precision = 15);

// Currency: a 64-bit count of ten-thousandths, shown with up to four decimals.
WideString CurrToStr(int64_t scaled, const TFormatSettings& settings = FormatSettings());

// Decimal text: optional blanks, sign, digits with at most one decimal
// separator (at least one digit), optional exponent (E or e, sign, digits),
// optional blanks. No thousands separators; no NaN or infinity, and a value
// beyond the double range fails.
bool TryStrToFloat(std::u16string_view text, double& value, const TFormatSettings& settings = FormatSettings());
bool TryStrToFloatWithSep(std::u16string_view text, double& value, char16_t decimalSeparator);
double StrToFloat(std::u16string_view text, const TFormatSettings& settings = FormatSettings());  // EConvertError
double StrToFloatDef(std::u16string_view text, double defaultValue, const TFormatSettings& settings = FormatSettings());

}  // namespace rz
