/*
 * Exercises hash tables keyed by objects and the reference-counted key list built for saving.
 * SetKey finds or appends a key and moves one reference to it from the index passed in, while
 * SetKeyItem writes a fixed position without merging equal keys. The first positions, as many as
 * the default count, are defaults: they carry no reference count yet are treated as used. Before a
 * save, compaction numbers the used positions from 1 and lets keys that are equal once transformed
 * share a number. A small integer key and a list subclass supply the comparisons and the
 * transform.
 */
#include "model/xlslist2.h"

#include <gtest/gtest.h>

#include <random>

namespace rz {
namespace {

// A key of one number, transformed for a binary save to the number div 10 (so
// that 11 and 12 are equal once transformed).
class TNumKey : public THashtableKey {
 public:
  explicit TNumKey(int v) : V(v) {}
  std::unique_ptr<THashtableKey> Clone() const override { return std::make_unique<TNumKey>(V); }
  uint32_t _GetHashCode() const override { return static_cast<uint32_t>(V); }
  // The cast yields null for a null pointer or another key type, so both compare as unequal.
  bool _Equals(const THashtableKey* Other) const override {
    const auto* o = dynamic_cast<const TNumKey*>(Other);
    return o && o->V == V;
  }
  int V;
};

// Passes -1 as the default key, so a gap or an outside read can be told apart from the keys the
// tests store, which are not negative.
class TNumList : public TXLSObjectKeyList {
 public:
  TNumList(int DefaultCount, int StartIndex) : TXLSObjectKeyList(std::make_unique<TNumKey>(-1), DefaultCount, StartIndex) {}
  int Value(int Index) const { return static_cast<const TNumKey*>(GetKey(Index))->V; }

 protected:
  // Any nonzero mode divides by 10, and mode 0 gives a plain copy. Integer division truncates
  // toward zero, so the default key -1 becomes 0, not -1.
  std::unique_ptr<THashtableKey> TransformKey(const THashtableKey* Key) const override {
    if (!Key) return nullptr;
    const int v = static_cast<const TNumKey*>(Key)->V;
    return std::make_unique<TNumKey>(GetTransformMode() ? v / 10 : v);
  }
};

std::unique_ptr<TNumKey> K(int v) { return std::make_unique<TNumKey>(v); }

// Runs the compaction steps in order. The mode has to be set before the unique list is built,
// because TransformKey reads it. Save indexes are read after this returns, so they must survive
// both clearing the unique list and resetting the mode.
void Compact(TXLSObjectKeyList& list, int mode) {
  list.SetTransformMode(mode);
  list.CreateUniqueList();
  list.CreateReferredList2();
  list.ClearUniqueList();
  list.SetTransformMode(0);
}

TEST(THashtable, IntegerTableGrowsAndFindsEveryKey) {
  THashtableInteger table(true);
  for (int i = 0; i < 1000; ++i) table.SetValue(K(i * 7), i);
  EXPECT_EQ(table.Count(), 1000);
  for (int i = 0; i < 1000; ++i) {
    TNumKey probe(i * 7);
    EXPECT_EQ(table.GetValue(&probe), i);
  }
  // 3 is not a multiple of 7, so it was not stored.
  TNumKey missing(3);
  EXPECT_FALSE(table.KeyExists(&missing));
  EXPECT_EQ(table.GetValue(&missing), 0);
  EXPECT_FALSE(table.KeyExists(nullptr));
}

TEST(THashtable, OwningTableFreesAnEqualKeyAndKeepsTheStoredOne) {
  THashtableWidestring table(true);
  table.SetValue(K(5), u"a");
  table.SetValue(K(5), u"b");
  TNumKey probe(5);
  EXPECT_EQ(table.Count(), 1);
  EXPECT_EQ(table.GetValue(&probe), u"b");
  table.DeleteKey(&probe);
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.GetValue(&probe), u"");
}

// The constructor flag and the form of SetValue have to agree: an owning table takes a unique_ptr,
// a borrowing one a raw pointer. A mismatch would either leak the key or delete one the caller
// still holds, so it raises.
TEST(THashtable, OwnershipMismatchRaises) {
  THashtableInteger borrowed(false);
  EXPECT_THROW(borrowed.SetValue(K(1), 1), Exception);
  THashtableInteger owning(true);
  TNumKey k(1);
  EXPECT_THROW(owning.SetValue(&k, 1), Exception);
}

TEST(TXLSObjectKeyList, FindOrAddNeverStoresEqualKeysTwice) {
  TNumList list(0, 0);
  const int a = list.SetKey(-1, K(10));
  const int b = list.SetKey(-1, K(20));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(list.SetKey(-1, K(10)), 0);  // the start index itself: found by the index
  // The key already sits at index 0, so nothing is counted. The count of 2 below comes from the
  // two calls with -1 that returned 0.
  EXPECT_EQ(list.SetKey(0, K(10)), 0);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetRefCount(0), 2);
  EXPECT_EQ(list.GetRefCount(1), 1);
}

