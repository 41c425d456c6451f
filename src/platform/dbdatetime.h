// Date-time values as the database layer exchanges them: TDateTime (days since
// 1899-12-30, time of day as the fraction) split into calendar parts and back.
#pragma once

#include <optional>
#include <string_view>

#include "platform/sysutils.h"

namespace rz {

struct TDbDateTimeParts {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

// The whole part gives the day, the absolute fraction the time of day (the
// platform's rule for dates before 1899-12-30).
TDbDateTimeParts SplitDbDateTime(double value);
// nullopt when the parts form no valid date and time.
std::optional<double> JoinDbDateTime(const TDbDateTimeParts& parts);

// "yyyy-mm-dd hh:nn:ss", with ".zzz" when there are milliseconds.
WideString DbDateTimeToIso(double value);
// Reads "yyyy-mm-dd", optionally followed by " hh:nn[:ss[.fff]]" or "T...".
std::optional<double> DbDateTimeFromIso(std::u16string_view text);

}  // namespace rz
