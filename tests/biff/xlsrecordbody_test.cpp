#include "biff/xlsrecordbody.h"

#include <gtest/gtest.h>

#include <string>

namespace rz {
namespace {

// 8-bit texts decode alike whether they are plain ASCII or need the code
// page's converter; they end at a zero byte and at the end of the body.
TEST(XLSRecordBody, Text8DecodesInTheCodePage) {
  const struct {
    const char* what;
    std::string bytes;
    uint32_t pos, count, codePage;
    std::u16string text;
  } cases[] = {
      {"ASCII", "xabc", 1, 3, 1252, u"abc"},
      {"Latin 1", "caf\xE9", 0, 4, 1252, u"caf\u00E9"},
      {"Cyrillic", "\xC0\xE1", 0, 2, 1251, u"\u0410\u0431"},
      {"code page 0 reads as 1252", "\xE9t\xE9", 0, 3, 0, u"\u00E9t\u00E9"},
      {"zero byte ends the text", std::string("ab\0cd", 5), 0, 5, 1252, u"ab"},
      {"zero byte before a converted byte", std::string("a\0\xE9", 3), 0, 3, 1252, u"a"},
      {"cut at the end of the body", "abcdef", 4, 10, 1252, u"ef"},
      {"position past the body", "ab", 5, 1, 1252, u""},
      {"US-ASCII", "Az", 0, 2, 367, u"Az"},
      {"ASCII, then a byte above it, in 1250", "S\x8A", 0, 2, 1250, u"S\u0160"},
      {"a byte above ASCII in 1258", "\x80", 0, 1, 1258, u"\u20AC"},
      {"ASCII in 1251", "ok", 0, 2, 1251, u"ok"},
  };
  for (const auto& c : cases) {
    const TXLSRecordBody body(reinterpret_cast<const uint8_t*>(c.bytes.data()), static_cast<uint32_t>(c.bytes.size()));
    EXPECT_EQ(body.Text8(c.pos, c.count, c.codePage), c.text) << c.what;
  }
}

}  // namespace
}  // namespace rz
