#include "platform/sysutils.h"

#include <gtest/gtest.h>

namespace rz {
namespace {

TEST(Utf8Conversion, RoundTripsAllPlanes) {
  const std::string text = "a\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80";  // a, Zhe, euro, emoji
  const WideString wide = Utf8ToWide(text);
  EXPECT_EQ(wide, (WideString{u'a', 0x0416, 0x20AC, 0xD83D, 0xDE00}));
  EXPECT_EQ(WideToUtf8(wide), text);
}

TEST(Utf8Conversion, IllFormedInputBecomesReplacementCharacters) {
  struct Case { std::string in; WideString out; };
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
  EXPECT_EQ(WideToUtf8(WideString{0xD800, u'a'}), "\xEF\xBF\xBD" "a");
}

TEST(ExceptionText, KeepsUtf16AndUtf8Forms) {
  const Exception e(u"Ошибка");
  EXPECT_EQ(std::string(e.what()), "Ошибка");
  EXPECT_EQ(Exception("Ошибка").Message(), u"Ошибка");
}

}  // namespace
}  // namespace rz
