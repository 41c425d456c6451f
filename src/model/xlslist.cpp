#include "model/xlslist.h"

namespace rz {

TXLSStringList::TXLSStringList() { EnsureCapacity(); }

void TXLSStringList::EnsureCapacity() {
  if (FListSize < FListCapacity) return;
  FListCapacity = FListSize + 50;
  FList.resize(static_cast<size_t>(FListCapacity));
}

WideString TXLSStringList::GetItem(int32_t i) const {
  if (i < 0 || i >= FListSize) return WideString();
  return FList[static_cast<size_t>(i)];
}

int32_t TXLSStringList::AddValue(const WideString& S) {
  if (FHash.KeyExists(S)) return FHash.GetValue(S);
  const int32_t i = FListSize++;
  FList[static_cast<size_t>(i)] = S;
  FHash.SetValue(S, i);
  EnsureCapacity();
  return i;
}

// Drops the index entry that points at position i; when the same text is held
// at another position, the index points there instead.
void TXLSStringList::ForgetText(int32_t i) {
  const WideString& old = FList[static_cast<size_t>(i)];
  if (!FHash.KeyExists(old) || FHash.GetValue(old) != i) return;
  for (int32_t j = 0; j < FListSize; ++j) {
    if (j != i && FList[static_cast<size_t>(j)] == old) {
      FHash.SetValue(old, j);
      return;
    }
  }
  FHash.DeleteKey(old);
}

void TXLSStringList::SetItem(int32_t i, const WideString& S) {
  if (i < 0) return;
  if (i >= FListSize) {
    FListSize = i + 1;
    EnsureCapacity();
  } else {
    ForgetText(i);
  }
  FList[static_cast<size_t>(i)] = S;
  FHash.SetValue(S, i);
}

}  // namespace rz
