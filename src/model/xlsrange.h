// TXLSRange: a rectangle of 0-based inclusive corners on one sheet, the
// handle through which cells are read, written, navigated and edited. A range
// holds no cells: every operation goes to the sheet's cell heap, its row and
// column lists and the workbook's format list. IXLSRange is a counted
// reference to it; the row and column views (IXLSRowsRange and its sisters)
// are the same object seen by rows or columns.
#pragma once

#include <cstdint>
#include <type_traits>

#include "model/xlsobject.h"
#include "model/xlsworksheet.h"
#include "platform/variant.h"

namespace rz {

class TXLSRange;
using IXLSRange = TXLSRef<TXLSRange>;

// How a view numbers its items and which axis its hidden flags and outline
// levels belong to.
enum class TXLSRangeKind { Col, Row, Cols, Rows };

template <TXLSRangeKind Kind>
class TXLSRangeView;
using IXLSColRange = TXLSRangeView<TXLSRangeKind::Col>;
using IXLSRowRange = TXLSRangeView<TXLSRangeKind::Row>;
using IXLSColsRange = TXLSRangeView<TXLSRangeKind::Cols>;
using IXLSRowsRange = TXLSRangeView<TXLSRangeKind::Rows>;

// A counted reference to a range seen as rows or columns. The range's own
// operations are reached with ->; GetCount, GetItem, the hidden flags and the
// outline levels are the view's: rows and row views count and flag rows,
// column views columns (GetItem of a row gives its columns, of a column its
// rows). GetItem checks no bounds.
template <TXLSRangeKind Kind>
class TXLSRangeView {
 public:
  static constexpr bool OfRows = Kind == TXLSRangeKind::Row || Kind == TXLSRangeKind::Rows;
  // Items run along rows for Rows and Col, along columns for Row and Cols.
  static constexpr bool ItemsAreRows = Kind == TXLSRangeKind::Rows || Kind == TXLSRangeKind::Col;
  using ItemView = std::conditional_t<ItemsAreRows, IXLSRowRange, IXLSColRange>;

  TXLSRangeView() = default;
  explicit TXLSRangeView(IXLSRange Range) : FRange(std::move(Range)) {}

  TXLSRange* operator->() const { return FRange.get(); }
  TXLSRange& operator*() const { return *FRange; }
  explicit operator bool() const { return static_cast<bool>(FRange); }
  const IXLSRange& GetRange() const { return FRange; }

  int GetCount() const;
  ItemView GetItem(int Index) const;
  Variant GetHidden() const;
  void SetHidden(const Variant& Value) const;
  int GetOutlineLevel() const;
  void SetOutlineLevel(int Value) const;

 private:
  IXLSRange FRange;
};

class TXLSRange : public TXLSObject {
 public:
  // Corners in A1 text, ordered when both parse; left as the parser leaves
  // them otherwise.
  TXLSRange(IXLSWorksheet& WorkSheet, const WideString& Cell1, const WideString& Cell2);
  // 0-based corners, ordered; the sheet limits are not checked.
  TXLSRange(IXLSWorksheet& WorkSheet, int Row1, int Col1, int Row2, int Col2);

  IXLSWorksheet& GetWorksheet() const { return FWorkSheet; }
  int GetFirstRow() const { return FFirstRow; }
  int GetLastRow() const { return FLastRow; }
  int GetFirstCol() const { return FFirstCol; }
  int GetLastCol() const { return FLastCol; }
  TXLSArea GetArea() const { return TXLSArea{FFirstRow, FFirstCol, FLastRow, FLastCol}; }
  int GetRow() const { return FFirstRow + 1; }
  int GetColumn() const { return FFirstCol + 1; }
  // Cells of the range (64-bit: a whole sheet has 2^34).
  int64_t GetCount() const;
  int GetRowCount() const { return FLastRow - FFirstRow + 1; }
  int GetColCount() const { return FLastCol - FFirstCol + 1; }

  // Navigation. GetItem is 1-based relative to the range and may reach
  // cells outside it; outside the sheet it raises "Invalid row/column index".
  IXLSRange GetItem(int Row, int Col);
  IXLSRowsRange GetEntireRow();
  IXLSColsRange GetEntireColumn();
  IXLSRowsRange GetRows() { return IXLSRowsRange(IXLSRange(this)); }
  IXLSColsRange GetColumns() { return IXLSColsRange(IXLSRange(this)); }
  IXLSRange GetCells() { return IXLSRange(this); }
  // One shared range moved on each call to the offset from this range's
  // top-left corner; a second call moves the range the first handed out.
  IXLSRange GetOffsetRange(int RowOffset, int ColOffset);
  // Moves the top-left corner to Row, Col (0-based), keeping the size.
  void SetOffset(int Row, int Col);

  // Values: one cell's value, or a 2-D array [0..rows-1, 0..cols-1]; Null
  // for a missing cell. Date-formatted numbers read as dates. An array of
  // more than XLSMaxCellsAtOnce cells raises an exception.
  Variant GetValue();
  Variant GetFormula();
  // A scalar goes to every cell; a 1-D array repeats along each row, a 2-D
  // array covers the range ("#N/D" beyond an array longer than 1). An empty
  // value on whole rows or columns, or on more than XLSMaxCellsAtOnce cells,
  // blanks only the cells that exist; other values refuse so many cells with
  // an exception, changing nothing.
  void SetValue(const Variant& Value);
  void SetFormula(const Variant& Value) { SetValue(Value); }
  bool GetHasFormula();
  // The effective format index of the first cell.
  int XFIndex();

