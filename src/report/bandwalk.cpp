/*
 * Turns stored band rows into checked bands and computes where their blocks go on the output
 * sheet. MakeBand parses the region, then checks the numbers that the walk later uses without
 * checking. WalkBands hands the bands to a TBandWalk, where each pass places at most one block for
 * the current record, advances the cursor and chooses the next band. Padding blocks are added once
 * a band's table has no further record. The sink supplies record counts, moves records and writes
 * cells; a false from WriteBlock or a block beyond the grid ends the walk.
 */
#include "report/bandwalk.h"

#include <algorithm>

#include "model/xlsaddress.h"

namespace rz {

namespace {

constexpr char16_t Q = u'"';

WideString Quoted(const WideString& text) { return Q + text + Q; }

WideString OptionalText(const std::optional<int32_t>& value) {
  return value ? IntToStr(*value) : WideString(u"NULL");
}

WideString BandName(int32_t Num, int32_t Sheet) {
  return u"Бэнд " + Quoted(IntToStr(Num)) + u" листа " + Quoted(IntToStr(Sheet)) + u": ";
}

// The band's corners from its region text, ordered; false when it does not parse.
bool ParseRegion(const std::optional<WideString>& Region, TBand& Band) {
  // A result other than 1 counts as not parsed.
  if (!Region || RangeRefToCorners(*Region, Band.R1, Band.C1, Band.R2, Band.C2) != 1) return false;
  // Each axis is ordered on its own, so H() is never negative and W() is at least 1 whichever
  // corner was written first.
  if (Band.R1 > Band.R2) SwapInt(Band.R1, Band.R2);
  if (Band.C1 > Band.C2) SwapInt(Band.C1, Band.C2);
  return true;
}

// Returns the first problem found, or empty text when the row is usable.
WideString CheckBandRow(const TBandRow& row, int32_t K, int32_t TableCount) {
  if (!row.Table || *row.Table < 1 || *row.Table > TableCount)
    return u"таблица (band_table) " + OptionalText(row.Table) + u" не является таблицей отчета (от 1 до " +
           IntToStr(TableCount) + u").";
  if (!row.Count || *row.Count < 1)
    return u"число блоков (band_block_count) " + OptionalText(row.Count) + u" меньше 1.";
  // Next is used as an index into the bands, hence the upper bound K. 0 is allowed and stops the
  // walk when it is followed.
  if (row.Next && (*row.Next < 0 || *row.Next > K))
    return u"следующий бэнд (band_next) " + IntToStr(*row.Next) + u" вне диапазона от 0 до " + IntToStr(K) + u".";
  return {};
}

// The walk state of one sheet; rows and columns are 1-based output positions.
class TBandWalk {
 public:
  // Bands and Sink are held by reference and must outlive the walk. FK is the last band's number,
  // since entry 0 is unused.
  TBandWalk(const std::vector<TBand>& Bands, TBandWalkSink& Sink, TGridLimits Limits)
      : FBands(Bands), FSink(Sink), FLimits(Limits), FK(static_cast<int32_t>(Bands.size()) - 1) {}

  bool Run() {
    // Band 0 is the stop value.
    while (FCur > 0)
      if (!Pass()) return false;
    return true;
  }

 private:
  const TBand& Band() const { return FBands[static_cast<size_t>(FCur)]; }

  bool Pass() {
    const TBand& band = Band();
    // A band that repeats itself keeps its block counters; coming from another band starts it
    // afresh at the next free row.
    if (FCur != FPrev) StartBand();
    const int64_t n = FSink.RecordCount(band.Table);
    const int64_t count = band.Count;
    // Records divided by blocks per line, rounded up: 7 records with a Count of 3 give (7 + 2) / 3
    // = 3. Direction 1 uses it as the number of blocks in a column.
    FRuns = n > 0 ? (n + count - 1) / count : 1;
    int64_t pad = 0;
    // Blocks missing from the last line: 7 records by 3 leave (3 - 1) % 3 = 2, and 6 leave 3 % 3 =
    // 0. With no records the pass below still writes one block, so Count - 1 remain.
    if (band.Completion) pad = n == 0 ? count - 1 : (count - n % count) % count;
    if (band.Completion || n > 0) {
      if (!Write(band, false)) return false;
      Advance(band);
    }
    if (band.Break) FSink.PageBreak(FNextFree);
    return SelectNext(band, pad);
  }

  void StartBand() {
    FBlockCol = 0;
    FBlockRow = 0;
    FCursorRow = FNextFree;
    FRunTop = FCursorRow;
    FPrev = FCur;
  }

  // Writes a block at the cursor, refusing one that leaves the grid.
  bool Write(const TBand& band, bool empty) {
    // H() is one less than the band's rows, so this is the block's last row itself. The sums are
    // 64-bit so that a large Count cannot overflow before the comparison; past it, firstCol fits
    // 32 bits.
    const int64_t lastRow = int64_t{FCursorRow} + band.H();
    // With C1 = 1 and a width of 3, the block at FBlockCol 2 starts in column 1 + 1 + 3 * 2 = 8
    // and ends in 10.
    const int64_t firstCol = int64_t{band.C1} + 1 + int64_t{band.W()} * FBlockCol;
    const int64_t lastCol = firstCol + band.W() - 1;
    if (lastRow > FLimits.Rows || lastCol > FLimits.Cols) {
      FSink.Fail(u"Отчет не помещается на лист: блок бэнда " + Quoted(IntToStr(FCur)) + u" выходит за " +
                 IntToStr(FLimits.Rows) + u" строк или " + IntToStr(FLimits.Cols) + u" столбцов листа.");
      return false;
    }
    return FSink.WriteBlock(FCur, {FCursorRow, static_cast<int32_t>(firstCol)}, empty);
  }

