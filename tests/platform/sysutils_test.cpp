/*
 * Checks conversion between UTF-8 and UTF-16, the two text forms of Exception, and integer
 * parsing. Bad text is replaced in the conversions but refused in the parsing, which reports it by
 * a false result, a default value or an exception, depending on the function called.
 */
#include "platform/sysutils.h"

#include <gtest/gtest.h>

namespace rz {
namespace {

TEST(Utf8Conversion, RoundTripsAllPlanes) {
  const std::string text = "a\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80";  // a, Zhe, euro, emoji
  const WideString wide = Utf8ToWide(text);
  // The emoji U+1F600 lies above 0xFFFF and takes a surrogate pair: 0xF600 remains after
  // subtracting 0x10000, giving 0xD800 + 0x3D and 0xDC00 + 0x200.
  EXPECT_EQ(wide, (WideString{u'a', 0x0416, 0x20AC, 0xD83D, 0xDE00}));
  EXPECT_EQ(WideToUtf8(wide), text);
}

TEST(Utf8Conversion, IllFormedInputBecomesReplacementCharacters) {
  struct Case { std::string in; WideString out; };
  // Each rejected byte yields its own U+FFFD, so a truncated two-byte prefix gives two of them,
  // not one.
  const Case cases[] = {
      {"\xFF", u"\uFFFD"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},     // overlong form
      {"\xE2\x82", u"\uFFFD\uFFFD"},     // truncated sequence
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"x\x80y", u"x\uFFFDy"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToWide(c.in), c.out) << c.in;
}

TEST(Utf8Conversion, LoneSurrogateBecomesReplacement) {
  // The literal is split because "a" is a hex digit and would otherwise join the \xBD escape.
  EXPECT_EQ(WideToUtf8(WideString{0xD800, u'a'}), "\xEF\xBF\xBD" "a");
}

TEST(ExceptionText, KeepsUtf16AndUtf8Forms) {
  const Exception e(u"Ошибка");
  EXPECT_EQ(std::string(e.what()), "Ошибка");
  EXPECT_EQ(Exception("Ошибка").Message(), u"Ошибка");
}

}  // namespace
}  // namespace rz

namespace rz {
namespace {

TEST(StrToInt, ParsesLikeThePlatform) {
  struct Case { std::u16string_view text; bool ok; int32_t value; };
  const Case cases[] = {
      {u"0", true, 0},
      {u"42", true, 42},
      {u"   42", true, 42},          // leading spaces are skipped
      {u"42 ", false, 0},            // trailing ones are not
      {u"\t42", false, 0},           // only spaces count as blanks
      {u"+7", true, 7},
      {u"-7", true, -7},
      {u"007", true, 7},
      {u"", false, 0},
      {u"-", false, 0},
      {u"+-1", false, 0},
      {u"1.0", false, 0},
      {u"1e3", false, 0},
      {u"2147483647", true, 2147483647},
      {u"2147483648", false, 0},
      {u"-2147483648", true, INT32_MIN},
      {u"-2147483649", false, 0},
      {u"$FF", true, 255},
      {u"0x1f", true, 31},
      {u"x10", true, 16},
      {u"-$10", true, -16},
      {u"$FFFFFFFF", true, -1},      // hexadecimal fills all 32 bits
      {u"$100000000", false, 0},
      {u"$", false, 0},
      {u"0x", false, 0},
      {u"$G", false, 0},
  };
  for (const auto& c : cases) {
    // A nonzero start value exposes a parse that reports success without storing, even where 0 is
    // expected.
    int32_t v = 12345;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << WideToUtf8(c.text);
    if (c.ok) {
      EXPECT_EQ(v, c.value) << WideToUtf8(c.text);
    }
    // -99 is not a result in the table, so it can come from the default alone.
    EXPECT_EQ(StrToIntDef(c.text, -99), c.ok ? c.value : -99) << WideToUtf8(c.text);
  }
}

TEST(StrToInt, SixtyFourBitLimits) {
  int64_t v = 0;
  EXPECT_TRUE(TryStrToInt64(u"9223372036854775807", v));
  EXPECT_EQ(v, INT64_MAX);
  EXPECT_TRUE(TryStrToInt64(u"-9223372036854775808", v));
  EXPECT_EQ(v, INT64_MIN);
  EXPECT_FALSE(TryStrToInt64(u"9223372036854775808", v));
  EXPECT_TRUE(TryStrToInt64(u"$FFFFFFFFFFFFFFFF", v));
  EXPECT_EQ(v, -1);
  EXPECT_TRUE(TryStrToInt64(u"$FFFFFFFF", v));
  // Eight F digits stay positive in 64 bits, while the 32-bit parse above turns them into -1.
  EXPECT_EQ(v, 4294967295);
  EXPECT_EQ(StrToInt64Def(u"x", 5), 5);
}

TEST(StrToInt, RaisesConvertErrorWithTheText) {
  try {
    StrToInt(u"abc");
    // FAIL leaves the test when nothing was thrown.
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"'abc' is not a valid integer value");
  }
  EXPECT_EQ(IntToStr(-12), u"-12");
}

}  // namespace
}  // namespace rz
