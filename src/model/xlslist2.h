// TXLSObjectKeyList: a de-duplicating list of immutable keys at stable
// indexes, with reference counts and the save compaction that every writer
// shares. The format lists (fonts, borders, fills, XFs) derive from it.
//
// Index means FStartIndex + position. The first FDefaultCount positions are
// default positions: always saved, never reference-counted.
//
// Reference counts (the users of an index are cells, rows, columns and the
// formats that refer to a part):
// - SetKey(Index, Key): find-or-add; the caller's one reference moves from
//   Index (its previous index) to the answer.
// - ReplaceIndex(Old, New): one reference moves from Old to New.
// - IncReferredCount / DecReferredCount: one reference gained / lost.
// - No count goes below 0; indexes outside the list and default positions are
//   ignored by all of them.
//
// Save compaction: CreateUniqueList, CreateReferredList2, ClearUniqueList give
// every used position its 1-based save index (GetSaveIndex; 0 = not saved)
// and the saved positions in save order (GetReferredKey). Under a binary
// transform mode positions whose transformed keys are equal share one save
// index.
#pragma once

#include <memory>
#include <vector>

#include "model/xlshashtable.h"

namespace rz {

struct TXLSObjectKeyEntry {
  std::unique_ptr<THashtableKey> FKey;
  int FRefCount = 0;   // users of this index (never counted on default positions)
  int FIndex = 0;      // 1-based save index of the last compaction; 0 = not saved
  int FOrigIndex = 0;  // position recorded by the last compaction
};

class TXLSObjectKeyList {
 public:
  // Positions beyond this are refused (an index taken from a file).
  static constexpr int MaxListSize = 1 << 20;

  TXLSObjectKeyList(std::unique_ptr<THashtableKey> DefaultKey, int DefaultCount, int StartIndex = 1);
  TXLSObjectKeyList(const TXLSObjectKeyList&) = delete;
  TXLSObjectKeyList& operator=(const TXLSObjectKeyList&) = delete;
  virtual ~TXLSObjectKeyList();

  // Frees every entry; defaults, the default key and the start index stay.
  void _Clear();

  int Count() const { return static_cast<int>(FList.size()); }
  int GetStartIndex() const { return FStartIndex; }
  int GetDefaultCount() const { return FDefaultCount; }
  void SetDefaultCount(int Count) { FDefaultCount = Count; }
  int GetTransformMode() const { return FTransformMode; }
  void SetTransformMode(int Mode) { FTransformMode = Mode; }
  int GetReferredCount() const { return FReferredCount; }
  bool IsInside(int Index) const { return Index >= FStartIndex && Index - FStartIndex < Count(); }

  // The stored key, or the default key outside the list. Owned by the list.
  const THashtableKey* GetKey(int Index) const;
  const THashtableKey* GetDefaultKey() const { return FDefaultKey.get(); }
  void SetDefaultKey(std::unique_ptr<THashtableKey> Key) { FDefaultKey = std::move(Key); }

  // Find-or-add: the index of a stored key equal to Key, or of Key appended.
  // Index is the caller's previous index; its reference moves to the answer.
  int SetKey(int Index, std::unique_ptr<THashtableKey> Key);
  int SetKey(int Index, const THashtableKey& Key);  // stores a clone when needed
  // Places Key at exactly Index (positions in between hold the default key).
  // Raises for an index below the start or beyond MaxListSize.
  void SetKeyItem(int Index, std::unique_ptr<THashtableKey> Key);
  // Lookups of keys equal to Key answer Index (Key must equal the key at Index).
  void SetKeyIndex(const THashtableKey& Key, int Index);

  void ReplaceIndex(int OldIndex, int NewIndex);
  void IncReferredCount(int Index);
  void DecReferredCount(int Index);
  void ClearAllReferredCount();
  int GetRefCount(int Index) const;
  bool IsUsed(int Index) const;

  void CreateUniqueList();
  // Raises "CreateReferredList: Unique key not found!" when a transform is
  // not found in the unique list.
  void CreateReferredList2();
  void ClearUniqueList() { FUlist.reset(); }
  virtual int GetSaveIndex(int Index) const;
  int GetOrigIndex(int Index) const;
  int GetReferredListSize() const { return static_cast<int>(FReferredList.size()); }
  // The index of the saved place i (0-based); raises outside the list.
  int GetReferredIndex(int i) const;
  const THashtableKey* GetReferredKey(int i) const { return GetKey(GetReferredIndex(i)); }

 protected:
  // The key as the current transform mode compares and writes it.
  virtual std::unique_ptr<THashtableKey> TransformKey(const THashtableKey* Key) const;
  bool IsDefaultPosition(int Index) const { return Index - FStartIndex < FDefaultCount; }
  TXLSObjectKeyEntry& EntryAt(int Index) { return FList[static_cast<size_t>(Index - FStartIndex)]; }
  const TXLSObjectKeyEntry& EntryAt(int Index) const { return FList[static_cast<size_t>(Index - FStartIndex)]; }

 private:
  bool IsCounted(int Index) const { return IsInside(Index) && !IsDefaultPosition(Index); }
  void GainReference(int Index);
  void LoseReference(int Index);
  int Append(std::unique_ptr<THashtableKey> Key);
  void UnindexPosition(int Index);
  // The first index other than Except that holds a key equal to Key, or
  // FStartIndex - 1.
  int FirstEqualPosition(const THashtableKey& Key, int Except) const;
  int FindOrAdd(int Index, const THashtableKey& Key, std::unique_ptr<THashtableKey> Owned);

  std::unique_ptr<THashtableInteger> FHash;  // key -> index; refers to the entries' keys
  std::vector<TXLSObjectKeyEntry> FList;
  int FTransformMode = 0;
  std::unique_ptr<THashtableInteger> FUlist;  // transformed key -> save index (0 until placed)
  int FReferredCount = 0;
  std::unique_ptr<THashtableKey> FDefaultKey;
  int FStartIndex;
  int FDefaultCount;
  std::vector<int> FReferredList;  // indexes of the saved entries, in save order
};

}  // namespace rz
