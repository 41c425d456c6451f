// THashtable: a chained hash table keyed by objects that compare by value
// (THashtableKey), with integer and text values. The format lists de-duplicate
// their keys through it; the package layer keeps its relationships in it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sysutils.h"

namespace rz {

// Hash combination of the format keys: h := h * 33 + field, folded by
// h := h + (h shr 5), in unsigned 32-bit arithmetic.
constexpr uint32_t HashMix(uint32_t h, uint32_t v) { return h * 33u + v; }
constexpr uint32_t HashFold(uint32_t h) { return h + (h >> 5); }

// Abstract key. Equal keys must return equal hash codes.
class THashtableKey {
 public:
  THashtableKey() = default;
  virtual ~THashtableKey() = default;

  virtual std::unique_ptr<THashtableKey> Clone() const = 0;
  virtual uint32_t _GetHashCode() const = 0;
  // Asked of the stored key with the sought key as argument; nil is unequal.
  virtual bool _Equals(const THashtableKey* Other) const = 0;

 protected:
  // Keys copy by value within their own class only (Clone for the rest).
  THashtableKey(const THashtableKey&) = default;
  THashtableKey& operator=(const THashtableKey&) = default;
};

// A typed copy of a key (Clone answers the base type).
template <class T>
std::unique_ptr<T> CloneAs(const T& Key) {
  return std::unique_ptr<T>(static_cast<T*>(Key.Clone().release()));
}

struct THashtableEntry {
  virtual ~THashtableEntry() = default;
  THashtableEntry* Next = nullptr;
  uint32_t Hash = 0;
  const THashtableKey* Key = nullptr;
};

// The table itself. An owning table (FreeKeys) frees its keys; a non-owning
// one only refers to keys that its user keeps alive while they are stored.
class THashtable {
 public:
  explicit THashtable(bool FreeKeys);
  THashtable(const THashtable&) = delete;
  THashtable& operator=(const THashtable&) = delete;
  virtual ~THashtable();

  bool GetFreeKeys() const { return FFreeKeys; }
  int Count() const { return FieldCount; }
  bool KeyExists(const THashtableKey* Key) const { return FindEntry(Key) != nullptr; }
  // Removes the entry of an equal key (and its key, in an owning table).
  void DeleteKey(const THashtableKey* Key);

 protected:
  virtual std::unique_ptr<THashtableEntry> CreateEntry() const = 0;
  static uint32_t HashOf(const THashtableKey* Key) { return Key ? Key->_GetHashCode() : 0; }
  THashtableEntry* FindEntry(const THashtableKey* Key) const;
  // The entry of an equal key, or a new one that refers to Key. Created tells
  // which; an existing entry keeps its own key object.
  THashtableEntry* GetOrCreateEntry(const THashtableKey* Key, bool& Created);
  void Grow(int n);
  void CheckOwnership(bool Owned) const;

 private:
  void FreeEntry(THashtableEntry* Entry) const;

  static constexpr size_t InitialBuckets = 8;

  bool FFreeKeys;
  std::vector<THashtableEntry*> Fields;
  int FieldMaxValue = InitialBuckets - 1;
  int FieldCount = 0;
  int FMaxCapacity = -1;
};

// A table with one value of type V per key; a missing key reads as V{}.
template <class V>
class THashtableOf : public THashtable {
 public:
  explicit THashtableOf(bool FreeKeys) : THashtable(FreeKeys) {}

  V GetValue(const THashtableKey* Key) const {
    const V* v = Find(Key);
    return v ? *v : V{};
  }
  // The stored value of an equal key, or nullptr.
  const V* Find(const THashtableKey* Key) const {
    auto* e = static_cast<Entry*>(FindEntry(Key));
    return e ? &e->Value : nullptr;
  }
  // Non-owning table: Key is referred to while it is stored.
  void SetValue(const THashtableKey* Key, V Value) {
    CheckOwnership(false);
    Store(Key, std::move(Value));
  }
  // Owning table: Key is taken over, and freed at once when an equal key is
  // already stored (that entry keeps its key; only its value changes).
  void SetValue(std::unique_ptr<THashtableKey> Key, V Value) {
    CheckOwnership(true);
    if (Store(Key.get(), std::move(Value))) Key.release();
  }

 protected:
  struct Entry : THashtableEntry {
    V Value{};
  };
  std::unique_ptr<THashtableEntry> CreateEntry() const override { return std::make_unique<Entry>(); }

 private:
  bool Store(const THashtableKey* Key, V Value) {
    bool created = false;
    static_cast<Entry*>(GetOrCreateEntry(Key, created))->Value = std::move(Value);
    return created;
  }
};

using THashtableInteger = THashtableOf<int32_t>;
using THashtableWidestring = THashtableOf<WideString>;

}  // namespace rz
