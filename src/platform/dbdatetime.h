// Date-time values as text in the ISO-8601 form that SQLite's date functions
// read and write.
#pragma once

#include "platform/datetime.h"

namespace rz {

// "yyyy-mm-dd hh:nn:ss", with ".zzz" when there are milliseconds. Raises
// EConvertError for a value outside years 1 to 9999.
WideString DbDateTimeToIso(TDateTime value);

}  // namespace rz
