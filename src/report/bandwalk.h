// The band tables of one template sheet and the band walk that lays their
// blocks out on the output sheet. Pure layout: where each block goes, when a
// table moves to its next record and where page breaks fall; the filler does
// the copying and the field values through a TBandWalkSink.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/sysutils.h"

namespace rz {

// One band of a sheet, as read from its vyk_reports_bands row.
struct TBand {
  int32_t R1 = 0, C1 = 0, R2 = 0, C2 = 0;  // 0-based corners of the template area
  int32_t Table = 0;                       // report table the band repeats over
  int32_t Count = 1;                       // blocks per line (direction 2) or per column group
  int32_t Direction = 0;                   // 0 down, 1 down then across, 2 across then down
  bool Completion = false;                 // pad the last line with empty blocks
  int32_t Next = 0;                        // band to continue with
  bool Break = false;                      // page break after each pass

  int32_t H() const { return R2 - R1; }      // rows of the band less one
  int32_t W() const { return C2 - C1 + 1; }  // columns of the band
};

// A band row as stored; NULL columns are empty optionals.
struct TBandRow {
  int32_t Num = 0;
  std::optional<WideString> Region;
  std::optional<int32_t> Next, Table, Count, Direction, Completion, Break;
};

// Checks a band row against the sheet's K bands and the report's tables
// 1..TableCount and makes its band. nullopt and Error set to a message that
// names the band and the sheet when it cannot be laid out.
std::optional<TBand> MakeBand(const TBandRow& row, int32_t Sheet, int32_t K, int32_t TableCount,
                              WideString& Error);

// A field marker's table and field: the table name runs from the second
// character to before the first "."; the field is what follows that point.
// Text without a point gives an empty table and the whole text as field.
struct TMarker {
  WideString Table;
  WideString Field;
};
TMarker SplitMarker(const WideString& Text);
// Whether cell text is a field marker for the report's sign character: its
// first character equals the sign (a sign of more than one character, or
// none, matches nothing; an empty sign matches empty text).
bool IsMarkerText(const WideString& Text, const std::optional<WideString>& Sign);

// The top left cell of a block on the output sheet: 1-based row and column.
struct TBlockPlace {
  int32_t Row = 0;
  int32_t Col = 0;
  bool operator==(const TBlockPlace&) const = default;
};

// What the walk asks of the filler. Operations that fail show their own
// message and answer false, which ends the walk.
class TBandWalkSink {
 public:
  virtual ~TBandWalkSink() = default;
  // Records of a report table (for a detail: of the master's current record).
  virtual int64_t RecordCount(int32_t Table) = 0;
  // Moves the table to its next record; false when it has none.
  virtual bool NextRecord(int32_t Table) = 0;
  // Writes a block of band Band at Place: the record's values, or empty
  // field cells for a completion block.
  virtual bool WriteBlock(int32_t Band, TBlockPlace Place, bool Empty) = 0;
  // A manual page break before 1-based row Row.
  virtual void PageBreak(int32_t Row) = 0;
  // Shows a failure of the walk itself.
  virtual void Fail(const WideString& Message) = 0;
};

// The last 1-based row and column that blocks may reach.
struct TGridLimits {
  int32_t Rows;
  int32_t Cols;
};

// Walks bands 1..K (Bands[0] is unused) from row 1 of the output sheet;
// false when the sink or the grid ended it.
bool WalkBands(const std::vector<TBand>& Bands, TBandWalkSink& Sink, TGridLimits Limits);

}  // namespace rz
