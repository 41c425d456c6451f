/*
 * Checks the hash functions, then the string-keyed tables and the sparse arrays addressed by
 * integer index: insertion, growth, key order, deletion and object ownership. A key's bucket is
 * its hash masked by the bucket count, so the order tests pick letters whose hashes meet in one
 * bucket and read the chains back through Keys(). The ownership tests count live objects with a
 * small helper type instead of looking inside the table.
 */
#include "model/xlshash.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace rz {
namespace {

TEST(WideStringHash, MatchesTheMultiplyBy33Rule) {
  // No characters leave h at 0, and 0 + (0 >> 5) is still 0.
  EXPECT_EQ(WideStringHash(u""), 0u);
  // "ab": h = 97 * 33 + 98 = 3299; 3299 + (3299 >> 5) = 3402
  EXPECT_EQ(WideStringHash(u"ab"), 3402u);
  // wraps in unsigned 32-bit arithmetic without trapping
  EXPECT_NE(WideStringHash(std::u16string(100, u'\xFFFF')), 0u);
}

TEST(DoubleHash, CombinesTheTwoHalves) {
  // lo = 1, hi = 2: t = 35, 35 + 1 = 36
  EXPECT_EQ(DoubleHash(uint64_t{0x0000000200000001}), 36u);
  EXPECT_EQ(DoubleHash(0.0), 0u);
}

TEST(THashInteger, KeysAreCaseSensitiveAndMissingReadsZero) {
  THashInteger h;
  h.SetValue(u"A", 1);
  h.SetValue(u"a", 2);
  EXPECT_EQ(h.Count(), 2);
  EXPECT_EQ(h.GetValue(u"A"), 1);
  EXPECT_EQ(h.GetValue(u"a"), 2);
  EXPECT_EQ(h.GetValue(u"b"), 0);
  EXPECT_FALSE(h.KeyExists(u"b"));
}

TEST(THashInteger, GrowsWhenFullOnAnySetAndKeepsEveryKey) {
  THashInteger h;
  for (int i = 0; i < 8; ++i) h.SetValue(IndexKey(i), i);
  EXPECT_EQ(h.BucketCount(), 8);
  // The fullness check runs before the key is looked up: with 8 entries in 8 buckets even an
  // overwrite doubles the table, while Count() stays 8.
  h.SetValue(IndexKey(3), 33);  // existing key still triggers the growth
  EXPECT_EQ(h.BucketCount(), 16);
  EXPECT_EQ(h.Count(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(h.GetValue(IndexKey(i)), i == 3 ? 33 : i);
  for (int i = 8; i < 5000; ++i) h.SetValue(IndexKey(i), i);
  for (int i = 8; i < 5000; ++i) ASSERT_EQ(h.GetValue(IndexKey(i)), i);
  EXPECT_GE(h.BucketCount(), h.Count());
}

TEST(THashInteger, KeyOrderIsBucketOrderNewestFirst) {
  THashInteger h;
  // "a" = 97 -> bucket 97+3=100 & 7 = 4; "i" = 105 -> 108 & 7 = 4; "b" -> 101&7=5
  h.SetValue(u"a", 1);
  h.SetValue(u"b", 2);
  // Lands in bucket 4 in front of "a", so the walk gives i, a from bucket 4 and then b from bucket
  // 5.
  h.SetValue(u"i", 3);
  EXPECT_EQ(h.Keys(), (std::vector<WideString>{u"i", u"a", u"b"}));
  h.SetValue(u"a", 10);  // replacing keeps the position
  EXPECT_EQ(h.Keys(), (std::vector<WideString>{u"i", u"a", u"b"}));
}

TEST(THashInteger, GrowthMovesEntriesInFrontOfTheirNewBucket) {
  THashInteger h;
  // Buckets (of 8 / of 16): a 4/4, i 4/12, q 4/4, y 4/12, b 5, c 6, d 7, e 0/8.
  for (const char16_t* k : {u"a", u"i", u"q", u"y", u"b", u"c", u"d", u"e"}) h.SetValue(k, 1);
  EXPECT_EQ(h.Keys(), (std::vector<WideString>{u"e", u"y", u"q", u"i", u"a", u"b", u"c", u"d"}));
  // The table holds 8 keys in 8 buckets, so this overwrite triggers the growth. The old chain y,
  // q, i, a is walked from its head.
  h.SetValue(u"a", 2);
  // Bucket 4 keeps q, a in order; i then y are pushed in front of bucket 12.
  EXPECT_EQ(h.Keys(), (std::vector<WideString>{u"q", u"a", u"b", u"c", u"d", u"e", u"i", u"y"}));
}

TEST(THashInteger, PrefixKeysCompareExactly) {
  THashInteger h;
  for (const char16_t* k : {u"ab", u"abc", u"Ab", u"a", u"b"}) h.SetValue(k, 1);
  std::vector<WideString> got = h.Keys(u"ab");
  // Keys() returns bucket order, so sorting keeps the expectation free of hash details.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<WideString>{u"ab", u"abc"}));
}

TEST(THashInteger, DeleteKeyRemovesOnlyThatKey) {
  THashInteger h;
  h.SetValue(u"x", 1);
  h.SetValue(u"y", 2);
  h.DeleteKey(u"x");
  h.DeleteKey(u"missing");
  EXPECT_FALSE(h.KeyExists(u"x"));
  EXPECT_EQ(h.GetValue(u"y"), 2);
  EXPECT_EQ(h.Count(), 1);
}

TEST(SparseArrays, MissingIndexesReadTheirDefaults) {
  TIntegerArray ints;
  TWideStringArray texts;
  TBoolArray flags;
  // A missing integer index reads -1, unlike THashInteger, where a missing key reads 0.
  EXPECT_EQ(ints.GetValue(5), -1);
  EXPECT_EQ(texts.GetValue(5), u"");
  EXPECT_FALSE(flags.GetValue(5));
  ints.SetValue(-3, 7);
  ints.SetValue(3, 8);
  texts.SetValue(0, u"zero");
  flags.SetValue(1, true);
  EXPECT_EQ(ints.GetValue(-3), 7);
  EXPECT_EQ(ints.GetValue(3), 8);
  // The index is stored under its decimal text, sign included, so -3 and 3 are separate entries.
  EXPECT_TRUE(ints.KeyExists(u"-3"));
  EXPECT_EQ(texts.GetValue(0), u"zero");
  EXPECT_TRUE(flags.GetValue(1));
  ints.Delete(3);
  EXPECT_FALSE(ints.KeyExists(3));
}

// Counts its live instances in the caller's integer, which must therefore outlive each instance.
struct Tracked {
  explicit Tracked(int* alive) : FAlive(alive) { ++*FAlive; }
  ~Tracked() { --*FAlive; }
  int* FAlive;
};

TEST(THashObject, OwningTableFreesReplacedDeletedAndRemainingObjects) {
  int alive = 0;
  {
    THashObject<Tracked> h;
    h.SetValue(u"k", new Tracked(&alive));
    Tracked* second = new Tracked(&alive);
    h.SetValue(u"k", second);
    EXPECT_EQ(alive, 1);
    // Freeing the old value before comparing pointers would leave the table holding a dead object
    // here.
    h.SetValue(u"k", second);  // same object again: kept
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(h.GetValue(u"k"), second);
    h.SetValue(u"d", new Tracked(&alive));
    h.DeleteKey(u"d");
    EXPECT_EQ(alive, 1);
    // Left in the table together with "k", so the destructor has two objects to free at the end of
    // the scope.
    h.SetValue(u"e", new Tracked(&alive));
  }
  EXPECT_EQ(alive, 0);
}

TEST(TObjectArray, NonOwningArrayLeavesObjectsAlone) {
  int alive = 0;
  // These live on the stack, so an array that deleted its values would corrupt memory here.
  Tracked a(&alive), b(&alive);
  {
    TObjectArray<Tracked> arr(false);
    arr.SetValue(1, &a);
    arr.SetValue(1, &b);
    arr.SetValue(2, &a);
    arr.Delete(2);
    EXPECT_EQ(arr.GetValue(1), &b);
    EXPECT_EQ(arr.GetValue(2), nullptr);
  }
  EXPECT_EQ(alive, 2);
}

}  // namespace
}  // namespace rz
