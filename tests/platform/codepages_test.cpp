/*
 * Checks conversion between bytes and UTF-16 text for several code pages, including what stands in
 * for characters or bytes that cannot be converted. It also covers the default ANSI page, which is
 * derived from a locale name or set by hand, and the error for unknown pages.
 */
#include "platform/codepages.h"

#include <gtest/gtest.h>

namespace rz {
namespace {

TEST(CodePages, DecodesAndEncodesWindowsPages) {
  struct Case { int cp; std::string bytes; WideString text; };
  const Case cases[] = {
      {1251, "\xcf\xf0\xe8\xe2\xe5\xf2", u"Привет"},
      {1251, "\xa8\xb8", u"Ёё"},
      {1252, "caf\xe9 \x80", u"café €"},
      {1250, "\x8a", u"Š"},
      {CP_UTF8, "\xd0\x96", u"Ж"},
      {866, "\x8f", u"П"},
      {20866, "\xf0", u"П"},
  };
  // Each pair is converted both ways, so a new case must survive the round trip.
  for (const auto& c : cases) {
    EXPECT_EQ(CodePageToWide(c.bytes, c.cp), c.text) << c.cp;
    EXPECT_EQ(WideToCodePage(c.text, c.cp), c.bytes) << c.cp;
  }
}

TEST(CodePages, UnrepresentableCharactersBecomeQuestionMarks) {
  EXPECT_EQ(WideToCodePage(u"a\u4E2Db", 1251), "a?b");
  EXPECT_EQ(WideToCodePage(u"Ж", 1252), "?");
  // No best-fit substitutes: a Latin letter with macron is not turned into A.
  EXPECT_EQ(WideToCodePage(u"\u0100", 1252), "?");
  // A surrogate pair is two units but one character, so it gives a single question mark.
  EXPECT_EQ(WideToCodePage(u"\U0001F600", 1251), "?");
  EXPECT_EQ(WideToCodePage(WideString{0xD800}, 1251), "?");
  EXPECT_EQ(WideToCodePage(u"\uFEFFa\u200B", 1251), "?a?");  // ignorable characters too
}

TEST(CodePages, Utf8IllFormedInputBecomesReplacementPerSubpart) {
  struct Case { std::string bytes; WideString text; };
  // An overlong form or an encoded surrogate is replaced byte by byte, so ED A0 80 gives three
  // marks.
  const Case cases[] = {
      {"", u""},
      {"\xef\xbb\xbfx", u"\uFEFFx"},  // the signature is kept
      {"a\xe2\x82z", u"a\uFFFDz"},     // truncated sequence: one replacement
      {"\xc0\xaf", u"\uFFFD\uFFFD"},
      {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"\xff", u"\uFFFD"},
      {"\xf0\x9f\x98\x80", u"\U0001F600"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8BytesToWide(c.bytes), c.text) << c.bytes;
}

TEST(CodePages, AnsiCodePageSetting) {
  EXPECT_EQ(AnsiCodePageForLocale("ru_RU.UTF-8"), 1251);
  EXPECT_EQ(AnsiCodePageForLocale("uk_UA"), 1251);
  EXPECT_EQ(AnsiCodePageForLocale("sr_RS@latin"), 1252);
  EXPECT_EQ(AnsiCodePageForLocale("de_DE.UTF-8"), 1252);
  EXPECT_EQ(AnsiCodePageForLocale("C.UTF-8"), 1252);
  EXPECT_EQ(AnsiCodePageForLocale(""), 1252);
  // The setting is shared, so it is put back at the end for later tests. The same byte C6 reads as
  // Ж or Æ depending on it.
  const int saved = GetAnsiCodePage();
  SetAnsiCodePage(1251);
  EXPECT_EQ(AnsiToWide("\xc6"), u"Ж");
  EXPECT_EQ(WideToAnsi(u"Ж"), "\xc6");
  SetAnsiCodePage(1252);
  EXPECT_EQ(AnsiToWide("\xc6"), u"Æ");
  SetAnsiCodePage(saved);
}

TEST(CodePages, UnknownCodePageRaises) {
  EXPECT_FALSE(IsCodePageSupported(99999));
  EXPECT_TRUE(IsCodePageSupported(1251));
  EXPECT_THROW(CodePageToWide("x", 99999), EConvertError);
  EXPECT_THROW(WideToCodePage(u"x", 99999), EConvertError);
}

}  // namespace
}  // namespace rz
