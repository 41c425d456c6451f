/*
 * Checks the conversion between cell anchors and distances in points. A fake size source supplies
 * widths, heights and hidden flags, and the geometry object reads it afresh, so a test can change
 * sizes between calls. Column offsets are in 1/1024 of the column's width and row offsets in 1/256
 * of the row's height. Expected anchors follow from the default cell of 45 by 15 points.
 */
#include "model/xlssheetgeometry.h"

#include <gtest/gtest.h>

#include <set>

namespace rz {
namespace {

// Columns 8 units wide (45 points), rows 15 points high, unless changed.
struct FakeSizes : TXLSSheetSizes {
  double colWidth = 8, rowHeight = 15;
  std::set<int> hiddenCols, hiddenRows;
  double GetColumnWidth(int) const override { return colWidth; }
  bool GetColumnHidden(int Col) const override { return hiddenCols.count(Col) > 0; }
  double GetRowHeight(int) const override { return rowHeight; }
  bool GetRowHidden(int Row) const override { return hiddenRows.count(Row) > 0; }
};

struct GeometryTest : ::testing::Test {
  FakeSizes sizes;
  // Keeps using sizes after construction, so sizes must be declared before it.
  TXLSSheetGeometry geometry{sizes};
};

TEST_F(GeometryTest, SizesInPoints) {
  EXPECT_DOUBLE_EQ(geometry.ColumnWidthPoints(0), 45);
  EXPECT_DOUBLE_EQ(geometry.RowHeightPoints(0), 15);
  sizes.colWidth = 8.43;
  // A unit is 45 / 8 = 5.625 points, and 8.43 * 5.625 = 47.41875 is rounded to 47.42.
  EXPECT_DOUBLE_EQ(geometry.ColumnWidthPoints(0), 47.42);
  sizes.hiddenCols.insert(3);
  sizes.hiddenRows.insert(2);
  EXPECT_EQ(geometry.ColumnWidthPoints(3), 0);
  EXPECT_EQ(geometry.RowHeightPoints(2), 0);
}

TEST_F(GeometryTest, FindColByDistance) {
  struct Case {
    int start;
    double distance;
    bool found;
    int col, offset;
  };
  // Distances run from the near edge of the next column, not from the start column. From 0, 100
  // points pass columns 1 and 2 and go 10 into column 3: 10 / 45 * 1024 is about 228. An exact fit
  // stays at the far edge, so 45 gives column 1 with 1024. Running out of columns on either side
  // returns false.
  const Case cases[] = {
      {0, 10.5, true, 1, 239},    {0, 45, true, 1, 1024},    {0, 100, true, 3, 228},
      {3, -10.5, true, 2, 785},   {3, -45, true, 2, 0},      {0, -1, false, 0, 0},
      {254, 50, false, 0, 0},     {254, 45, true, 255, 1024},
  };
  for (const Case& c : cases) {
    int col = -7, offset = -7;
    EXPECT_EQ(geometry.FindColByDistance(c.start, col, offset, c.distance), c.found) << c.start << " " << c.distance;
    if (!c.found) continue;
    EXPECT_EQ(col, c.col) << c.start << " " << c.distance;
    EXPECT_EQ(offset, c.offset) << c.start << " " << c.distance;
  }
}

TEST_F(GeometryTest, HiddenColumnsAndRowsArePassedOver) {
  sizes.hiddenCols.insert(1);
  int col = 0, offset = 0;
  ASSERT_TRUE(geometry.FindColByDistance(0, col, offset, 10.5));
  EXPECT_EQ(col, 2);
  EXPECT_EQ(offset, 239);
  sizes.hiddenRows.insert(4);
  int row = 0;
  ASSERT_TRUE(geometry.FindRowByDistance(5, row, offset, -10.5));
  EXPECT_EQ(row, 3);
  EXPECT_EQ(geometry.FindRowByDistance(65535, row, offset, 1), false);
}

TEST_F(GeometryTest, ShapeSize) {
  double w = 0, h = 0;
  TXLSShapeAnchor a;
  a.Row1 = 0, a.Row1Offset = 128, a.Row2 = 1, a.Row2Offset = 128;
  a.Col1 = 0, a.Col1Offset = 512, a.Col2 = 1, a.Col2Offset = 512;
  // Half of row 0 and half of row 1 make 7.5 + 7.5 = 15 points; the columns likewise make 22.5 +
  // 22.5 = 45.
  geometry.GetShapeSize(a, w, h);
  EXPECT_DOUBLE_EQ(w, 45);
  EXPECT_DOUBLE_EQ(h, 15);

  TXLSShapeAnchor upside = a;
  upside.Row1 = 3;
  // An anchor whose end lies before its start, or with an offset over 1024, gets a fallback size
  // of 10.
  geometry.GetShapeSize(upside, w, h);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 10);
  TXLSShapeAnchor badOffset = a;
  badOffset.Col2Offset = 1025;
  geometry.GetShapeSize(badOffset, w, h);
  EXPECT_EQ(w, 10);
}

TEST_F(GeometryTest, FarCornerRoundTripsTheSize) {
  TXLSShapeAnchor a;
  a.Row1 = 0, a.Row1Offset = 128, a.Col1 = 0, a.Col1Offset = 512;
  // The height comes before the width in this call.
  geometry.GetShapeRect2(a, 15, 45);
  EXPECT_EQ(a.Col2, 1);
  EXPECT_EQ(a.Col2Offset, 512);
  EXPECT_EQ(a.Row2, 1);
  EXPECT_EQ(a.Row2Offset, 128);
  double w = 0, h = 0;
  geometry.GetShapeSize(a, w, h);
  EXPECT_DOUBLE_EQ(w, 45);
  EXPECT_DOUBLE_EQ(h, 15);
}

TEST_F(GeometryTest, FarCornerLimits) {
  TXLSShapeAnchor a;
  a.Col1 = 250, a.Row1 = 65530;
  // Both sizes exceed the space left, so the corner stops at the end of column 255 and of row
  // 65534.
  geometry.GetShapeRect2(a, 1e7, 1e5);
  EXPECT_EQ(a.Col2, 255);
  EXPECT_EQ(a.Col2Offset, 1024);
  EXPECT_EQ(a.Row2, 65534);
  EXPECT_EQ(a.Row2Offset, 256);

  TXLSShapeAnchor empty;
  empty.Col1 = 4, empty.Row1 = 7;
  // A zero or negative size puts the far corner on the near one.
  geometry.GetShapeRect2(empty, 0, -3);
  EXPECT_EQ(empty.Col2, 4);
  EXPECT_EQ(empty.Col2Offset, 0);
  EXPECT_EQ(empty.Row2, 7);

  TXLSShapeAnchor invalid;
  invalid.Col1 = 2, invalid.Col1Offset = 2000, invalid.Col2 = 9, invalid.Col2Offset = 9;
  // An offset of 2000 is out of range, so the old far column is overwritten with the near column
  // and offset 0.
  geometry.GetShapeRect2(invalid, 10, 10);
  EXPECT_EQ(invalid.Col2, 2);
  EXPECT_EQ(invalid.Col2Offset, 0);

  sizes.hiddenCols.insert(1);
  TXLSShapeAnchor skip;
  geometry.GetShapeRect2(skip, 15, 67.5);  // 45 points in column 0, column 1 hidden, half of column 2
  EXPECT_EQ(skip.Col2, 2);
  EXPECT_EQ(skip.Col2Offset, 512);
}

TEST_F(GeometryTest, CommentBoxBesideACell) {
  // The box starts 10.5 points right of the cell and 10.5 above it. Its right edge is 10.5 + 100 =
  // 110.5 points from column 3, two columns and 20.5 points on, which gives column 5 and offset
  // 466.
  TXLSShapeAnchor a = geometry.GetShapeRect(5, 2, 50, 100);
  EXPECT_EQ(a.Col1, 3);
  EXPECT_EQ(a.Col1Offset, 239);
  EXPECT_EQ(a.Col2, 5);
  EXPECT_EQ(a.Col2Offset, 466);
  EXPECT_EQ(a.Row1, 4);
  EXPECT_EQ(a.Row1Offset, 77);
  EXPECT_EQ(a.Row2, 7);
  EXPECT_EQ(a.Row2Offset, 162);
}

TEST_F(GeometryTest, CommentBoxAtTheEdges) {
  TXLSShapeAnchor last = geometry.GetShapeRect(0, 255, 50, 100);
  EXPECT_EQ(last.Col2, 254);  // no room to the right: placed to the left
  EXPECT_EQ(last.Col2Offset, 785);
  EXPECT_EQ(last.Col1, 252);
  EXPECT_EQ(last.Col1Offset, 558);
  // Three rows of 15 leave 5 of the 50 points for row 4: 5 / 15 * 256 is about 85.
  EXPECT_EQ(last.Row1, 1);  // no room above row 0: starts below it
  EXPECT_EQ(last.Row1Offset, 0);
  EXPECT_EQ(last.Row2, 4);
  EXPECT_EQ(last.Row2Offset, 85);

  // wider than the columns on either side of column 255
  TXLSShapeAnchor fixed = geometry.GetShapeRect(65535, 255, 50, 1e9);
  EXPECT_EQ(fixed.Col1, 254);
  EXPECT_EQ(fixed.Col1Offset, 192);
  EXPECT_EQ(fixed.Col2, 255);
  EXPECT_EQ(fixed.Col2Offset, 806);
}

TEST_F(GeometryTest, PaneCounts) {
  double rows = 0, cols = 0;
  // Height is divided by points, 40 / 15 = 2.67, but width by column units, 20 / 8 = 2.5.
  geometry.PaneCounts(40, 20, 1, 1, rows, cols);
  EXPECT_DOUBLE_EQ(cols, 2.5);
  EXPECT_DOUBLE_EQ(rows, 2.67);
  geometry.PaneCounts(-5, -5, 1, 1, rows, cols);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(cols, 0);
}

TEST_F(GeometryTest, PaneCountsStopAtTheGridsEnd) {
  sizes.colWidth = 0;
  double rows = 0, cols = 0;
  // Zero-width columns never use up the 10 units, so the grid's end has to stop the count: 16380
  // to 16384 are five columns.
  geometry.PaneCounts(0, 10, 1, 16380, rows, cols);
  EXPECT_EQ(cols, 5);
}

}  // namespace
}  // namespace rz
