/*
 * Keeps entries in chained buckets under key objects that are compared by value. Finding,
 * inserting and deleting choose the bucket from the key's hash code, and a match needs both an
 * equal hash and _Equals. The hash is cached in the entry, so a stored key must not change in a
 * way that alters its hash or equality.
 */
#include "model/xlshashtable.h"

namespace rz {

THashtable::THashtable(bool FreeKeys) : FFreeKeys(FreeKeys), Fields(InitialBuckets, nullptr) {}

THashtable::~THashtable() {
  for (THashtableEntry* head : Fields) {
    while (head) {
      THashtableEntry* next = head->Next;
      FreeEntry(head);
      head = next;
    }
  }
}

void THashtable::FreeEntry(THashtableEntry* Entry) const {
  if (FFreeKeys) delete Entry->Key;
  delete Entry;
}

// Both SetValue overloads call this first, so a mismatch throws before the table changes.
void THashtable::CheckOwnership(bool Owned) const {
  if (Owned != FFreeKeys) throw Exception("THashtable: key ownership does not match the table");
}

THashtableEntry* THashtable::FindEntry(const THashtableKey* Key) const {
  if (!Key) return nullptr;
  const uint32_t hash = HashOf(Key);
  for (THashtableEntry* e = Fields[hash & static_cast<uint32_t>(FieldMaxValue)]; e; e = e->Next)
    if (e->Hash == hash && e->Key->_Equals(Key)) return e;
  return nullptr;
}

THashtableEntry* THashtable::GetOrCreateEntry(const THashtableKey* Key, bool& Created) {
  if (!Key) throw Exception("THashtable: nil key");
  if (FieldCount > FieldMaxValue) Grow(1);
  Created = false;
  // With Created left false the passed key is not adopted, and the owning SetValue lets its
  // unique_ptr free it.
  if (THashtableEntry* found = FindEntry(Key)) return found;
  const uint32_t hash = HashOf(Key);
  THashtableEntry*& head = Fields[hash & static_cast<uint32_t>(FieldMaxValue)];
  THashtableEntry* e = CreateEntry().release();
  e->Key = Key;
  e->Hash = hash;
  e->Next = head;
  head = e;
  ++FieldCount;
  Created = true;
  return e;
}

void THashtable::Grow(int n) {
  const size_t oldCount = Fields.size();
  const size_t newCount = oldCount << n;
  // An FMaxCapacity of -1 means no limit; at a limit the bucket count stays and the chains
  // lengthen.
  if (FMaxCapacity != -1 && newCount > static_cast<size_t>(FMaxCapacity)) return;
  Fields.resize(newCount, nullptr);
  FieldMaxValue = static_cast<int>(newCount - 1);
  const uint32_t mask = static_cast<uint32_t>(FieldMaxValue);
  for (size_t i = 0; i < oldCount; ++i) {
    THashtableEntry** link = &Fields[i];
    while (THashtableEntry* e = *link) {
      // Growing from 16 to 32 buckets moves hash 20 from bucket 4 to 20, past the old buckets
      // still being walked.
      const size_t target = e->Hash & mask;
      if (target == i) {
        link = &e->Next;
        continue;
      }
      *link = e->Next;
      e->Next = Fields[target];
      Fields[target] = e;
    }
  }
}

void THashtable::DeleteKey(const THashtableKey* Key) {
  if (!Key) return;
  const uint32_t hash = HashOf(Key);
  for (THashtableEntry** link = &Fields[hash & static_cast<uint32_t>(FieldMaxValue)]; *link; link = &(*link)->Next) {
    THashtableEntry* e = *link;
    if (e->Hash == hash && e->Key->_Equals(Key)) {
      *link = e->Next;
      --FieldCount;
      // In an owning table this frees the stored key too, so a caller that passed that same object
      // must not use it afterwards.
      FreeEntry(e);
      return;
    }
  }
}

}  // namespace rz
