/*
 * Checks replacing text in wide strings and writing byte strings to a stream.
 */
#include "model/wstream.h"

#include <gtest/gtest.h>

#include "platform/streams.h"

namespace rz {
namespace {

// Matches are taken from the left without overlap: in aaa the first two letters become b and the
// last stays, giving ba. An empty search text changes nothing.
TEST(WideStringReplace, ReplacesLeftToRightWithoutRescanning) {
  struct Case {
    const char16_t *s, *from, *to, *want;
  } cases[] = {
      {u"aaa", u"aa", u"b", u"ba"},
      {u"abcabc", u"b", u"", u"acac"},
      {u"aXa", u"a", u"aa", u"aaXaa"},  // inserted text is not scanned again
      {u"Abc", u"a", u"z", u"Abc"},     // case-sensitive
      {u"", u"a", u"b", u""},
      {u"abc", u"", u"z", u"abc"},
      {u"abc", u"abc", u"xyz", u"xyz"},
  };
  for (const Case& c : cases) EXPECT_EQ(WideStringReplace(c.s, c.from, c.to), c.want) << WideToUtf8(c.s);
}

TEST(WriteStringToStream, WritesTheBytesAsTheyAre) {
  TMemoryStream m;
  // The explicit length keeps the bytes after the zero.
  EXPECT_EQ(WriteStringToStream(m, std::string("a\0b", 3)), 3);
  EXPECT_EQ(WriteStringToStream(m, ""), 0);
  EXPECT_EQ(m.Bytes(), std::string("a\0b", 3));
}

}  // namespace
}  // namespace rz
