// TXLSPanes: the frozen or split panes of a sheet's window.
#pragma once

namespace rz {

// What the panes need to know of their sheet's view.
class TXLSPaneHost {
 public:
  virtual ~TXLSPaneHost() = default;
  virtual int GetScrollRow() const = 0;     // 1-based first visible row
  virtual int GetScrollColumn() const = 0;  // 1-based first visible column
  // 0-based first row and column of the selection.
  virtual void GetSelectionStart(int& Row, int& Col) const = 0;
};

class TXLSPanes {
 public:
  static constexpr int MaxRowTop = 65535;
  static constexpr int MaxColLeft = 255;

  explicit TXLSPanes(const TXLSPaneHost& ASheet) : FSheet(ASheet) {}

  // Not split, not frozen, position 0/0, top-left 0/0, active pane 3.
  void Clear();

  bool GetFreezePanes() const { return FFrozen; }
  // True splits at the selection first when there is no split, then freezes
  // at whole rows and columns; False unfreezes and keeps the split.
  void SetFreezePanes(bool Value);
  bool GetSplit() const { return FSplit; }
  // True splits at the selection; False removes split and freeze.
  void SetSplit(bool Value);

  double GetSplitRow() const { return FSplitRow; }
  double GetSplitColumn() const { return FSplitColumn; }
  // Move one coordinate of the split and keep the other; negative or
  // non-finite values are ignored.
  void SetSplitRow(double Value);
  void SetSplitColumn(double Value);

  int GetRowTop() const { return FRowTop; }
  int GetColLeft() const { return FColLeft; }
  void SetRowTop(int Value);   // stored when 0..MaxRowTop
  void SetColLeft(int Value);  // stored when 0..MaxColLeft

  // Frozen at Row rows and Col columns (readers and FreezePanes_); negative
  // values count as 0, and 0, 0 leaves the panes unsplit.
  void SetFrozenAt(int Row, int Col);

  int GetActivePane() const { return FSplit ? FActivePane : 3; }
  void SetActivePane(int Value);  // stored when 0..3

 private:
  void SplitAtSelection();
  void SetSplitPosition(double Row, double Col);

  const TXLSPaneHost& FSheet;
  bool FFrozen = false;
  bool FSplit = false;
  double FSplitColumn = 0;
  double FSplitRow = 0;
  int FRowTop = 0;
  int FColLeft = 0;
  int FActivePane = 3;
};

}  // namespace rz
