/*
 * Keeps the split and freeze state of a window consistent while its parts change one at a time.
 * Splitting or freezing an unsplit window first takes a position from the sheet's selection and
 * scroll, and moving the split recomputes the first row and column behind it. Removing the split
 * drops the freeze too, so frozen panes are always split panes.
 */
#include "model/xlspanes.h"

#include <algorithm>
#include <cmath>

namespace rz {

namespace {

bool IsSplitValue(double v) { return std::isfinite(v) && v >= 0; }

// Pane positions derived from the split keep to the range of their fields.
int ClampTo(double v, int hi) { return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(hi))); }

}  // namespace

void TXLSPanes::Clear() {
  FFrozen = false;
  FSplit = false;
  FSplitColumn = 0;
  FSplitRow = 0;
  FRowTop = 0;
  FColLeft = 0;
  FActivePane = 3;
}

void TXLSPanes::SetFreezePanes(bool Value) {
  if (!Value) {
    FFrozen = false;
    return;
  }
  if (FFrozen) return;
  if (!FSplit) SplitAtSelection();
  FFrozen = true;
  FSplitRow = std::ceil(FSplitRow);
  FSplitColumn = std::ceil(FSplitColumn);
}

void TXLSPanes::SetSplit(bool Value) {
  if (!Value) {
    if (!FSplit) return;
    FSplit = false;
    FFrozen = false;
    FSplitRow = 0;
    FSplitColumn = 0;
    return;
  }
  if (!FSplit) SplitAtSelection();
}

void TXLSPanes::SplitAtSelection() {
  int row = 0, col = 0;
  FSheet.GetSelectionStart(row, col);
  // With the selection at 0-based row 4 and scroll row 1, rows becomes 4 + 1 - 1 = 4, the rows
  // visible above the selection.
  int rows = row + 1 - FSheet.GetScrollRow();
  int cols = col + 1 - FSheet.GetScrollColumn();
  if (rows < 0 || rows > 20) rows = 0;
  if (cols < 0 || cols > 10) cols = 0;
  // One zero leaves a split in a single direction; two zeros would be no split.
  if (rows == 0 && cols == 0) rows = cols = 1;
  FSplit = true;
  FSplitRow = rows;
  FSplitColumn = cols;
  FRowTop = rows;
  FColLeft = cols;
}

void TXLSPanes::SetSplitRow(double Value) {
  if (IsSplitValue(Value)) SetSplitPosition(Value, FSplitColumn);
}

void TXLSPanes::SetSplitColumn(double Value) {
  if (IsSplitValue(Value)) SetSplitPosition(FSplitRow, Value);
}

void TXLSPanes::SetSplitPosition(double Row, double Col) {
  if (Row == 0 && Col == 0) {
    SetSplit(false);
    return;
  }
  // Row and Col are copies, so the position stored here is overwritten below and only FSplit
  // lasts.
  if (!FSplit) SplitAtSelection();
  const int scrollRow = FSheet.GetScrollRow() - 1;
  const int scrollCol = FSheet.GetScrollColumn() - 1;
  if (FFrozen) {
    FSplitRow = std::ceil(Row);
    FSplitColumn = std::ceil(Col);
    FRowTop = ClampTo(scrollRow + FSplitRow, MaxRowTop);
    FColLeft = ClampTo(scrollCol + FSplitColumn, MaxColLeft);
  } else {
    FSplitRow = Row;
    FSplitColumn = Col;
    // With scroll row 11 and Row 2.5 this gives 2 + 10 = 12, a 0-based row.
    FRowTop = ClampTo(std::floor(Row) + scrollRow, MaxRowTop);
    FColLeft = ClampTo(std::floor(Col) + scrollCol, MaxColLeft);
  }
}

void TXLSPanes::SetFrozenAt(int Row, int Col) {
  Row = std::max(Row, 0);
  Col = std::max(Col, 0);
  if (Row == 0 && Col == 0) return;
  FSplit = true;
  FFrozen = true;
  FSplitRow = Row;
  FSplitColumn = Col;
}

void TXLSPanes::SetRowTop(int Value) {
  if (Value >= 0 && Value <= MaxRowTop) FRowTop = Value;
}

void TXLSPanes::SetColLeft(int Value) {
  if (Value >= 0 && Value <= MaxColLeft) FColLeft = Value;
}

void TXLSPanes::SetActivePane(int Value) {
  if (Value >= 0 && Value <= 3) FActivePane = Value;
}

}  // namespace rz
