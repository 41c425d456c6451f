// Small text routines shared by the writers.
#pragma once

#include "platform/sysutils.h"

namespace rz {

class TStream;

// Writes the bytes of S (no length, no terminator); the count written. A
// failing stream raises its write error.
int64_t WriteStringToStream(TStream& Stream, std::string_view S);

// Every occurrence of OldPattern, found left to right without overlap, replaced
// by NewPattern; inserted text is not scanned again; exact comparison. An
// empty OldPattern leaves S unchanged.
WideString WideStringReplace(std::u16string_view S, std::u16string_view OldPattern,
                             std::u16string_view NewPattern);

}  // namespace rz
