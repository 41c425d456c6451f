// The strings that hosts pass to the exports (see include/rozevuzizo.h): a
// THostString checks a string's header, holds a reference on it for its own
// lifetime and reads its text.
#pragma once

#include "platform/sysutils.h"

namespace rz {

// A string header that is not a UTF-16 string header (code page other than
// 1200, character size other than 2, negative length); the string is not read.
class EHostStringError : public Exception {
 public:
  using Exception::Exception;
};

class THostString {
 public:
  // A null pointer is the empty string. Raises EHostStringError without
  // taking a reference when the header is refused.
  explicit THostString(char16_t* chars);
  ~THostString();  // gives the reference back
  THostString(const THostString&) = delete;
  THostString& operator=(const THostString&) = delete;

  WideString Value() const;

 private:
  char16_t* FChars;
};

}  // namespace rz
