/*
 * Checks the number, date, text and folder helpers with small tables of inputs and expected
 * results. The RK tests go further: they encode random and constructed doubles and require the
 * decoded value to equal the input exactly, since a packed cell number must not lose precision.
 */
#include "model/xlsbookutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace rz {
namespace {

// The low two bits of an RK word choose its form: 2 marks a 30-bit signed integer above them, 1
// marks a value held as hundredths. So 1.5 becomes 150 * 4 + 3 = 603. 536870912 is one past the
// largest such integer and falls to the double form, which keeps the top 30 bits.
TEST(EncodeRK, TableOfForms) {
  struct Case {
    double value;
    bool ok;
    uint32_t rk;
  } cases[] = {
      {0, true, 2},
      {-0.0, true, 2},
      {-1, true, 0xFFFFFFFE},
      {536870911, true, 0x7FFFFFFE},
      {-536870912, true, 0x80000002},
      {536870912, true, 0x41C00000},  // short double
      {1.5, true, 603},               // hundredths
      {0.01, true, 7},
      {0.1, true, 43},
      {0.125, true, 0x3FC00000},
      {0.001, false, 0},
      {2147483648.0, false, 0},
      {-2147483648.0, false, 0},
      {1e300, false, 0},
      {NAN, false, 0},
      {INFINITY, false, 0},
  };
  for (const Case& c : cases) {
    // The sentinel shows that a refused value leaves the output word untouched.
    uint32_t rk = 12345;
    EXPECT_EQ(EncodeRK(rk, c.value), c.ok) << c.value;
    EXPECT_EQ(IsRKNumber(c.value), c.ok) << c.value;
    EXPECT_EQ(rk, c.ok ? c.rk : 12345u) << c.value;
  }
}

TEST(EncodeRK, DecodingGivesBackExactlyTheValue) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> wide(-3e9, 3e9);
  std::uniform_int_distribution<int64_t> cents(-100000000, 100000000);
  int encoded = 0;
  for (int i = 0; i < 200000; ++i) {
    double candidates[] = {
        wide(rng),
        static_cast<double>(cents(rng)) / 100,
        std::round(wide(rng) / 1000),
        static_cast<double>(static_cast<float>(wide(rng) / 1e6)),
    };
    // random bit patterns with zero low bits hit the short-double forms
    uint64_t bits = rng() & ~uint64_t{0x3FFFFFFFF};
    // Clearing the low 34 bits leaves the 30 that the double form can hold. Patterns that are NaN
    // must be refused, as NaN would fail the equality below.
    std::memcpy(&candidates[3], &bits, sizeof bits);
    for (double v : candidates) {
      uint32_t rk;
      if (EncodeRK(rk, v)) {
        ++encoded;
        ASSERT_EQ(DecodeRK(rk), v) << std::hexfloat << v << " rk " << rk;
      }
    }
  }
  EXPECT_GT(encoded, 100000);
}

TEST(EncodeRK, ShortDoubleHundredthsOnlyWhenExact) {
  // Hundredths too large for the integer form whose x100 is a short double.
  int found = 0;
  for (int k = 1; k < 200; ++k) {
    // For k = 1 this is 10737418.24, whose hundredths, 2^30, exceed the integer limit of 2^29 - 1.
    const double v = std::ldexp(static_cast<double>(k), 30) / 100;
    uint32_t rk;
    if (EncodeRK(rk, v) && (rk & 3) == 1) {
      ++found;
      EXPECT_EQ(DecodeRK(rk), v);
    }
  }
  EXPECT_GT(found, 0);
}

TEST(DateSerials, ShiftAroundTheMissingLeapDay) {
  struct Case {
    double datetime, serial;
  } cases[] = {{2, 1}, {1, 0}, {60, 59}, {60.5, 59.5}, {61, 61}, {0.25, 0.25}, {-5, -5}, {45000, 45000}};
  for (const Case& c : cases) {
    EXPECT_EQ(DateTimeToSerial(c.datetime), c.serial) << c.datetime;
    // Datetimes 0.25 and 1.25 share the serial 0.25, and the way back picks 1.25, hence the added
    // day for values from 0 up to 1.
    EXPECT_EQ(SerialToDateTime(c.serial), c.datetime >= 1 || c.datetime < 0 ? c.datetime : c.datetime + 1)
        << c.serial;
  }
}

TEST(DateSerials, SerialToVarDateGivesADateVariant) {
  Variant v;
  SerialToVarDate(v, 59);
  EXPECT_TRUE(v.IsDate());
  EXPECT_EQ(v.AsDouble(), 60);
  SerialToVarDate(v, 61);
  EXPECT_EQ(v.AsDouble(), 61);
}

TEST(FloatToStrDot, OneOptionalDecimalWithADot) {
  struct Case {
    double v;
    const char* want;
  } cases[] = {{12, "12"}, {0.5, ".5"}, {0, ""}, {10.25, "10.3"}, {10.24, "10.2"}, {-3.5, "-3.5"},
               {11.96, "12"}, {0.04, ""}, {1e15, "1000000000000000"}};
  // The decimal is dropped when rounding makes it 0: 11.96 becomes 12, and 0.04 gives an empty
  // text.
  for (const Case& c : cases) EXPECT_EQ(FloatToStrDot(c.v), c.want) << c.v;
}

TEST(LineBreaksToCR, PairsAndLoneFeeds) {
  EXPECT_EQ(LineBreaksToCR(u"a\r\nb\nc\rd"), u"a\rb\rc\rd");
  EXPECT_EQ(LineBreaksToCR(u"\n\r\n\r"), u"\r\r\r");
  EXPECT_EQ(LineBreaksToCR(u""), u"");
}

TEST(DirExists, FoldersOnly) {
  EXPECT_TRUE(DirExists(u"/tmp"));
  EXPECT_FALSE(DirExists(u"/proc/self/status"));
  EXPECT_FALSE(DirExists(u"/no/such/folder"));
}

}  // namespace
}  // namespace rz
