// TXLSObject: the reference-counted base of the model's objects that are
// reached through interfaces, and TXLSRef, the smart pointer that counts them.
#pragma once

#include <cstdint>
#include <utility>

namespace rz {

class TXLSObject {
 public:
  TXLSObject() = default;
  TXLSObject(const TXLSObject&) = delete;
  TXLSObject& operator=(const TXLSObject&) = delete;
  virtual ~TXLSObject() = default;

  void AddRef() const noexcept { ++FRefCount; }
  // Frees the object when the last reference goes.
  void Release() const noexcept {
    if (--FRefCount == 0) delete this;
  }
  int32_t RefCount() const noexcept { return FRefCount; }

 private:
  mutable int32_t FRefCount = 0;
};

// Intrusive counted reference; a null TXLSRef is the interface's nil.
template <class T>
class TXLSRef {
 public:
  TXLSRef() noexcept = default;
  TXLSRef(std::nullptr_t) noexcept {}
  TXLSRef(T* p) noexcept : FPtr(p) { Acquire(); }
  TXLSRef(const TXLSRef& o) noexcept : FPtr(o.FPtr) { Acquire(); }
  TXLSRef(TXLSRef&& o) noexcept : FPtr(std::exchange(o.FPtr, nullptr)) {}
  template <class U>
  TXLSRef(const TXLSRef<U>& o) noexcept : FPtr(o.get()) { Acquire(); }
  ~TXLSRef() { Drop(); }

  TXLSRef& operator=(TXLSRef o) noexcept {
    std::swap(FPtr, o.FPtr);
    return *this;
  }

  T* get() const noexcept { return FPtr; }
  T* operator->() const noexcept { return FPtr; }
  T& operator*() const noexcept { return *FPtr; }
  explicit operator bool() const noexcept { return FPtr != nullptr; }
  friend bool operator==(const TXLSRef& a, const TXLSRef& b) noexcept { return a.FPtr == b.FPtr; }

 private:
  void Acquire() noexcept {
    if (FPtr) FPtr->AddRef();
  }
  void Drop() noexcept {
    if (FPtr) std::exchange(FPtr, nullptr)->Release();
  }
  T* FPtr = nullptr;
};

template <class T, class... Args>
TXLSRef<T> MakeXLS(Args&&... args) {
  return TXLSRef<T>(new T(std::forward<Args>(args)...));
}

}  // namespace rz
