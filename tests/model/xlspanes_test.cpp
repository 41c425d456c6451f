/*
 * Checks how a view's panes are split, frozen and released. The panes read the scroll position and
 * selection from their host at the time of a call, and derive the split and the first row and
 * column of the far pane from them. Freezing needs whole rows and columns, so it splits an unsplit
 * view first and rounds a fractional split up.
 */
#include "model/xlspanes.h"

#include <gtest/gtest.h>

namespace rz {
namespace {

// Scroll positions count from 1 and the selection from 0, and the expected numbers depend on this
// difference.
struct FakeView : TXLSPaneHost {
  int scrollRow = 1, scrollCol = 1, selRow = 0, selCol = 0;
  int GetScrollRow() const override { return scrollRow; }
  int GetScrollColumn() const override { return scrollCol; }
  void GetSelectionStart(int& Row, int& Col) const override {
    Row = selRow;
    Col = selCol;
  }
};

struct PanesTest : ::testing::Test {
  FakeView view;
  TXLSPanes panes{view};
};

TEST_F(PanesTest, StartsClear) {
  EXPECT_FALSE(panes.GetSplit());
  EXPECT_FALSE(panes.GetFreezePanes());
  // 3 is the answer whenever there is no split.
  EXPECT_EQ(panes.GetActivePane(), 3);
}

TEST_F(PanesTest, SplitAtSelection) {
  struct Case {
    int selRow, selCol, scrollRow, scrollCol;
    double rows, cols;
  };
  // The split is the selection less the rows scrolled away: selection 10 with scroll 5 gives 10 -
  // (5 - 1) = 6. A negative or too large distance becomes 0, and if both come out as 0, both are
  // set to 1.
  const Case cases[] = {
      {0, 0, 1, 1, 1, 1},     // A1: one row and one column
      {2, 2, 1, 1, 2, 2},     // C3
      {30, 3, 1, 1, 0, 3},    // too far down: no row split
      {5, 20, 1, 1, 5, 0},    // too far right: no column split
      {10, 10, 5, 5, 6, 6},   // counted from the first visible cell
      {1, 1, 5, 5, 1, 1},     // above the visible area: both 0 become 1
  };
  for (const Case& c : cases) {
    FakeView v;
    v.selRow = c.selRow;
    v.selCol = c.selCol;
    v.scrollRow = c.scrollRow;
    v.scrollCol = c.scrollCol;
    TXLSPanes p(v);
    p.SetSplit(true);
    EXPECT_TRUE(p.GetSplit());
    EXPECT_EQ(p.GetSplitRow(), c.rows) << c.selRow << "," << c.selCol;
    EXPECT_EQ(p.GetSplitColumn(), c.cols) << c.selRow << "," << c.selCol;
    // After SetSplit these equal the plain split counts, without the scroll offset that
    // SetSplitRow adds.
    EXPECT_EQ(p.GetRowTop(), static_cast<int>(c.rows));
    EXPECT_EQ(p.GetColLeft(), static_cast<int>(c.cols));
  }
}

TEST_F(PanesTest, FreezeSplitsFirstAndUnfreezeKeepsSplit) {
  view.selRow = 2;
  view.selCol = 2;
  panes.SetFreezePanes(true);
  EXPECT_TRUE(panes.GetSplit());
  EXPECT_TRUE(panes.GetFreezePanes());
  EXPECT_EQ(panes.GetSplitRow(), 2);
  EXPECT_EQ(panes.GetSplitColumn(), 2);
  // Unfreezing leaves the split in place; it takes SetSplit(false) to reset the split row to 0.
  panes.SetFreezePanes(false);
  EXPECT_FALSE(panes.GetFreezePanes());
  EXPECT_TRUE(panes.GetSplit());
  panes.SetSplit(false);
  EXPECT_FALSE(panes.GetSplit());
  EXPECT_EQ(panes.GetSplitRow(), 0);
}

TEST_F(PanesTest, FreezeRoundsAFractionalSplitUp) {
  panes.SetSplitRow(2.25);
  panes.SetSplitColumn(1.5);
  EXPECT_EQ(panes.GetSplitRow(), 2.25);
  // Without freezing the split keeps its fraction, and only the derived row and column are cut to
  // whole numbers.
  EXPECT_EQ(panes.GetRowTop(), 2);
  EXPECT_EQ(panes.GetColLeft(), 1);
  panes.SetFreezePanes(true);
  EXPECT_EQ(panes.GetSplitRow(), 3);
  EXPECT_EQ(panes.GetSplitColumn(), 2);
}

TEST_F(PanesTest, SplitPositionWhenFrozen) {
  view.scrollRow = 11;
  view.scrollCol = 3;
  panes.SetFreezePanes(true);
  // Already frozen, so 4.2 is rounded up to 5 at once. The top row is then (11 - 1) + 5 = 15.
  panes.SetSplitRow(4.2);
  EXPECT_EQ(panes.GetSplitRow(), 5);
  EXPECT_EQ(panes.GetRowTop(), 15);
  EXPECT_EQ(panes.GetColLeft(), 2 + panes.GetSplitColumn());
}

TEST_F(PanesTest, ZeroPositionRemovesSplitAndBadValuesAreIgnored) {
  panes.SetSplitRow(3);
  // A zero in one direction does not end the split while the other still has a value.
  panes.SetSplitColumn(0);
  EXPECT_TRUE(panes.GetSplit());
  panes.SetSplitRow(-1);
  panes.SetSplitRow(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(panes.GetSplitRow(), 3);
  panes.SetSplitRow(0);
  EXPECT_FALSE(panes.GetSplit());
}

TEST_F(PanesTest, RowTopColLeftAndActivePaneRanges) {
  panes.SetRowTop(65535);
  panes.SetRowTop(65536);
  panes.SetColLeft(255);
  panes.SetColLeft(-1);
  EXPECT_EQ(panes.GetRowTop(), 65535);
  EXPECT_EQ(panes.GetColLeft(), 255);
  // The value is stored but reads as 3 until the panes are split; then the 0 appears.
  panes.SetActivePane(0);
  EXPECT_EQ(panes.GetActivePane(), 3);  // not split
  panes.SetSplit(true);
  EXPECT_EQ(panes.GetActivePane(), 0);
  panes.SetActivePane(4);
  EXPECT_EQ(panes.GetActivePane(), 0);
}

TEST_F(PanesTest, DerivedTopRowStaysInsideItsField) {
  view.scrollRow = 65530;
  // (65530 - 1) + 100 = 65629 is beyond the field, so the derived row is held at 65535. SetRowTop,
  // by contrast, refuses such a value.
  panes.SetSplitRow(100);
  EXPECT_EQ(panes.GetRowTop(), 65535);
}

}  // namespace
}  // namespace rz
