/*
 * Packs doubles into 32-bit RK values and unpacks them, converts between serials and date-time
 * values, and handles small pieces of text. EncodeRK tries the candidate forms in turn and takes
 * the first that DecodeRK turns back into the same number, so the two must change together. No
 * state is kept between calls.
 */
#include "model/xlsbookutil.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace rz {

namespace {

// Two of the 32 bits are flags, which leaves 30 bits for a signed integer.
constexpr int64_t kRKIntMin = -(int64_t{1} << 29);
constexpr int64_t kRKIntMax = (int64_t{1} << 29) - 1;

uint64_t Bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

double FromBits(uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

bool InRKIntRange(double v) { return v >= static_cast<double>(kRKIntMin) && v <= static_cast<double>(kRKIntMax); }

// Flag bit 1 marks an integer and bit 0 hundredths: 5 becomes 22, and 1.23, held as 123, becomes
// 495.
uint32_t IntegerForm(int64_t i, uint32_t flags) {
  return (static_cast<uint32_t>(i) << 2) | flags;
}

// The candidate forms in order of preference; 0 marks "no such form" (no
// valid RK is 0: the integer form always carries flag bit 1).
uint32_t RKCandidate(int rule, double v) {
  switch (rule) {
    case 0: {
      const double i = std::trunc(v);
      return i == v && InRKIntRange(i) ? IntegerForm(static_cast<int64_t>(i), 2) : 0;
    }
    case 1: {
      const double j = std::nearbyint(v * 100);  // ties to even in the default rounding mode
      return j / 100 == v && InRKIntRange(j) ? IntegerForm(static_cast<int64_t>(j), 3) : 0;
    }
    case 2: {
      const uint64_t b = Bits(v);
      // Only the upper 30 bits of the pattern are stored, so the lower 34 must be zero: 0.125
      // passes as 0x3FC00000.
      return (b & 0x3FFFFFFFFull) == 0 && b != 0 ? static_cast<uint32_t>(b >> 32) : 0;
    }
    default: {
      const double v100 = v * 100;
      const uint32_t hi = static_cast<uint32_t>(Bits(v100) >> 32) & ~3u;
      return v100 == FromBits(uint64_t{hi} << 32) && hi != 0 ? hi | 1 : 0;
    }
  }
}

}  // namespace

double DecodeRK(uint32_t RK) noexcept {
  // The shift is done on a signed value to bring negative integers back: 0xFFFFFFFE gives -1.
  const double v = (RK & 2) ? static_cast<double>(static_cast<int32_t>(RK) >> 2)
                            : FromBits(uint64_t{RK & ~3u} << 32);
  return (RK & 1) ? v / 100 : v;
}

bool EncodeRK(uint32_t& RK, double Value) noexcept {
  // NaN, infinities and magnitudes from 2147483648 up are refused before a form is tried.
  if (!std::isfinite(Value) || std::fabs(Value) >= 2147483648.0) return false;
  for (int rule = 0; rule < 4; ++rule) {
    const uint32_t rk = RKCandidate(rule, Value);
    if (rk != 0 && DecodeRK(rk) == Value) {
      RK = rk;
      return true;
    }
  }
  return false;
}

bool IsRKNumber(double Value) noexcept {
  uint32_t rk;
  return EncodeRK(rk, Value);
}

double DateTimeToSerial(double Value) noexcept { return Value >= 1 && Value < 61 ? Value - 1 : Value; }

// Serials 59 and 60 both give 60, as the extra day has no date-time value of its own.
double SerialToDateTime(double Serial) noexcept { return Serial >= 0 && Serial < 60 ? Serial + 1 : Serial; }

void SerialToVarDate(Variant& Result, double Serial) { Result = Variant::FromDate(SerialToDateTime(Serial)); }

std::string FloatToStrDot(double Value) {
  if (!std::isfinite(Value)) return std::string();
  const double tenths = std::round(std::fabs(Value) * 10);  // halves away from zero
  // Tested after rounding, so 0.04 gives empty text and -0.04 no lone minus sign. -12.34 has 123
  // tenths and gives "-12.3".
  if (tenths == 0) return std::string();
  const double whole = std::floor(tenths / 10);
  const int decimal = static_cast<int>(tenths - whole * 10);
  std::string text = Value < 0 ? "-" : "";
  if (whole > 0) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.0f", whole);
    text += digits;
  }
  if (decimal) text += "." + std::to_string(decimal);
  return text;
}

WideString LineBreaksToCR(std::u16string_view S) {
  WideString out;
  out.reserve(S.size());
  for (size_t i = 0; i < S.size(); ++i) {
    if (S[i] == u'\r' && i + 1 < S.size() && S[i + 1] == u'\n') {
      out += u'\r';
      ++i;
    } else {
      out += S[i] == u'\n' ? u'\r' : S[i];
    }
  }
  return out;
}

// A path that stat cannot examine counts as no directory; symbolic links are followed.
bool DirExists(std::u16string_view Path) {
  struct stat st {};
  return stat(WideToUtf8(Path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace rz
