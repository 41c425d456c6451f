/*
 * Decodes a value to calendar parts and prints them zero-padded, so that text order is time order;
 * 1.5 becomes 1899-12-31 12:00:00.
 */
#include "platform/dbdatetime.h"

#include <cstdio>

namespace rz {

WideString DbDateTimeToIso(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  char buf[40];
  if (p.MSec)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.Year, p.Month, p.Day,
                  p.Hour, p.Min, p.Sec, p.MSec);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day,
                  p.Hour, p.Min, p.Sec);
  return Utf8ToWide(buf);
}

}  // namespace rz
