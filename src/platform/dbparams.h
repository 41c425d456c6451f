// ":name" parameters of SQL text, found by our own scanner and sent to the
// database as positional "?" markers.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/sysutils.h"

namespace rz {

// SQL text with its parameters replaced by "?" markers.
struct TSqlParamText {
  WideString Sql;                  // the text sent to the database
  std::vector<WideString> Names;   // distinct parameter names, in order of first occurrence
  std::vector<size_t> Markers;     // for each "?" in Sql, in text order: its index in Names
};

// Finds ":name" parameters in text order. Skips '...' literals ('' inside),
// "..." and [...] identifiers, -- and /* */ comments, and "::" (a type cast).
// A name is a run of letters, digits and "_"; names that differ only in letter
// case are one parameter, every occurrence of which gets its own marker.
TSqlParamText ParseSqlParams(std::u16string_view sql);

// Number of "?" markers outside literals, identifiers and comments.
size_t CountSqlMarkers(std::u16string_view sql);

// Splits a script into statements at ";" outside literals, identifiers and
// comments; blank statements are dropped.
std::vector<WideString> SplitSqlScript(std::u16string_view script);

// Case-insensitive comparison of parameter and field names.
bool SameDbName(std::u16string_view a, std::u16string_view b);

}  // namespace rz