TEST(TXLSObjectKeyList, SetKeyMovesOneReference) {
  TNumList list(0, 1);
  // With a start index of 1, index 0 lies before the list, so no old position loses a reference.
  const int a = list.SetKey(0, K(1));  // index 1
  const int b = list.SetKey(0, K(2));  // index 2
  ASSERT_EQ(a, 1);
  ASSERT_EQ(b, 2);
  // Fast path: equal to the key at Index, no count changes.
  EXPECT_EQ(list.SetKey(b, K(2)), b);
  EXPECT_EQ(list.GetRefCount(b), 1);
  // Equal to another stored key: one reference moves.
  EXPECT_EQ(list.SetKey(b, K(1)), a);
  EXPECT_EQ(list.GetRefCount(a), 2);
  EXPECT_EQ(list.GetRefCount(b), 0);
  // This counts positions that have references, not the references themselves: a holds 2 and b
  // none, which gives 1.
  EXPECT_EQ(list.GetReferredCount(), 1);
  // A new key: appended, and the old index loses its reference.
  EXPECT_EQ(list.SetKey(a, K(3)), 3);
  EXPECT_EQ(list.GetRefCount(a), 1);
  EXPECT_EQ(list.GetRefCount(3), 1);
}

TEST(TXLSObjectKeyList, BorrowedKeyIsClonedAndLeftAlone) {
  TNumList list(0, 0);
  TNumKey mine(42);
  const int i = list.SetKey(-1, mine);
  EXPECT_NE(list.GetKey(i), &mine);
  EXPECT_EQ(list.Value(i), 42);
  EXPECT_EQ(mine.V, 42);
}

TEST(TXLSObjectKeyList, CountsNeverGoBelowZeroAndIgnoreDefaultsAndOutside) {
  TNumList list(2, 0);
  list.SetKeyItem(0, K(0));
  list.SetKeyItem(1, K(1));
  const int i = list.SetKey(-1, K(7));
  list.DecReferredCount(i);
  list.DecReferredCount(i);
  // Index i has no reference left to give and position 0 is a default, so neither count changes.
  list.ReplaceIndex(i, 0);
  EXPECT_EQ(list.GetRefCount(i), 0);
  EXPECT_EQ(list.GetReferredCount(), 0);
  list.IncReferredCount(0);
  list.IncReferredCount(99);
  list.ReplaceIndex(-5, 1);
  EXPECT_EQ(list.GetRefCount(0), 0);
  EXPECT_EQ(list.GetRefCount(1), 0);
  // Defaults count as used although their reference count stays 0.
  EXPECT_TRUE(list.IsUsed(0));
  EXPECT_FALSE(list.IsUsed(i));
  EXPECT_FALSE(list.IsUsed(99));
}

