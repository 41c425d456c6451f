// Small text routines shared by the writers.
#pragma once

#include "platform/sysutils.h"

namespace rz {

// Every occurrence of OldPattern, found left to right without overlap, replaced
// by NewPattern; inserted text is not scanned again; exact comparison. An
// empty OldPattern leaves S unchanged.
WideString WideStringReplace(std::u16string_view S, std::u16string_view OldPattern,
                             std::u16string_view NewPattern);

}  // namespace rz
