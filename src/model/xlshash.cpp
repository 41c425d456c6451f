/*
 * Stores entries under UTF-16 string keys in chained buckets and supplies the hash functions.
 * Finding, inserting and deleting hash the key, mask the hash down to a bucket and walk that
 * bucket's chain. Each entry keeps its full hash, so growing relinks entries without hashing their
 * keys again.
 */
#include "model/xlshash.h"

#include <cstring>
#include <utility>

namespace rz {

uint32_t WideStringHash(std::u16string_view s) noexcept {
  uint32_t h = 0;
  for (char16_t c : s) h = h * 33 + c;
  // The shift folds higher bits into the low ones that pick the bucket. "AB" gives 65 * 33 + 66 =
  // 2211, then 2211 + 69 = 2280, which is bucket 0 of 8.
  return h + (h >> 5);
}

uint32_t DoubleHash(uint64_t bits) noexcept {
  const auto lo = static_cast<uint32_t>(bits);
  const auto hi = static_cast<uint32_t>(bits >> 32);
  const uint32_t t = lo * 33 + hi;
  return t + (t >> 5);
}

uint32_t DoubleHash(double value) noexcept {
  uint64_t bits;
  // Hashes the bit pattern, so 0.0 and -0.0 compare equal as numbers yet hash differently.
  std::memcpy(&bits, &value, sizeof bits);
  return DoubleHash(bits);
}

WideString IndexKey(int32_t Index) {
  const std::string digits = std::to_string(Index);
  return WideString(digits.begin(), digits.end());
}

THash::THash() : Fields(8, nullptr) {}

THash::~THash() {
  for (THashEntry* head : Fields) {
    while (head) delete std::exchange(head, head->Next);
  }
}

THashEntry*& THash::Bucket(uint32_t hash) const {
  // The mask works as a modulo because the bucket count is a power of two.
  return Fields[hash & static_cast<uint32_t>(FieldMaxValue)];
}

THashEntry* THash::FindEntry(std::u16string_view Key) const {
  const uint32_t hash = HashOf(Key);
  for (THashEntry* e = Bucket(hash); e; e = e->Next) {
    if (e->Hash == hash && e->Key == Key) return e;
  }
  return nullptr;
}

bool THash::KeyExists(std::u16string_view Key) const { return FindEntry(Key) != nullptr; }

THashEntry* THash::GetOrCreateEntry(std::u16string_view Key) {
  // Must run before Bucket, since resizing can move the slot that head refers to. With 8 entries
  // in 8 buckets the next call doubles the table, even when its key already exists.
  if (FieldCount > FieldMaxValue) Grow(1);
  if (THashEntry* e = FindEntry(Key)) return e;
  THashEntry* e = CreateEntry();
  ++FieldCount;
  e->Hash = HashOf(Key);
  e->Key = WideString(Key);
  THashEntry*& head = Bucket(e->Hash);
  e->Next = head;
  head = e;
  return e;
}

void THash::Grow(int n) {
  const uint32_t oldCount = static_cast<uint32_t>(FieldMaxValue) + 1;
  const uint32_t newCount = oldCount << n;
  FieldMaxValue = static_cast<int32_t>(newCount - 1);
  Fields.resize(newCount, nullptr);
  for (uint32_t i = 0; i < oldCount; ++i) {
    THashEntry** link = &Fields[i];
    while (THashEntry* e = *link) {
      // Growing from 8 to 16 buckets moves hash 13 from bucket 5 to 13, while hash 5 stays.
      const uint32_t target = e->Hash & (newCount - 1);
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

void THash::DeleteKey(std::u16string_view Key) {
  const uint32_t hash = HashOf(Key);
  // link addresses the pointer leading to the entry, so removing a chain head needs no special
  // case.
  for (THashEntry** link = &Bucket(hash); *link; link = &(*link)->Next) {
    THashEntry* e = *link;
    if (e->Hash == hash && e->Key == Key) {
      *link = e->Next;
      --FieldCount;
      delete e;
      return;
    }
  }
}

std::vector<WideString> THash::Keys() const { return Keys(std::u16string_view()); }

std::vector<WideString> THash::Keys(std::u16string_view Prefix) const {
  std::vector<WideString> keys;
  for (const THashEntry* head : Fields) {
    for (const THashEntry* e = head; e; e = e->Next) {
      if (std::u16string_view(e->Key).starts_with(Prefix)) keys.push_back(e->Key);
    }
  }
  return keys;
}

}  // namespace rz