TEST(TXLSObjectKeyList, GapsHoldTheDefaultKeyAndOutsideReadsIt) {
  TNumList list(0, 0);
  list.SetKeyItem(3, K(30));
  EXPECT_EQ(list.Count(), 4);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list.Value(i), -1);
  EXPECT_EQ(list.Value(3), 30);
  EXPECT_EQ(list.Value(100), -1);
  EXPECT_FALSE(list.IsUsed(1));
  EXPECT_THROW(list.SetKeyItem(-1, K(1)), Exception);
  // MaxListSize is an exclusive bound: the position equal to it is already refused.
  EXPECT_THROW(list.SetKeyItem(TXLSObjectKeyList::MaxListSize, K(1)), Exception);
}

TEST(TXLSObjectKeyList, SetKeyItemOverEqualDefaultsKeepsTheIndexValid) {
  TNumList list(4, 0);
  // SetKeyItem does not merge, so four separate positions end up holding equal keys.
  for (int i = 0; i < 4; ++i) list.SetKeyItem(i, K(5));
  // Points the lookup for key 5 at position 0, so the next result does not depend on which of the
  // four copies was indexed last.
  list.SetKeyIndex(TNumKey(5), 0);
  EXPECT_EQ(list.SetKey(-1, K(5)), 0);
  // Replacing the position whose key object the index holds must re-map.
  list.SetKeyItem(0, K(6));
  EXPECT_EQ(list.SetKey(-1, K(5)), 1);  // the first position still holding it
  EXPECT_EQ(list.SetKey(-1, K(6)), 0);
  list.SetKeyItem(3, K(7));
  const int again = list.SetKey(-1, K(7));
  // The new key is found at the position it was written to, and nothing is appended.
  EXPECT_EQ(again, 3);
  EXPECT_EQ(list.Count(), 4);
}

TEST(TXLSObjectKeyList, CompactionWithoutTransformSavesUsedInOrder) {
  TNumList list(1, 0);
  list.SetKeyItem(0, K(0));
  const int a = list.SetKey(-1, K(1));
  const int b = list.SetKey(-1, K(2));
  const int c = list.SetKey(-1, K(3));
  list.DecReferredCount(b);
  Compact(list, 0);
  // Default 0, a and c are saved. Save indexes start at 1 so that 0 can mean "not saved", the
  // answer for b and for the outside index 77.
  EXPECT_EQ(list.GetReferredListSize(), 3);
  EXPECT_EQ(list.GetSaveIndex(0), 1);
  EXPECT_EQ(list.GetSaveIndex(a), 2);
  EXPECT_EQ(list.GetSaveIndex(b), 0);
  EXPECT_EQ(list.GetSaveIndex(c), 3);
  EXPECT_EQ(list.GetSaveIndex(77), 0);
  // This direction counts from 0: entry 2 is the third saved key, the one with save index 3.
  EXPECT_EQ(list.GetReferredIndex(2), c);
  EXPECT_THROW(list.GetReferredIndex(3), Exception);
}

TEST(TXLSObjectKeyList, CompactionWithTransformSharesSaveIndexes) {
  TNumList list(2, 0);
  list.SetKeyItem(0, K(5));   // transforms to 0
  list.SetKeyItem(1, K(6));   // transforms to 0 too: both defaults are saved
  const int a = list.SetKey(-1, K(11));
  const int b = list.SetKey(-1, K(12));  // equal to a once transformed
  const int c = list.SetKey(-1, K(7));   // equal to position 0 once transformed
  const int unused = list.SetKey(-1, K(13));
  list.DecReferredCount(unused);
  Compact(list, 0x600);
  // Positions 0 and 1 are both written despite equal transforms, since defaults keep their places.
  // 11 and 12 both become 1 and share save index 3. 7 becomes 0 and takes the save index of
  // position 0, the first match.
  EXPECT_EQ(list.GetReferredListSize(), 3);
  EXPECT_EQ(list.GetSaveIndex(0), 1);
  EXPECT_EQ(list.GetSaveIndex(1), 2);
  EXPECT_EQ(list.GetSaveIndex(a), 3);
  EXPECT_EQ(list.GetSaveIndex(b), 3);
  // Sharing a save index does not redirect b to a in the list itself.
  EXPECT_EQ(list.GetOrigIndex(b), b);
  EXPECT_EQ(list.GetSaveIndex(c), 1);
  EXPECT_EQ(list.GetSaveIndex(unused), 0);
  EXPECT_EQ(list.GetTransformMode(), 0);
}

