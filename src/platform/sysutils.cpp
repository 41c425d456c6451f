/*
 * Converts text between UTF-8 and UTF-16 and turns integers into text and back. Both conversions
 * walk their input one code point at a time: it is decoded, ill-formed input is replaced, and an
 * append helper writes it in the other encoding. The exception constructors use them to hold each
 * message in both forms. The text-to-integer functions all end in ParseInteger, which reports
 * failure by its result; the wrappers pass that on, raise EConvertError or substitute a default.
 */
#include "platform/sysutils.h"

namespace rz {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Does not check cp: callers pass at most 0x10FFFF and have already replaced surrogates. U+20AC
// takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendUtf16(WideString& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    // Leaves 20 bits, ten for each surrogate: U+1F600 becomes 0xF600, which splits into 0x3D and
    // 0x200 and so gives D83D DE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

// Decodes one UTF-8 sequence at s[i]; advances i past it (or past the first
// byte of an ill-formed sequence) and returns U+FFFD for ill-formed input.
char32_t DecodeUtf8(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  int extra;
  char32_t cp;
  char32_t min;
  // C0 and C1 could only begin overlong forms, and bytes above F4 only values past U+10FFFF, so
  // neither is accepted as a lead byte.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    return kReplacement;
  }
  // Scans with a copy, so that a failure leaves i just past the lead byte and decoding resumes
  // there. E2 82 followed by "A" gives two U+FFFD and then the "A".
  size_t j = i;
  for (int k = 0; k < extra; ++k, ++j) {
    if (j >= s.size() || (static_cast<unsigned char>(s[j]) & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (static_cast<unsigned char>(s[j]) & 0x3F);
  }
  // The minimum rejects overlong forms: E0 80 AF would decode to 0x2F, which is below 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  i = j;
  return cp;
}

}  // namespace

WideString Utf8ToWide(std::string_view utf8) {
  WideString out;
  // Enough for any input: no byte yields more than one UTF-16 unit, and a four-byte sequence
  // yields two.
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) AppendUtf16(out, DecodeUtf8(utf8, i));
  return out;
}

std::string WideToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // The increment consumes the low surrogate as well. D83D DE00 gives 0x10000 + 0xF400 + 0x200
      // = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

// FUtf8 is built from FMessage because the parameter has been moved from; this relies on FMessage
// being declared first.
Exception::Exception(WideString message) : FMessage(std::move(message)), FUtf8(WideToUtf8(FMessage)) {}

Exception::Exception(std::string_view utf8Message) : FMessage(Utf8ToWide(utf8Message)), FUtf8(utf8Message) {}

}  // namespace rz

namespace rz {

namespace {

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Parses an integer of `bits` bits (32 or 64); see TryStrToInt.
bool ParseInteger(std::u16string_view s, int bits, int64_t& value) {
  size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  // 64 bits are handled apart because shifting a 64-bit value by 64 is undefined.
  const uint64_t allBits = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
  uint64_t magnitude = 0;
  // Zero can stand for "no prefix", since a prefix puts the first digit at index 1 or later.
  const size_t digitsStart = [&] {
    if (i < s.size() && (s[i] == u'$' || s[i] == u'x' || s[i] == u'X')) return i + 1;
    if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) return i + 2;
    return size_t{0};
  }();
  if (digitsStart) {
    i = digitsStart;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i) {
      const int d = HexDigit(s[i]);
      // Tests before shifting whether a set bit would be lost. Leading zeros therefore do not
      // count: at 32 bits "$0FFFFFFFF" passes and "$100000000" fails.
      if (d < 0 || magnitude > (allBits >> 4)) return false;
      magnitude = magnitude << 4 | static_cast<uint64_t>(d);
    }
    // Hexadecimal digits fill the bits: sign-extend from the given width.
    int64_t v = bits == 64 ? static_cast<int64_t>(magnitude)
                           : static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(magnitude)));
    // Negates in unsigned arithmetic, where the lowest value cannot overflow. At 32 bits
    // "-$80000000" gives 2147483648 here, and the next line wraps it back to -2147483648.
    value = negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(v)) : v;
    if (bits == 32) value = static_cast<int32_t>(static_cast<uint32_t>(value));
    return true;
  }
  if (i == s.size()) return false;
  // The negative range reaches one further: 2147483648 against 2147483647 at 32 bits.
  const uint64_t limit = (allBits >> 1) + (negative ? 1 : 0);
  for (; i < s.size(); ++i) {
    if (s[i] < u'0' || s[i] > u'9') return false;
    const auto d = static_cast<uint64_t>(s[i] - u'0');
    // Checks before multiplying, so magnitude never passes the limit. For "2147483648" the last
    // step compares 214748364 with (2147483647 - 8) / 10 = 214748363 and fails; with a minus sign
    // the limit is one higher and it passes.
    if (magnitude > (limit - d) / 10) return false;
    magnitude = magnitude * 10 + d;
  }
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

[[noreturn]] void ThrowNotInteger(std::u16string_view text) {
  throw EConvertError(u"'" + WideString(text) + u"' is not a valid integer value");
}

}  // namespace

bool TryStrToInt(std::u16string_view text, int32_t& value) {
  // Parsing into a local leaves value untouched on failure.
  int64_t v;
  if (!ParseInteger(text, 32, v)) return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool TryStrToInt64(std::u16string_view text, int64_t& value) { return ParseInteger(text, 64, value); }

int32_t StrToInt(std::u16string_view text) {
  int32_t v;
  if (!TryStrToInt(text, v)) ThrowNotInteger(text);
  return v;
}

int64_t StrToInt64(std::u16string_view text) {
  int64_t v;
  if (!TryStrToInt64(text, v)) ThrowNotInteger(text);
  return v;
}

int32_t StrToIntDef(std::u16string_view text, int32_t defaultValue) {
  int32_t v;
  return TryStrToInt(text, v) ? v : defaultValue;
}

int64_t StrToInt64Def(std::u16string_view text, int64_t defaultValue) {
  int64_t v;
  return TryStrToInt64(text, v) ? v : defaultValue;
}

WideString IntToStr(int64_t value) { return Utf8ToWide(std::to_string(value)); }

}  // namespace rz