  // Merged areas.
  void ExpandToMergedAreas();
  void ShrinkToMergedAreas();
  // Grows over touching merged areas, then becomes the sheet's selection.
  void Select();

  // Column widths (characters), row heights (points), hidden flags and
  // outline levels; a scalar goes to every column (row), a 1-D array one
  // element per column (row).
  Variant GetColumnWidth();
  void SetColumnWidth(const Variant& Value);
  Variant GetRowHeight();
  void SetRowHeight(const Variant& Value);
  double GetHeight();
  Variant GetHiddenOf(bool Rows);
  void SetHiddenOf(bool Rows, const Variant& Value);
  int GetOutlineLevelOf(bool Rows);
  void SetOutlineLevelOf(bool Rows, int Value);
  int GetOutlineLevel() { return GetOutlineLevelOf(true); }
  void SetOutlineLevel(int Value) { SetOutlineLevelOf(true, Value); }
  void Group(bool Rows);
  void Ungroup(bool Rows);
  void ClearOutline();

  // Editing (paste bits 1 formats, 2 contents, 4 column widths, 8 number
  // format, 16 comments; 23 everything). A paste onto (or move from) more
  // than XLSMaxCellsAtOnce positions visits only the cells and formatted rows
  // and columns; one that would repeat its source there raises an exception
  // before anything changes (PasteArea).
  void PasteFrom(const TXLSRange& Source, uint32_t PasteMode, bool IsCopy);
  void Copy(const IXLSRange& Destination, uint32_t PasteMode = 23) { Destination->PasteFrom(*this, PasteMode, true); }
  void Move(const IXLSRange& Destination, uint32_t PasteMode = 23) { Destination->PasteFrom(*this, PasteMode, false); }
  // Shift codes -4121 down, -4161 right (Insert); -4162 up, -4159 left
  // (Delete); anything else takes the shape's default. Delete answers True;
  // Insert answers False, changing nothing, when used cells would be pushed
  // past the grid, and raises, changing nothing, when the new rows or columns
  // would give more than XLSMaxCellsAtOnce cells their formats.
  Variant Insert(const Variant& Shift = Variant());
  Variant Delete(const Variant& Shift = Variant());
  // Across is True or a positive number: one merged area per row. Every
  // cell of a merged area exists, so an area of more than XLSMaxCellsAtOnce
  // cells raises an exception.
  void Merge(const Variant& Across = Variant());
  void Unmerge();
  bool GetMergeCells();
  void SetMergeCells(bool Value);
  IXLSRange GetMergeArea();
  void ClearContents();
  void Clear();

 private:
  void Order();
  // The axis of the range's rows or columns, first and last index.
  void AxisBounds(bool Rows, int& First, int& Last) const;

  IXLSWorksheet& FWorkSheet;
  int FFirstRow = 0;
  int FLastRow = 0;
  int FFirstCol = 0;
  int FLastCol = 0;
  IXLSRange FOffsetRange;
};

// Ranges of a sheet. FGetRowColRange takes 1-based corners clamped to the
// grid; GetUsedRange covers the used cells (A1 when there are none).
IXLSRange FGetRange(IXLSWorksheet& Sheet, const WideString& Cell1, const WideString& Cell2);
IXLSRange FGetRowColRange(IXLSWorksheet& Sheet, int Row1, int Col1, int Row2, int Col2);
IXLSRange GetCellsRange(IXLSWorksheet& Sheet);
IXLSRange GetUsedRange(IXLSWorksheet& Sheet);

// ---- views ----

template <TXLSRangeKind Kind>
int TXLSRangeView<Kind>::GetCount() const {
  return ItemsAreRows ? FRange->GetRowCount() : FRange->GetColCount();
}

template <TXLSRangeKind Kind>
typename TXLSRangeView<Kind>::ItemView TXLSRangeView<Kind>::GetItem(int Index) const {
  const TXLSRange& r = *FRange;
  if constexpr (ItemsAreRows) {
    const int row = r.GetFirstRow() + Index - 1;
    return ItemView(MakeXLS<TXLSRange>(r.GetWorksheet(), row, r.GetFirstCol(), row, r.GetLastCol()));
  } else {
    const int col = r.GetFirstCol() + Index - 1;
    return ItemView(MakeXLS<TXLSRange>(r.GetWorksheet(), r.GetFirstRow(), col, r.GetLastRow(), col));
  }
}

template <TXLSRangeKind Kind>
Variant TXLSRangeView<Kind>::GetHidden() const {
  return FRange->GetHiddenOf(OfRows);
}

template <TXLSRangeKind Kind>
void TXLSRangeView<Kind>::SetHidden(const Variant& Value) const {
  FRange->SetHiddenOf(OfRows, Value);
}

template <TXLSRangeKind Kind>
int TXLSRangeView<Kind>::GetOutlineLevel() const {
  return FRange->GetOutlineLevelOf(OfRows);
}

template <TXLSRangeKind Kind>
void TXLSRangeView<Kind>::SetOutlineLevel(int Value) const {
  FRange->SetOutlineLevelOf(OfRows, Value);
}

}  // namespace rz
