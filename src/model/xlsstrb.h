// Growable string builders: TStringBuilder for 8-bit text, TWideStringBuilder
// for UTF-16 text. No buffer exists before the first character is added.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sysutils.h"

namespace rz {

template <class Ch>
class TStringBuilderOf {
 public:
  using String = std::basic_string<Ch>;
  using View = std::basic_string_view<Ch>;

  // InitialSize <= 0 selects 2000 characters.
  explicit TStringBuilderOf(int32_t InitialSize = 0) : FInitialSize(InitialSize > 0 ? InitialSize : 2000) {}

  void Add(Ch c) {
    if (FLength >= FBufferSize) Reserve(FLength + 1);
    FArr[static_cast<size_t>(FLength++)] = c;
  }
  void AddString(View s) {
    if (s.empty()) return;
    const int64_t need = int64_t{FLength} + static_cast<int64_t>(s.size());
    if (need > FBufferSize) Reserve(need);
    s.copy(FArr.data() + FLength, s.size());
    FLength = need;
  }
  String Value() const { return String(FArr.data(), static_cast<size_t>(FLength)); }
  void SetValue(View s) {
    if (static_cast<int64_t>(s.size()) > FBufferSize) Reserve(static_cast<int64_t>(s.size()));
    s.copy(FArr.data(), s.size());
    FLength = static_cast<int64_t>(s.size());
  }
  // The characters in use, valid until the next append.
  const Ch* Buffer() const noexcept { return FArr.data(); }
  int64_t Length() const noexcept { return FLength; }
  int64_t Capacity() const noexcept { return FBufferSize; }
  void Clear() noexcept { FLength = 0; }

 private:
  // Small texts grow by half the growth unit; large ones by at least half
  // their size, so long documents are built in amortised linear time.
  void Reserve(int64_t n) {
    int64_t size;
    if (n <= FInitialSize) {
      size = FInitialSize;
    } else if (n < FBufferSize + FInitialSize / 2) {
      size = FBufferSize + FInitialSize / 2;
    } else {
      size = n;
    }
    if (size < FBufferSize + FBufferSize / 2) size = FBufferSize + FBufferSize / 2;
    FArr.resize(static_cast<size_t>(size));
    FBufferSize = size;
  }

  String FArr;
  int64_t FBufferSize = 0;
  int64_t FLength = 0;
  int64_t FInitialSize;
};

extern template class TStringBuilderOf<char>;
extern template class TStringBuilderOf<char16_t>;
using TStringBuilder = TStringBuilderOf<char>;
using TWideStringBuilder = TStringBuilderOf<char16_t>;

}  // namespace rz
