/*
 * Checks that the narrow and wide string builders return the text appended to them, and how their
 * buffers grow and are reused.
 */
#include "model/xlsstrb.h"

#include <gtest/gtest.h>

namespace rz {
namespace {

TEST(TStringBuilder, AllocatesNothingBeforeTheFirstCharacter) {
  TStringBuilder sb(0);
  EXPECT_EQ(sb.Capacity(), 0);
  EXPECT_EQ(sb.Value(), "");
  sb.AddString("");
  EXPECT_EQ(sb.Capacity(), 0);
  sb.Add('x');
  EXPECT_EQ(sb.Capacity(), 2000);
}

TEST(TStringBuilder, BuildsClearsAndReusesTheBuffer) {
  TStringBuilder sb(4);
  sb.AddString("abc");
  sb.Add('d');
  sb.AddString("efgh");
  EXPECT_EQ(sb.Value(), "abcdefgh");
  // The buffer is read with an explicit length, so nothing here relies on a terminating zero.
  EXPECT_EQ(std::string(sb.Buffer(), 3), "abc");
  const int64_t cap = sb.Capacity();
  sb.Clear();
  EXPECT_EQ(sb.Value(), "");
  sb.AddString("xy");
  EXPECT_EQ(sb.Value(), "xy");
  EXPECT_EQ(sb.Capacity(), cap);
  sb.SetValue("replaced text longer than before");
  EXPECT_EQ(sb.Value(), "replaced text longer than before");
}

TEST(TWideStringBuilder, GrowsByHalfAUnitThenByAtLeastHalfItsSize) {
  TWideStringBuilder sb;
  sb.AddString(WideString(2000, u'a'));
  EXPECT_EQ(sb.Capacity(), 2000);
  sb.Add(u'b');
  // One character more than 2000 adds half of 2000, giving 3000.
  EXPECT_EQ(sb.Capacity(), 3000);
  sb.AddString(WideString(10000, u'c'));  // one append needing more than a step
  // 2001 + 10000 is more than a growth step would give, so the capacity becomes exactly what is
  // needed.
  EXPECT_EQ(sb.Capacity(), 12001);
  EXPECT_EQ(sb.Length(), 12001);
  for (int i = 0; i < 100000; ++i) sb.Add(u'd');
  EXPECT_EQ(sb.Length(), 112001);
  EXPECT_LT(sb.Capacity(), 2 * 112001);
  const WideString v = sb.Value();
  EXPECT_EQ(v[2000], u'b');
  EXPECT_EQ(v.back(), u'd');
}

}  // namespace
}  // namespace rz
