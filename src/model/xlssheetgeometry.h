// Positions and sizes on a sheet for the drawing layer: anchors of boxes in
// the binary format's units (a column offset in 1/1024 of the column's
// width, a row offset in 1/256 of the row's height), and split-pane counts
// from sizes. All positions are 0-based.
#pragma once

namespace rz {

// The sizes the geometry reads from its sheet.
class TXLSSheetSizes {
 public:
  virtual ~TXLSSheetSizes() = default;
  virtual double GetColumnWidth(int Col) const = 0;  // in character units
  virtual bool GetColumnHidden(int Col) const = 0;
  virtual double GetRowHeight(int Row) const = 0;  // in points
  virtual bool GetRowHidden(int Row) const = 0;
};

struct TXLSShapeAnchor {
  int Row1 = 0, Row1Offset = 0, Row2 = 0, Row2Offset = 0;
  int Col1 = 0, Col1Offset = 0, Col2 = 0, Col2Offset = 0;
};

class TXLSSheetGeometry {
 public:
  static constexpr int MaxAnchorRow = 65535;
  static constexpr int MaxAnchorCol = 255;

  explicit TXLSSheetGeometry(const TXLSSheetSizes& ASizes) : FSizes(ASizes) {}

  // Width and height in points, rounded to 0.01; 0 when hidden.
  double ColumnWidthPoints(int Col) const;
  double RowHeightPoints(int Row) const;

  // The column (row) and offset lying Distance points beyond the right
  // (bottom) edge of StartCol (StartRow), or before its left (top) edge when
  // Distance is negative; false when the walk leaves the grid.
  bool FindColByDistance(int StartCol, int& Col, int& Offset, double Distance) const;
  bool FindRowByDistance(int StartRow, int& Row, int& Offset, double Distance) const;

  // The anchor of a Width x Height box placed beside cell (Row, Col) the way
  // a comment's box is placed.
  TXLSShapeAnchor GetShapeRect(int Row, int Col, double Height, double Width) const;
  // The size in points of an anchored box; 10 x 10 for an invalid anchor.
  void GetShapeSize(const TXLSShapeAnchor& Anchor, double& Width, double& Height) const;
  // Fills Row2, Row2Offset, Col2, Col2Offset of Anchor: the far corner of a
  // Width x Height box from its near corner.
  void GetShapeRect2(TXLSShapeAnchor& Anchor, double Height, double Width) const;

  // Split-pane counts of rows and columns covering Y points and X width
  // units from the first visible row and column (1-based), rounded to two
  // decimals; the walk stops at the grid's end.
  void PaneCounts(double Y, double X, int ScrollRow, int ScrollColumn, double& Rows, double& Cols) const;

 private:
  struct Axis;
  static const Axis ColumnAxis;
  static const Axis RowAxis;
  bool FindByDistance(const Axis& axis, int Start, int& Index, int& Offset, double Distance) const;
  void FarCorner(const Axis& axis, int Start, int StartOffset, double Size, int& End, int& EndOffset) const;

  const TXLSSheetSizes& FSizes;
};

}  // namespace rz
