// TXLSStringList: an indexed list of strings with a reverse index (text to
// its position). Positions are 0-based.
#pragma once

#include <vector>

#include "model/xlshash.h"

namespace rz {

class TXLSStringList {
 public:
  TXLSStringList();
  virtual ~TXLSStringList() = default;

  // Position i holds S afterwards (the list grows to i + 1; skipped positions
  // read as empty); negative i is ignored. The index forgets the text the
  // position held before, unless that text is still held elsewhere.
  virtual void SetItem(int32_t i, const WideString& S);
  // The string at i; empty text outside the list.
  virtual WideString GetItem(int32_t i) const;
  // The index of S when present, else S is appended and its new index returned.
  virtual int32_t AddValue(const WideString& S);

  void SetIndex(const WideString& S, int32_t i) { SetItem(i, S); }
  // The index recorded for S; 0 when absent (test KeyExist first).
  int32_t GetIndex(const WideString& S) const { return FHash.GetValue(S); }
  bool KeyExist(const WideString& S) const { return FHash.KeyExists(S); }
  int32_t Count() const noexcept { return FListSize; }

 private:
  void EnsureCapacity();
  void ForgetText(int32_t i);

  std::vector<WideString> FList;
  int32_t FListCapacity = 0;
  THashInteger FHash;
  int32_t FListSize = 0;
};

}  // namespace rz
