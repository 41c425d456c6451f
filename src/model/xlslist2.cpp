/*
 * Keeps two structures in step: FList, whose entries own the keys, and FHash, which maps those
 * same key objects to indexes, so a key has to leave FHash before its entry frees it. SetKey goes
 * through FindOrAdd, which answers from FHash or appends, while SetKeyItem overwrites a chosen
 * position. Both maintain the entry counts and FReferredCount, the number of non-default positions
 * whose count is above 0. For saving, CreateUniqueList has to run before CreateReferredList2,
 * which looks up and updates FUlist while it fills FReferredList and the entries' FIndex.
 */
#include "model/xlslist2.h"

#include <string>

namespace rz {

TXLSObjectKeyList::TXLSObjectKeyList(std::unique_ptr<THashtableKey> DefaultKey, int DefaultCount, int StartIndex)
    : FHash(std::make_unique<THashtableInteger>(false)),
      FDefaultKey(std::move(DefaultKey)),
      FStartIndex(StartIndex),
      FDefaultCount(DefaultCount) {}

TXLSObjectKeyList::~TXLSObjectKeyList() = default;

void TXLSObjectKeyList::_Clear() {
  // The index is replaced before the entries go, because it points at keys that FList is about to
  // free.
  FHash = std::make_unique<THashtableInteger>(false);
  FList.clear();
  FUlist.reset();
  FReferredList.clear();
  FReferredCount = 0;
}

const THashtableKey* TXLSObjectKeyList::GetKey(int Index) const {
  return IsInside(Index) ? EntryAt(Index).FKey.get() : FDefaultKey.get();
}

// FReferredCount moves only on the step from 0 to 1, so counts of 2 and 5 on two positions add 2
// to it, not 7.
void TXLSObjectKeyList::GainReference(int Index) {
  if (IsCounted(Index) && ++EntryAt(Index).FRefCount == 1) ++FReferredCount;
}

void TXLSObjectKeyList::LoseReference(int Index) {
  if (!IsCounted(Index)) return;
  int& count = EntryAt(Index).FRefCount;
  if (count > 0 && --count == 0) --FReferredCount;
}

int TXLSObjectKeyList::Append(std::unique_ptr<THashtableKey> Key) {
  const int index = FStartIndex + Count();
  // The key object keeps its address when its unique_ptr moves into FList and when FList grows, so
  // the pointer handed to FHash stays valid.
  FHash->SetValue(Key.get(), index);
  FList.push_back(TXLSObjectKeyEntry{std::move(Key)});
  GainReference(index);
  return index;
}

int TXLSObjectKeyList::FindOrAdd(int Index, const THashtableKey& Key, std::unique_ptr<THashtableKey> Owned) {
  // An unchanged key is answered without a hash lookup, and the caller's reference stays where it
  // is.
  if (Index > FStartIndex && IsInside(Index) && EntryAt(Index).FKey->_Equals(&Key)) return Index;
  if (const int* found = FHash->Find(&Key)) {
    const int j = *found;
    if (j != Index) {
      LoseReference(Index);
      GainReference(j);
    }
    return j;
  }
  // Owned is null when the caller passed only a reference; the list then stores its own clone.
  const int added = Append(Owned ? std::move(Owned) : Key.Clone());
  LoseReference(Index);
  return added;
}

int TXLSObjectKeyList::SetKey(int Index, std::unique_ptr<THashtableKey> Key) {
  if (!Key) throw Exception("TXLSObjectKeyList: nil key");
  // Bound before the move: ownership passes to FindOrAdd's parameter, but the object stays at the
  // same address, so the reference remains usable there.
  const THashtableKey& key = *Key;
  return FindOrAdd(Index, key, std::move(Key));
}

int TXLSObjectKeyList::SetKey(int Index, const THashtableKey& Key) { return FindOrAdd(Index, Key, nullptr); }

// Takes the key of the entry at Index out of the index, so that the index
// never refers to a key that is about to be freed. When the index answered
// Index, the first other position with an equal key answers from now on.
void TXLSObjectKeyList::UnindexPosition(int Index) {
  const THashtableKey* old = EntryAt(Index).FKey.get();
  const int* mapped = FHash->Find(old);
  if (!mapped) return;
  int other = *mapped;
  // FHash may hold this entry's key object while answering another index, so the mapping is
  // removed in either case and rebuilt on the key of an entry that stays.
  FHash->DeleteKey(old);
  if (other == Index || !IsInside(other)) other = FirstEqualPosition(*old, Index);
  if (other >= FStartIndex) FHash->SetValue(EntryAt(other).FKey.get(), other);
}

int TXLSObjectKeyList::FirstEqualPosition(const THashtableKey& Key, int Except) const {
  for (int p = 0; p < Count(); ++p) {
    const int index = FStartIndex + p;
    if (index != Except && FList[static_cast<size_t>(p)].FKey->_Equals(&Key)) return index;
  }
  // One below the start can never be a position, so it serves as "none found".
  return FStartIndex - 1;
}

void TXLSObjectKeyList::SetKeyItem(int Index, std::unique_ptr<THashtableKey> Key) {
  if (!Key) throw Exception("TXLSObjectKeyList: nil key");
  if (Index < FStartIndex || Index - FStartIndex >= MaxListSize)
    throw Exception("TXLSObjectKeyList: index out of range (" + std::to_string(Index) + ")");
  int users = 0;
  if (IsInside(Index)) {
    // This has to precede the assignment to entry below, which frees the old key.
    UnindexPosition(Index);
    users = EntryAt(Index).FRefCount;
    // Taken off here and added back below, so replacing an entry already in use leaves the total
    // unchanged.
    if (users > 0 && !IsDefaultPosition(Index)) --FReferredCount;
  } else {
    while (FStartIndex + Count() < Index) FList.push_back(TXLSObjectKeyEntry{FDefaultKey->Clone()});
    // With start index 1 and three entries, Index 6 first fills 4 and 5 with default keys, then
    // adds the entry for 6. The fillers are neither indexed in FHash nor counted.
    FList.emplace_back();
  }
  FHash->SetValue(Key.get(), Index);
  TXLSObjectKeyEntry& entry = EntryAt(Index);
  entry = TXLSObjectKeyEntry{std::move(Key)};
  if (!IsDefaultPosition(Index)) {
    // The placed entry counts one reference, and keeps the users it had.
    entry.FRefCount = std::max(users, 1);
    ++FReferredCount;
  }
}

// When FHash lacks the key, as it can for a filler position, the entry's own key object is
// indexed, since the caller's Key may not outlive the call.
void TXLSObjectKeyList::SetKeyIndex(const THashtableKey& Key, int Index) {
  if (FHash->Find(&Key))
    FHash->SetValue(&Key, Index);  // the stored key stays; only the index changes
  else if (IsInside(Index) && EntryAt(Index).FKey->_Equals(&Key))
    FHash->SetValue(EntryAt(Index).FKey.get(), Index);
}

void TXLSObjectKeyList::ReplaceIndex(int OldIndex, int NewIndex) {
  // Without this, equal indexes with a count of 0 would end at 1: the loss is ignored at 0, but
  // the gain is not.
  if (OldIndex == NewIndex) return;
  LoseReference(OldIndex);
  GainReference(NewIndex);
}

void TXLSObjectKeyList::IncReferredCount(int Index) { GainReference(Index); }

void TXLSObjectKeyList::DecReferredCount(int Index) { LoseReference(Index); }

void TXLSObjectKeyList::ClearAllReferredCount() {
  for (TXLSObjectKeyEntry& e : FList) e.FRefCount = 0;
  FReferredCount = 0;
}

int TXLSObjectKeyList::GetRefCount(int Index) const { return IsInside(Index) ? EntryAt(Index).FRefCount : 0; }

bool TXLSObjectKeyList::IsUsed(int Index) const {
  return IsInside(Index) && (EntryAt(Index).FRefCount > 0 || IsDefaultPosition(Index));
}

std::unique_ptr<THashtableKey> TXLSObjectKeyList::TransformKey(const THashtableKey* Key) const {
  return Key ? Key->Clone() : nullptr;
}

void TXLSObjectKeyList::CreateUniqueList() {
  FUlist.reset();
  // Mode 0 leaves FUlist null, which makes CreateReferredList2 give each used position a save
  // index of its own.
  if (FTransformMode == 0) return;
  FUlist = std::make_unique<THashtableInteger>(true);
  for (const TXLSObjectKeyEntry& e : FList) {
    std::unique_ptr<THashtableKey> t = TransformKey(e.FKey.get());
    if (t && !FUlist->KeyExists(t.get())) FUlist->SetValue(std::move(t), 0);
  }
}

void TXLSObjectKeyList::CreateReferredList2() {
  FReferredList.clear();
  FReferredList.reserve(static_cast<size_t>(FReferredCount + FDefaultCount));
  auto place = [this](TXLSObjectKeyEntry& e, int index) {
    FReferredList.push_back(index);
    e.FIndex = static_cast<int>(FReferredList.size());
  };
  for (int p = 0; p < Count(); ++p) {
    const int index = FStartIndex + p;
    TXLSObjectKeyEntry& e = FList[static_cast<size_t>(p)];
    e.FIndex = 0;
    if (!IsUsed(index)) continue;
    e.FOrigIndex = index;
    if (!FUlist) {
      place(e, index);
      continue;
    }
    // If used non-default positions 1, 2 and 3 have transforms A, B and A, they get save indexes
    // 1, 2 and 1, and FReferredList holds 1 and 2.
    std::unique_ptr<THashtableKey> t = TransformKey(e.FKey.get());
    const int* saved = FUlist->Find(t.get());
    if (!saved) throw Exception("CreateReferredList: Unique key not found!");
    if (*saved == 0) {  // the first used position with this transform represents it
      place(e, index);
      FUlist->SetValue(std::move(t), e.FIndex);
    } else if (IsDefaultPosition(index)) {
      // A default position takes its own saved place even when its transform is already
      // represented; FUlist keeps the earlier index for later matches.
      place(e, index);
    } else {
      e.FIndex = *saved;
    }
  }
}

int TXLSObjectKeyList::GetSaveIndex(int Index) const { return IsInside(Index) ? EntryAt(Index).FIndex : 0; }

int TXLSObjectKeyList::GetOrigIndex(int Index) const { return IsInside(Index) ? EntryAt(Index).FOrigIndex : 0; }

int TXLSObjectKeyList::GetReferredIndex(int i) const {
  if (i < 0 || i >= GetReferredListSize())
    throw Exception("TXLSObjectKeyList: saved place out of range (" + std::to_string(i) + ")");
  return FReferredList[static_cast<size_t>(i)];
}

}  // namespace rz
