/*
 * Converts between distances in points and cell anchors by walking columns or rows one at a time
 * and adding up their sizes. Both directions share two walks, one searching for a distance and one
 * finding a far corner; an Axis supplies the size function, the limits and the offset units.
 * Hidden cells have zero size in these walks, while the pane counts read the sizes without asking
 * for the hidden flag.
 */
#include "model/xlssheetgeometry.h"

#include <algorithm>
#include <cmath>

#include "model/xlsaddress.h"

namespace rz {

namespace {

double RoundTo(double v, double unit) { return std::nearbyint(v / unit) * unit; }

}  // namespace

// One direction of the sheet: its sizes in points and its limits.
struct TXLSSheetGeometry::Axis {
  double (TXLSSheetGeometry::*Size)(int) const;
  int SearchMax;  // last index a distance search may pass
  int ResultMax;  // last index a found anchor may name
  int WalkMax;    // last index a far corner may reach
  double Units;   // offset units per cell
};

double TXLSSheetGeometry::ColumnWidthPoints(int Col) const {
  if (FSizes.GetColumnHidden(Col)) return 0;
  return RoundTo(FSizes.GetColumnWidth(Col) * 225 / 40, 0.01);
}

double TXLSSheetGeometry::RowHeightPoints(int Row) const {
  if (FSizes.GetRowHidden(Row)) return 0;
  return RoundTo(FSizes.GetRowHeight(Row), 0.01);
}

const TXLSSheetGeometry::Axis TXLSSheetGeometry::ColumnAxis{&TXLSSheetGeometry::ColumnWidthPoints, XLSMaxCol,
                                                           MaxAnchorCol, MaxAnchorCol, 1024};
const TXLSSheetGeometry::Axis TXLSSheetGeometry::RowAxis{&TXLSSheetGeometry::RowHeightPoints, MaxAnchorRow,
                                                        MaxAnchorRow, MaxAnchorRow - 1, 256};

bool TXLSSheetGeometry::FindColByDistance(int StartCol, int& Col, int& Offset, double Distance) const {
  return FindByDistance(ColumnAxis, StartCol, Col, Offset, Distance);
}

bool TXLSSheetGeometry::FindRowByDistance(int StartRow, int& Row, int& Offset, double Distance) const {
  return FindByDistance(RowAxis, StartRow, Row, Offset, Distance);
}

// The walk starts at the neighbour of Start, since distances count from Start's own edge, and sums
// whole cells until the next one would reach the distance. Index and Offset are written only on
// success.
bool TXLSSheetGeometry::FindByDistance(const Axis& axis, int Start, int& Index, int& Offset, double Distance) const {
  const bool forwards = Distance >= 0;
  const int step = forwards ? 1 : -1;
  const double d = std::fabs(Distance);
  double sum = 0;
  double w = 0;
  int at = Start + step;
  for (;; at += step) {
    if (at < 0 || at > axis.SearchMax) return false;
    w = (this->*axis.Size)(at);
    if (sum + w >= d) break;
    sum += w;
  }
  if (at > axis.ResultMax) return false;
  Index = at;
  // An exact hit lands on the cell's far edge in the walking direction. Taking it here also keeps
  // a zero-size cell out of the division below.
  if (sum + w == d) {
    Offset = forwards ? static_cast<int>(axis.Units) : 0;
  } else {
    const double fraction = (d - sum) / w;
    // Offsets count from the left or top edge, so a backward walk mirrors the fraction: 10 points
    // back into a 40-point column gives 0.75 * 1024 = 768.
    Offset = static_cast<int>(std::nearbyint((forwards ? fraction : 1 - fraction) * axis.Units));
  }
  return true;
}

TXLSShapeAnchor TXLSSheetGeometry::GetShapeRect(int Row, int Col, double Height, double Width) const {
  TXLSShapeAnchor a;
  // The right side is tried first, then the left, where the box's right edge is the nearer one. A
  // half-finished attempt may leave values in the anchor; the next attempt or the fixed fallback
  // overwrites all four.
  const bool right = FindColByDistance(Col, a.Col1, a.Col1Offset, 10.5) &&
                     FindColByDistance(Col, a.Col2, a.Col2Offset, 10.5 + Width);
  if (!right && !(FindColByDistance(Col, a.Col2, a.Col2Offset, -10.5) &&
                  FindColByDistance(Col, a.Col1, a.Col1Offset, -(10.5 + Width)))) {
    a.Col1 = Col >= 253 ? Col - 1 : Col + 1;
    a.Col1Offset = 192;
    a.Col2 = a.Col1 + 1;
    a.Col2Offset = 806;
  }
  // Starting from Row - 1 measures from the top edge of Row, so a Height above 10.5 is kept in
  // full although the box begins 10.5 points higher.
  const bool beside = FindRowByDistance(Row, a.Row1, a.Row1Offset, -10.5) &&
                      FindRowByDistance(Row - 1, a.Row2, a.Row2Offset, Height - 10.5);
  const bool below = beside || (FindRowByDistance(Row, a.Row1, a.Row1Offset, 0) &&
                                FindRowByDistance(Row, a.Row2, a.Row2Offset, Height));
  const bool above = below || (FindRowByDistance(Row, a.Row1, a.Row1Offset, -(Height + 5)) &&
                               FindRowByDistance(Row, a.Row2, a.Row2Offset, -5));
  if (!above) {
    // Near the bottom the box moves up so that Row2 is Row itself: row 65535 gives rows 65531 to
    // 65535.
    a.Row1 = Row == 0 ? 0 : Row >= 65532 ? Row - 4 : Row - 1;
    a.Row1Offset = 105;
    a.Row2 = a.Row1 + 4;
    a.Row2Offset = 196;
  }
  return a;
}

void TXLSSheetGeometry::GetShapeSize(const TXLSShapeAnchor& A, double& Width, double& Height) const {
  const bool valid = A.Row2 >= A.Row1 && A.Col2 >= A.Col1 && A.Row1 >= 0 && A.Col1 >= 0 &&
                     std::min({A.Row1Offset, A.Row2Offset, A.Col1Offset, A.Col2Offset}) >= 0 &&
                     std::max(A.Row1Offset, A.Row2Offset) <= 256 && std::max(A.Col1Offset, A.Col2Offset) <= 1024;
  if (!valid) {
    Width = Height = 10;
    return;
  }
  Width = 0;
  for (int c = A.Col1; c <= A.Col2; ++c) Width += ColumnWidthPoints(c);
  // The sum holds both end columns whole, so the parts outside the two offsets come off. Two
  // 60-point columns with offsets 256 and 512 give 120 - 15 - 30 = 75.
  Width -= ColumnWidthPoints(A.Col1) * A.Col1Offset / 1024 + ColumnWidthPoints(A.Col2) * (1 - A.Col2Offset / 1024.0);
  Height = 0;
  for (int r = A.Row1; r <= A.Row2; ++r) Height += RowHeightPoints(r);
  Height -= RowHeightPoints(A.Row1) * A.Row1Offset / 256 + RowHeightPoints(A.Row2) * (1 - A.Row2Offset / 256.0);
}

void TXLSSheetGeometry::GetShapeRect2(TXLSShapeAnchor& A, double Height, double Width) const {
  const bool valid = A.Row1Offset >= 0 && A.Row1Offset <= 256 && A.Col1Offset >= 0 && A.Col1Offset <= 1024;
  if (!valid) {
    A.Row2 = A.Row1;
    A.Col2 = A.Col1;
    A.Row2Offset = A.Col2Offset = 0;
    return;
  }
  FarCorner(ColumnAxis, A.Col1, A.Col1Offset, Width, A.Col2, A.Col2Offset);
  FarCorner(RowAxis, A.Row1, A.Row1Offset, Height, A.Row2, A.Row2Offset);
}

void TXLSSheetGeometry::FarCorner(const Axis& axis, int Start, int StartOffset, double Size, int& End,
                                  int& EndOffset) const {
  End = Start;
  EndOffset = 0;
  if (!(Size > 0)) return;
  const double startFraction = StartOffset / axis.Units;
  double remainder = Size;
  double fraction = 0;
  for (int at = Start;; ++at) {
    if (at > axis.WalkMax) {
      End = axis.WalkMax;
      fraction = 1;
      break;
    }
    const double w = (this->*axis.Size)(at);
    const double room = at == Start ? (1 - startFraction) * w : w;
    if (w > 0 && room >= remainder) {
      End = at;
      // The fraction is of the whole cell, so the start cell adds its own offset back. With
      // 50-point columns, offset 512 and Size 40, the start column takes 25 and the next 15 / 50 =
      // 0.3, stored as 307.
      fraction = remainder / w + (at == Start ? startFraction : 0);
      break;
    }
    remainder -= room;
  }
  EndOffset = static_cast<int>(std::min(fraction, 1.0) * axis.Units);
}

void TXLSSheetGeometry::PaneCounts(double Y, double X, int ScrollRow, int ScrollColumn, double& Rows,
                                   double& Cols) const {
  auto count = [](double extent, int first, int last, auto size) {
    double n = 0;
    for (int at = first; extent > 0 && at <= last; ++at) {
      const double w = size(at);
      // A zero size counts as one whole cell, which avoids dividing by it. An extent of 50 over
      // 20-point rows gives 1 + 1 + 0.5 = 2.5.
      n += extent > w ? 1 : extent / w;
      extent -= w;
    }
    return RoundTo(n, 0.01);
  };
  Cols = count(std::max(X, 0.0), ScrollColumn - 1, XLSMaxCol, [&](int c) { return FSizes.GetColumnWidth(c); });
  Rows = count(std::max(Y, 0.0), ScrollRow - 1, XLSMaxRow, [&](int r) { return FSizes.GetRowHeight(r); });
}

}  // namespace rz
