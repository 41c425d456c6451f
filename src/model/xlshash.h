// Chained hash tables keyed by UTF-16 strings, and the sparse arrays built on
// them. Key order (Keys) is deterministic: bucket 0 first, each chain from its
// head, a chain listing its keys newest first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sysutils.h"

namespace rz {

// h := h * 33 + c over the code units, then h + (h shr 5); unsigned 32-bit.
uint32_t WideStringHash(std::u16string_view s) noexcept;
// Hash of an 8-byte value taken as its low and high 32-bit halves.
uint32_t DoubleHash(uint64_t bits) noexcept;
uint32_t DoubleHash(double value) noexcept;

struct THashEntry {
  virtual ~THashEntry() = default;
  THashEntry* Next = nullptr;
  uint32_t Hash = 0;
  WideString Key;
};

template <class V>
struct THashValueEntry : THashEntry {
  V Value{};
};
using THashWideStringEntry = THashValueEntry<WideString>;
using THashIntEntry = THashValueEntry<int32_t>;
using THashIntegerEntry = THashValueEntry<int32_t>;
using THashBoolEntry = THashValueEntry<bool>;

// The table. Entries are owned by the table; descendants choose the entry
// class through CreateEntry.
class THash {
 public:
  THash();
  THash(const THash&) = delete;
  THash& operator=(const THash&) = delete;
  virtual ~THash();

  bool KeyExists(std::u16string_view Key) const;
  // Removes the key's entry; nothing happens when it is absent.
  void DeleteKey(std::u16string_view Key);
  // Every key in table order; with a prefix, only keys starting with it exactly.
  std::vector<WideString> Keys() const;
  std::vector<WideString> Keys(std::u16string_view Prefix) const;

  int32_t Count() const noexcept { return FieldCount; }
  int32_t BucketCount() const noexcept { return FieldMaxValue + 1; }

 protected:
  virtual THashEntry* CreateEntry() const = 0;
  static uint32_t HashOf(std::u16string_view Key) noexcept { return WideStringHash(Key); }
  THashEntry* FindEntry(std::u16string_view Key) const;
  THashEntry* GetOrCreateEntry(std::u16string_view Key);
  void Grow(int n);

 private:
  THashEntry*& Bucket(uint32_t hash) const;

  mutable std::vector<THashEntry*> Fields;
  int32_t FieldMaxValue = 7;
  int32_t FieldCount = 0;
};

// Typed access shared by the descendants; a missing key reads as Default.
template <class V>
class THashOf : public THash {
 protected:
  using Entry = THashValueEntry<V>;
  THashEntry* CreateEntry() const override { return new Entry; }
  const V* Find(std::u16string_view Key) const {
    auto* e = static_cast<const Entry*>(FindEntry(Key));
    return e ? &e->Value : nullptr;
  }
  void Store(std::u16string_view Key, V Value) {
    static_cast<Entry*>(GetOrCreateEntry(Key))->Value = std::move(Value);
  }
  V Read(std::u16string_view Key, const V& Default) const {
    const V* v = Find(Key);
    return v ? *v : Default;
  }
};

// The key text of a sparse-array index: its decimal form.
WideString IndexKey(int32_t Index);

class THashWideString : public THashOf<WideString> {
 public:
  WideString GetValue(std::u16string_view Key) const { return Read(Key, WideString()); }
  void SetValue(std::u16string_view Key, WideString Value) { Store(Key, std::move(Value)); }
};

class THashInteger : public THashOf<int32_t> {
 public:
  int32_t GetValue(std::u16string_view Key) const { return Read(Key, 0); }
  void SetValue(std::u16string_view Key, int32_t Value) { Store(Key, Value); }
};

class THashBool : public THashOf<bool> {
 public:
  bool GetValue(std::u16string_view Key) const { return Read(Key, false); }
  void SetValue(std::u16string_view Key, bool Value) { Store(Key, Value); }
};

// Sparse arrays: any Integer index, only the set ones are held.
template <class V>
class TIndexedHash : public THashOf<V> {
 public:
  bool KeyExists(int32_t Index) const { return THash::KeyExists(IndexKey(Index)); }
  void SetValue(int32_t Index, V Value) { this->Store(IndexKey(Index), std::move(Value)); }
  using THash::KeyExists;
};

class TIntegerArray : public TIndexedHash<int32_t> {
 public:
  int32_t GetValue(int32_t Index) const { return Read(IndexKey(Index), -1); }
  void Delete(int32_t Index) { DeleteKey(IndexKey(Index)); }
};

class TWideStringArray : public TIndexedHash<WideString> {
 public:
  WideString GetValue(int32_t Index) const { return Read(IndexKey(Index), WideString()); }
};

class TBoolArray : public TIndexedHash<bool> {
 public:
  bool GetValue(int32_t Index) const { return Read(IndexKey(Index), false); }
};

// Object entries; an owning entry deletes its object when the entry is
// destroyed or its value replaced by another object.
template <class T>
struct THashObjectEntry : THashEntry {
  ~THashObjectEntry() override { Drop(); }
  void Assign(T* value) {
    if (value != Value) Drop();
    Value = value;
  }
  void Drop() {
    if (FreeOnDestroy) delete Value;
    Value = nullptr;
  }
  bool FreeOnDestroy = true;
  T* Value = nullptr;
};

template <class T>
class THashObject : public THash {
 public:
  explicit THashObject(bool FreeOnDestroy = true) : FFreeOnDestroy(FreeOnDestroy) {}
  ~THashObject() override = default;
  T* GetValue(std::u16string_view Key) const {
    auto* e = static_cast<const Entry*>(FindEntry(Key));
    return e ? e->Value : nullptr;
  }
  void SetValue(std::u16string_view Key, T* Value) {
    static_cast<Entry*>(GetOrCreateEntry(Key))->Assign(Value);
  }
  bool OwnsObjects() const noexcept { return FFreeOnDestroy; }

 protected:
  using Entry = THashObjectEntry<T>;
  THashEntry* CreateEntry() const override {
    auto* e = new Entry;
    e->FreeOnDestroy = FFreeOnDestroy;
    return e;
  }

 private:
  bool FFreeOnDestroy;
};

template <class T>
class TObjectArray : public THashObject<T> {
 public:
  explicit TObjectArray(bool FreeOnDestroy = true) : THashObject<T>(FreeOnDestroy) {}
  T* GetValue(int32_t Index) const { return THashObject<T>::GetValue(IndexKey(Index)); }
  void SetValue(int32_t Index, T* Value) { THashObject<T>::SetValue(IndexKey(Index), Value); }
  bool KeyExists(int32_t Index) const { return THash::KeyExists(IndexKey(Index)); }
  void Delete(int32_t Index) { this->DeleteKey(IndexKey(Index)); }
  using THash::KeyExists;
};

}  // namespace rz