  void Advance(const TBand& band) {
    const int32_t step = band.H() + 1;
    switch (band.Direction) {
      case 0:
        FCursorRow += step;
        FNextFree = FCursorRow;
        break;
      case 1:
        AdvanceDown(step, true);
        break;
      case 2:
        // The row moves only when the line is full: with a Count of 3 the column index runs 0, 1,
        // 2 and wraps as the cursor goes down.
        if (++FBlockCol > band.Count - 1) {
          FBlockCol = 0;
          FCursorRow += step;
          FNextFree = FCursorRow;
        }
        break;
      default:
        break;
    }
  }

  // Direction 1: down the column of blocks, then to the top of the next one.
  void AdvanceDown(int32_t step, bool moveNextFree) {
    if (FBlockRow < FRuns - 1) {
      ++FBlockRow;
      FCursorRow += step;
      // The first column is the tallest, so it alone sets the next free row while going down.
      if (moveNextFree && FBlockCol == 0) FNextFree = FCursorRow;
    } else {
      FBlockRow = 0;
      ++FBlockCol;
      // The cursor is on the column's last block here, so the free row lies one step below it,
      // before the cursor returns to the top.
      if (moveNextFree) FNextFree = FCursorRow + step;
      FCursorRow = FRunTop;
    }
  }

  bool SelectNext(const TBand& band, int64_t pad) {
    // A later band is entered without moving the record, so it works on the record that this band
    // has just written.
    if (band.Next > FCur) {
      FCur = band.Next;
      return true;
    }
    // Otherwise the band leads back to itself or to an earlier one, which makes sense only while
    // its table has another record. When it has none, the walk goes on to the following band, or
    // stops after band K.
    if (FSink.NextRecord(band.Table)) {
      FCur = band.Next;
      return true;
    }
    if (!WritePadding(band, pad)) return false;
    // A line left partly filled has not moved FNextFree yet. WritePadding raises FBlockCol without
    // wrapping it, so a line completed by padding is stepped over here as well.
    if (band.Direction == 2 && FBlockCol > 0) FNextFree += band.H() + 1;
    FCur = FCur < FK ? FCur + 1 : 0;
    return true;
  }

  // The empty blocks that complete the band's last line. Where the position
  // does not move, every one lands on the same cells: one write does.
  bool WritePadding(const TBand& band, int64_t pad) {
    const bool moves = band.Direction == 1 || band.Direction == 2;
    if (!moves) pad = std::min<int64_t>(pad, 1);
    for (int64_t i = 0; i < pad; ++i) {
      if (!Write(band, true)) return false;
      if (band.Direction == 1) AdvanceDown(band.H() + 1, false);
      if (band.Direction == 2) ++FBlockCol;
    }
    return true;
  }

  const std::vector<TBand>& FBands;
  TBandWalkSink& FSink;
  const TGridLimits FLimits;
  const int32_t FK;
  // Row of the next block.
  int32_t FCursorRow = 1;
  // Row where the next band starts, and where a page break goes.
  int32_t FNextFree = 1;
  // Row to which direction 1 returns for each new column.
  int32_t FRunTop = 1;
  int32_t FBlockRow = 0;
  int32_t FBlockCol = 0;
  int32_t FCur = 1;
  // No band has number 0, so the first pass always starts its band.
  int32_t FPrev = 0;
  int64_t FRuns = 1;
};

}  // namespace

std::optional<TBand> MakeBand(const TBandRow& row, int32_t Sheet, int32_t K, int32_t TableCount,
                              WideString& Error) {
  TBand band;
  if (!ParseRegion(row.Region, band)) {
    Error = BandName(row.Num, Sheet) + u"область (band_region) " + Quoted(row.Region.value_or(u"NULL")) +
            u" не является адресом ячейки или диапазона.";
    return std::nullopt;
  }
  // Once this check passes, Table and Count are known to hold values and are dereferenced below
  // without a test.
  const WideString problem = CheckBandRow(row, K, TableCount);
  if (!problem.empty()) {
    Error = BandName(row.Num, Sheet) + problem;
    return std::nullopt;
  }
  band.Table = *row.Table;
  band.Count = *row.Count;
  band.Direction = row.Direction.value_or(0);
  band.Completion = row.Completion.value_or(0) != 0;
  // A missing Next means the band itself, which repeats it over its table's records.
  band.Next = row.Next.value_or(row.Num);
  band.Break = row.Break.value_or(0) != 0;
  return band;
}

TMarker SplitMarker(const WideString& Text) {
  const std::size_t dot = Text.find(u'.');
  if (dot == WideString::npos) return {WideString(), Text};
  // "#Orders.Total" gives "Orders" and "Total". The test on dot keeps dot - 1 from wrapping round
  // when the text begins with the point.
  return {dot >= 1 ? Text.substr(1, dot - 1) : WideString(), Text.substr(dot + 1)};
}

bool IsMarkerText(const WideString& Text, const std::optional<WideString>& Sign) {
  if (!Sign || Sign->size() > 1) return false;
  if (Sign->empty()) return Text.empty();
  return !Text.empty() && Text[0] == (*Sign)[0];
}

bool WalkBands(const std::vector<TBand>& Bands, TBandWalkSink& Sink, TGridLimits Limits) {
  // Only the unused entry 0, or nothing at all: an empty layout counts as success.
  if (Bands.size() < 2) return true;
  return TBandWalk(Bands, Sink, Limits).Run();
}

}  // namespace rz
