/*
 * Backs the numeric parameter editor in both directions: Field turns the stored value into dialog
 * text, and TakeAnswer parses the text that comes back, checks it against the editor's range and
 * stores it in edParam. The value type picks the integer or the floating path each time. A refused
 * answer returns a message and leaves the stored value as it was.
 */
#include "report/frame_numeric.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/floattext.h"

namespace rz {

namespace {

// Optional sign, then decimal digits only: what a spin edit lets one type.
bool IsPlainInteger(const WideString& text) {
  // Index of the first digit: 1 after a sign, else 0. Empty text and a lone sign both have a
  // length equal to it, so the next line refuses them.
  const std::size_t digits = !text.empty() && (text[0] == u'-' || text[0] == u'+') ? 1 : 0;
  if (text.size() == digits) return false;
  for (std::size_t i = digits; i < text.size(); ++i)
    if (text[i] < u'0' || text[i] > u'9') return false;
  return true;
}

constexpr long double kInt64Min = static_cast<long double>(std::numeric_limits<int64_t>::min());
constexpr long double kInt64Max = static_cast<long double>(std::numeric_limits<int64_t>::max());

}  // namespace

TDialogField TfraNumeric::Field() const {
  TDialogField field = TFrame::Field();
  const bool integer = edParam.ValueType == TValueType::vtInteger;
  field.Kind = integer ? TDialogFieldKind::ftInteger : TDialogFieldKind::ftNumber;
  // A floating value is written with a point whatever the system separator is, because TakeFloat
  // parses the answer with a point too.
  field.Value = integer ? IntToStr(static_cast<int64_t>(edParam.Value))
                        : FloatToStrWithSep(static_cast<double>(edParam.Value), u'.');
  return field;
}

TFrameAnswer TfraNumeric::TakeAnswer(const TDialogField& field) {
  return edParam.ValueType == TValueType::vtInteger ? TakeInteger(field.Value) : TakeFloat(field.Value);
}

WideString TfraNumeric::Limit(long double value) const {
  char text[64];
  std::snprintf(text, sizeof text, "%.*Lf", edParam.Decimal, value);
  return Utf8ToWide(text);
}

TFrameAnswer TfraNumeric::TakeInteger(const WideString& text) {
  const long double low = std::max(edParam.MinValue, kInt64Min);
  const long double high = std::min(edParam.MaxValue, kInt64Max);
  int64_t value = 0;
  // The order matters: value is compared with the limits only after both text checks have passed.
  if (!IsPlainInteger(text) || !TryStrToInt64(text, value) || value < low || value > high)
    return Invalid(u"Ожидается целое число от " + Limit(low) + u" до " + Limit(high) + u".");
  edParam.Value = static_cast<long double>(value);
  return {{IntToStr(value)}, {}};
}

TFrameAnswer TfraNumeric::TakeFloat(const WideString& text) {
  double value = 0;
  const bool bounded = edParam.Bounded();
  if (!TryStrToFloatWithSep(text, value, u'.') ||
      (bounded && (value < edParam.MinValue || value > edParam.MaxValue)))
    return Invalid(bounded ? u"Ожидается число от " + Limit(edParam.MinValue) + u" до " + Limit(edParam.MaxValue) + u"."
                           : u"Ожидается число.");
  // Rounds half away from zero to the editor's decimals: with Decimal 2, 1.236 becomes 123.6, then
  // 124, then 1.24. From 15 decimals on, a double has no further reliable digits, so the value
  // stays as parsed.
  if (edParam.Decimal < std::numeric_limits<double>::digits10) {
    const long double scale = std::pow(10.0L, edParam.Decimal);
    value = static_cast<double>(std::round(static_cast<long double>(value) * scale) / scale);
  }
  edParam.Value = value;
  return {{FloatToStr(value, FormatSettings(), 15)}, {}};
}

}  // namespace rz