TEST(TXLSObjectKeyList, CompactionWithGapsSavesDefaultGapsOnly) {
  TNumList list(2, 0);
  list.SetKeyItem(5, K(50));  // positions 0..4 hold the default key
  Compact(list, 0x500);
  // Two defaults plus position 5. The gaps 2 to 4 have no references, so they are left out.
  EXPECT_EQ(list.GetReferredListSize(), 3);
  EXPECT_EQ(list.GetSaveIndex(0), 1);
  EXPECT_EQ(list.GetSaveIndex(1), 2);  // equal to 0, but a default position
  EXPECT_EQ(list.GetSaveIndex(3), 0);
  EXPECT_EQ(list.GetSaveIndex(5), 3);
  EXPECT_EQ(list.Value(list.GetReferredIndex(2)), 50);
}

// Random edits keep the counts consistent and the index pointing at equal keys.
TEST(TXLSObjectKeyList, RandomEditsKeepCountsAndIndexConsistent) {
  TNumList list(3, 0);
  // The fixed seed repeats the same edits on each run, so the step number in a failure message can
  // be reproduced.
  std::mt19937 rng(12345);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int step = 0; step < 5000; ++step) {
    // Runs from -1 to Count(), so both ends fall just outside the list. With 10 entries, pick(12)
    // gives 0 to 11 and the index -1 to 10.
    const int index = pick(list.Count() + 2) - 1;
    switch (pick(5)) {
      case 0: list.SetKey(index, K(pick(25))); break;
      case 1: list.ReplaceIndex(index, pick(list.Count() + 1)); break;
      case 2: list.DecReferredCount(index); break;
      case 3: list.IncReferredCount(index); break;
      // Positions up to 39 with only 25 different keys produce gaps as well as many equal keys.
      default: list.SetKeyItem(pick(40), K(pick(25))); break;
    }
    // Counted afresh from the single positions to check the total that the list keeps itself.
    int referred = 0;
    for (int i = 0; i < list.Count(); ++i) {
      const int count = list.GetRefCount(i);
      ASSERT_GE(count, 0);
      ASSERT_TRUE(i >= 3 || count == 0) << "default position counted";
      if (count > 0) ++referred;
    }
    ASSERT_EQ(list.GetReferredCount(), referred) << step;
  }
  const int size = list.Count();
  for (int i = 0; i < size; ++i) {
    const TNumKey probe(list.Value(i));
    const int found = list.SetKey(-1, probe);
    // Equal keys may sit at several positions, so the value is compared and not the index.
    ASSERT_EQ(list.Value(found), probe.V);
    // Gives back the reference that the lookup just added.
    list.DecReferredCount(found);
  }
  EXPECT_EQ(list.Count(), size);  // every stored key was found, none added
}

TEST(TXLSObjectKeyList, ClearKeepsDefaultsSetting) {
  TNumList list(3, 0);
  list.SetKey(-1, K(1));
  list._Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.GetReferredCount(), 0);
  EXPECT_EQ(list.GetDefaultCount(), 3);
  // The new key goes to position 0 of the emptied list, although that position belongs to the
  // defaults.
  EXPECT_EQ(list.SetKey(-1, K(1)), 0);
}

}  // namespace
}  // namespace rz
