/*
 * Checks a host string's header before taking a reference, and copies its text out on request.
 */
#include "platform/hoststring.h"

#include <rozevuzizo.h>

namespace rz {

THostString::THostString(char16_t* chars) : FChars(chars) {
  if (!chars) return;
  const RzStringHeader* h = RzStringHeaderOf(chars);
  if (h->CodePage != RZ_STRING_CODE_PAGE || h->ElemSize != sizeof(char16_t) || h->Length < 0) {
    throw EHostStringError("Invalid string header: code page " + std::to_string(h->CodePage) + ", character size " +
                           std::to_string(h->ElemSize) + ", length " + std::to_string(h->Length));
  }
  // Taken last: when the check throws, the destructor does not run, so no reference may be held
  // yet.
  RzStringAddRef(chars);
}

THostString::~THostString() { RzStringRelease(FChars); }

WideString THostString::Value() const {
  // Uses the header's length, so embedded zero characters are kept.
  return FChars ? WideString(FChars, static_cast<size_t>(RzStringHeaderOf(FChars)->Length)) : WideString();
}

}  // namespace rz
