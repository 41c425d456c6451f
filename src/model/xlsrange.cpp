/*
 * Reads and changes a rectangle of a sheet through four 0-based, inclusive bounds. The range holds
 * no cell data: values go to the sheet's cell heap, widths, heights, hidden flags and outline
 * levels to its row and column lists, and structural edits to the area functions, which receive
 * the current bounds. Reads give a scalar for one cell or index and an array for more, and writes
 * accept either form. Selecting and merging first widen the range itself to cover the merged areas
 * it cuts, so its bounds can differ after those calls.
 */
#include "model/xlsrange.h"

#include <algorithm>
#include <cmath>

#include "model/xlsaddress.h"
#include "model/xlsbookutil.h"
#include "model/xlsrangeedit.h"
#include "model/xlsworkbook.h"

namespace rz {

namespace {

// The element of a 1-D array for item i (0-based) of a range: element L + i
// while i < N, element L everywhere when N is 1; nullptr beyond.
const Variant* ArrayElementFor(const TVarArray& A, int i) {
  // Bounds are inclusive and need not start at 0: an array with bounds 1..3 has n = 3, and item 2
  // is element 3.
  const int32_t n = A.HighBound(1) - A.LowBound(1) + 1;
  if (n == 1) return &A.Get({A.LowBound(1)});
  return i < n ? &A.Get({A.LowBound(1) + i}) : nullptr;
}

// Applies a scalar to every index First..Last, or a 1-D array one element
// per index; other arrays change nothing.
template <class Apply>
void ApplyPerIndex(const Variant& Value, int First, int Last, Apply apply) {
  if (!Value.IsArray()) {
    for (int i = First; i <= Last; ++i) apply(i, Value);
    return;
  }
  const TVarArray& a = Value.Array();
  // The array is matched by position in the range, not by sheet index: for columns 5..7 column 5
  // takes the first element. Indexes beyond a shorter array keep their present setting.
  if (a.DimCount() != 1) return;
  for (int i = First; i <= Last; ++i)
    if (const Variant* v = ArrayElementFor(a, i - First)) apply(i, *v);
}

// One value per index First..Last, or the value itself for one index.
template <class Read>
Variant ReadPerIndex(int First, int Last, Read read) {
  if (First == Last) return read(First);
  // The result starts at 0 whatever First is, so rows 4..6 come back as elements 0..2.
  Variant result = Variant::CreateArray({{0, Last - First + 1}});
  TVarArray& a = result.Array();
  for (int i = First; i <= Last; ++i) a.Get({i - First}) = read(i);
  return result;
}

// Fills the cells that an assigned array is too short to reach. The text is static, so the
// returned reference stays valid after the call.
const Variant& NotAvailable() {
  static const Variant text(u"#N/D");
  return text;
}

}  // namespace

TXLSRange::TXLSRange(IXLSWorksheet& WorkSheet, const WideString& Cell1, const WideString& Cell2)
    : FWorkSheet(WorkSheet) {
  const bool first = CellRefToRowCol(Cell1, FFirstRow, FFirstCol) == 1;
  const bool last = CellRefToRowCol(Cell2, FLastRow, FLastCol) == 1;
  // Ordering needs all four bounds, so it is done only when both references were read as single
  // cells.
  if (first && last) Order();
}

TXLSRange::TXLSRange(IXLSWorksheet& WorkSheet, int Row1, int Col1, int Row2, int Col2)
    : FWorkSheet(WorkSheet), FFirstRow(Row1), FLastRow(Row2), FFirstCol(Col1), FLastCol(Col2) {
  Order();
}

void TXLSRange::Order() {
  if (FFirstRow > FLastRow) std::swap(FFirstRow, FLastRow);
  if (FFirstCol > FLastCol) std::swap(FFirstCol, FLastCol);
}

int64_t TXLSRange::GetCount() const {
  // Widening to 64 bits before subtracting and multiplying keeps the count of a very large area
  // from overflowing int. Rows 2..4 and columns 1..2 give (2 + 1) * (1 + 1) = 6.
  return (std::abs(int64_t{FLastRow} - FFirstRow) + 1) * (std::abs(int64_t{FLastCol} - FFirstCol) + 1);
}

// ---- navigation ----

IXLSRange TXLSRange::GetItem(int Row, int Col) {
  // Row and Col count from 1 at the top left cell, so with FFirstRow 4 a Row of 3 gives 4 + 3 - 1
  // = 6. Values outside the range's own size, including 0 and negatives, are accepted as long as
  // the cell lies on the sheet. The 64-bit sum lets the check below see an extreme index before it
  // is narrowed.
  const int64_t row = int64_t{FFirstRow} + Row - 1;
  const int64_t col = int64_t{FFirstCol} + Col - 1;
  if (row < 0 || row > XLSMaxRow || col < 0 || col > XLSMaxCol) throw Exception("Invalid row/column index");
  return MakeXLS<TXLSRange>(FWorkSheet, static_cast<int>(row), static_cast<int>(col), static_cast<int>(row),
                            static_cast<int>(col));
}

IXLSRowsRange TXLSRange::GetEntireRow() {
  return IXLSRowsRange(MakeXLS<TXLSRange>(FWorkSheet, FFirstRow, 0, FLastRow, XLSMaxCol));
}

IXLSColsRange TXLSRange::GetEntireColumn() {
  return IXLSColsRange(MakeXLS<TXLSRange>(FWorkSheet, 0, FFirstCol, XLSMaxRow, FLastCol));
}

IXLSRange TXLSRange::GetOffsetRange(int RowOffset, int ColOffset) {
  // One range object is created on first use and then moved by each later call, so a result kept
  // from an earlier call moves as well. Offsets count from this range, not from the previous
  // offset.
  if (!FOffsetRange) FOffsetRange = MakeXLS<TXLSRange>(FWorkSheet, FFirstRow, FFirstCol, FLastRow, FLastCol);
  FOffsetRange->SetOffset(FFirstRow + RowOffset, FFirstCol + ColOffset);
  return FOffsetRange;
}

void TXLSRange::SetOffset(int Row, int Col) {
  // The last row must be computed while FFirstRow still holds the old value, or the height would
  // be lost; the columns follow the same order. Moving rows 2..5 to row 10 gives 10 + (5 - 2) = 13
  // as the last row.
  FLastRow = Row + (FLastRow - FFirstRow);
  FFirstRow = Row;
  FLastCol = Col + (FLastCol - FFirstCol);
  FFirstCol = Col;
}

// ---- values ----

namespace {

// A cell's value as the range reads it: date-formatted numbers become dates
// (Null when the serial does not convert).
Variant CellValue(IXLSWorksheet& Ws, int Row, int Col) {
  // A cell that does not exist reads as Null and is not created by the reading.
  TXLSCellRef* cell = Ws.GetCells().GetValue(Row, Col);
  if (!cell) return Variant::Null();
  Variant v = cell->GetValue(Ws);
  // Only a double can be a date serial, so other values skip the format lookup.
  if (v.VarType() != varDouble) return v;
  bool own = false;
  if (!Ws.GetWorkbook().GetXFList().IsDateFormat(Ws.GetXFIndex(Row, Col, own))) return v;
  try {
    SerialToVarDate(v, v.AsDouble());
  } catch (const std::exception&) {
    return Variant::Null();
  }
  return v;
}

Variant CellFormula(IXLSWorksheet& Ws, int Row, int Col) {
  TXLSCellRef* cell = Ws.GetCells().GetValue(Row, Col);
  return cell ? cell->GetFormula(Ws) : Variant::Null();
}

// One cell's reading, or the 2-D array of the readings of the area.
template <class Read>
Variant ReadArea(const TXLSArea& A, Read read) {
  // A single cell returns its bare value; callers that expect an array must handle both forms.
  if (A.FirstRow == A.LastRow && A.FirstCol == A.LastCol) return read(A.FirstRow, A.FirstCol);
  // The size is checked before the array is allocated, since an area of whole rows or columns can
  // be huge.
  CheckCellCount(A, u"read the values of");
  Variant result = Variant::CreateArray({{0, A.LastRow - A.FirstRow + 1}, {0, A.LastCol - A.FirstCol + 1}});
  TVarArray& arr = result.Array();
  for (int r = A.FirstRow; r <= A.LastRow; ++r)
    for (int c = A.FirstCol; c <= A.LastCol; ++c) arr.Get({r - A.FirstRow, c - A.FirstCol}) = read(r, c);
  return result;
}

// The element of a dimension for offset i: repeated when the extent is 1,
// nullptr beyond the extent.
bool ArrayIndexFor(const TVarArray& A, int Dim, int i, int32_t& Index) {
  // Each dimension is judged by itself, so a 1 x 3 array repeats its row down the whole range,
  // while a 2 x 3 array has nothing for a third row. Index is meaningful only when the result is
  // true.
  const int32_t n = A.HighBound(Dim) - A.LowBound(Dim) + 1;
  if (n == 1) {
    Index = A.LowBound(Dim);
    return true;
  }
  Index = A.LowBound(Dim) + i;
  return i < n;
}

bool IsBlankValue(const Variant& V) { return V.IsEmptyOrNull() || (V.IsString() && V.AsString().empty()); }

}  // namespace

Variant TXLSRange::GetValue() {
  return ReadArea(GetArea(), [this](int r, int c) { return CellValue(FWorkSheet, r, c); });
}

Variant TXLSRange::GetFormula() {
  return ReadArea(GetArea(), [this](int r, int c) { return CellFormula(FWorkSheet, r, c); });
}

// Writes a scalar to every cell, or spreads a one- or two-dimensional array over the range. Cells
// are created as needed, except when a blank goes to a very large area. An array with another
// number of dimensions changes nothing and leaves the workbook's change ID as it was.
void TXLSRange::SetValue(const Variant& Value) {
  TXLSCellHeap& heap = FWorkSheet.GetCells();
  auto put = [&](int r, int c, const Variant& v) { heap.GetOrCreateValue(r, c)->SetValue(FWorkSheet, v); };
  const TXLSArea area = GetArea();
  if (!Value.IsArray()) {
    // A blank value over whole rows or columns, or over more cells than may
    // be created, blanks the cells that exist: the others read blank already.
    const bool sparse = IsWholeRows(area) || IsWholeColumns(area) || GetCount() > XLSMaxCellsAtOnce;
    if (IsBlankValue(Value) && sparse) {
      ForEachCell(FWorkSheet, area, [&](TXLSCellRef& cell) { cell.SetValue(FWorkSheet, Value); });
    } else {
      CheckCellCount(area, u"set a value to");
      for (int r = FFirstRow; r <= FLastRow; ++r)
        for (int c = FFirstCol; c <= FLastCol; ++c) put(r, c, Value);
    }
  } else {
    const TVarArray& a = Value.Array();
    if (a.DimCount() < 1 || a.DimCount() > 2) return;
    // The check precedes the first write, as each cell of the area is about to be created.
    CheckCellCount(area, u"set an array to");
    for (int r = FFirstRow; r <= FLastRow; ++r) {
      for (int c = FFirstCol; c <= FLastCol; ++c) {
        int32_t i = 0, j = 0;
        if (a.DimCount() == 1) {
          // A one-dimensional array runs across the columns and repeats in each row. Three
          // elements over two rows of four columns fill columns 0..2 of both rows, and column 3
          // gets the filler text.
          const Variant* v = ArrayElementFor(a, c - FFirstCol);
          put(r, c, v ? *v : NotAvailable());
        } else if (ArrayIndexFor(a, 1, r - FFirstRow, i) && ArrayIndexFor(a, 2, c - FFirstCol, j)) {
          put(r, c, a.Get({i, j}));
        } else {
          put(r, c, NotAvailable());
        }
      }
    }
  }
  FWorkSheet.GetWorkbook().IncChangeID();
}

bool TXLSRange::GetHasFormula() {
  bool found = false;
  // The walk goes on after a hit; the test of found merely spares the remaining cells their check.
  ForEachCell(FWorkSheet, GetArea(), [&](TXLSCellRef& cell) { found = found || cell.HasFormula(); });
  return found;
}

// The format index of the top left cell stands for the whole range.
int TXLSRange::XFIndex() {
  bool own = false;
  return FWorkSheet.GetXFIndex(FFirstRow, FFirstCol, own);
}

// ---- merged areas ----

void TXLSRange::ExpandToMergedAreas() {
  // Grows the range until no merged area crosses its border. Merged areas are rectangles, so one
  // that is partly inside must have a cell on an edge, and the four edge lines suffice. Each
  // growth moves the edges and may cut another area, hence the repeat. Rows 1..2 with a merge over
  // rows 2..3 become 1..3, and then row 3 is examined.
  for (bool changed = true; changed;) {
    changed = false;
    TXLSArea edge;
    auto grow = [&](const TXLSArea& line) {
      ForEachCell(FWorkSheet, line, [&](TXLSCellRef& cell) {
        // After a growth the line being walked is out of date, so its remaining cells are skipped
        // and the pass starts over.
        if (changed || !cell.IsMerged()) return;
        const TXLSArea m = MergedAreaOf(cell);
        if (m.FirstCol < FFirstCol || m.LastCol > FLastCol || m.FirstRow < FFirstRow || m.LastRow > FLastRow) {
          FFirstCol = std::min(FFirstCol, m.FirstCol);
          FLastCol = std::max(FLastCol, m.LastCol);
          FFirstRow = std::min(FFirstRow, m.FirstRow);
          FLastRow = std::max(FLastRow, m.LastRow);
          changed = true;
        }
      });
    };
    grow(TXLSArea{FFirstRow, FFirstCol, FLastRow, FFirstCol});
    if (!changed) grow(TXLSArea{FFirstRow, FLastCol, FLastRow, FLastCol});
    if (!changed) grow(TXLSArea{FFirstRow, FFirstCol, FFirstRow, FLastCol});
    if (!changed) grow(TXLSArea{FLastRow, FFirstCol, FLastRow, FLastCol});
  }
}

void TXLSRange::ShrinkToMergedAreas() {
  // Kept so that the range can be restored if the cuts leave nothing of it.
  const TXLSArea original = GetArea();
  // The counterpart of ExpandToMergedAreas: each edge is pulled inwards past a merged area that
  // sticks out over it. One cut is made per pass, because the other edge lines depend on the new
  // bounds.
  for (bool changed = true; changed;) {
    changed = false;
    auto cut = [&](const TXLSArea& line, auto adjust) {
      ForEachCell(FWorkSheet, line, [&](TXLSCellRef& cell) {
        if (!changed && cell.IsMerged()) changed = adjust(MergedAreaOf(cell));
      });
    };
    cut(TXLSArea{FFirstRow, FFirstCol, FLastRow, FFirstCol}, [&](const TXLSArea& m) {
      if (m.FirstCol >= FFirstCol) return false;
      // With the range starting at column 1 and a merge over columns 0..1, the range now starts at
      // column 2.
      FFirstCol = m.LastCol + 1;
      return true;
    });
    if (!changed)
      cut(TXLSArea{FFirstRow, FLastCol, FLastRow, FLastCol}, [&](const TXLSArea& m) {
        if (m.LastCol <= FLastCol) return false;
        FLastCol = m.FirstCol - 1;
        return true;
      });
    if (!changed)
      cut(TXLSArea{FFirstRow, FFirstCol, FFirstRow, FLastCol}, [&](const TXLSArea& m) {
        if (m.FirstRow >= FFirstRow) return false;
        FFirstRow = m.LastRow + 1;
        return true;
      });
    if (!changed)
      cut(TXLSArea{FLastRow, FFirstCol, FLastRow, FLastCol}, [&](const TXLSArea& m) {
        if (m.LastRow <= FLastRow) return false;
        FLastRow = m.FirstRow - 1;
        return true;
      });
    // A merge reaching across the whole range pushes one bound past the other; the original bounds
    // then return and all cuts are dropped.
    if (FFirstRow > FLastRow || FFirstCol > FLastCol) {
      FFirstRow = original.FirstRow;
      FFirstCol = original.FirstCol;
      FLastRow = original.LastRow;
      FLastCol = original.LastCol;
      return;
    }
  }
}

void TXLSRange::Select() {
  // A selection may not cut through a merged area, so this range grows first and keeps the larger
  // bounds afterwards.
  ExpandToMergedAreas();
  FWorkSheet.SetSelectionArea(FFirstRow, FFirstCol, FLastRow, FLastCol);
}

// ---- row and column attributes ----

void TXLSRange::AxisBounds(bool Rows, int& First, int& Last) const {
  First = Rows ? FFirstRow : FFirstCol;
  Last = Rows ? FLastRow : FLastCol;
}

Variant TXLSRange::GetColumnWidth() {
  const TXLSColumnInfoList& cols = FWorkSheet.GetColumnInfoList();
  return ReadPerIndex(FFirstCol, FLastCol, [&](int c) { return Variant(static_cast<double>(cols.GetWidth(c))); });
}

void TXLSRange::SetColumnWidth(const Variant& Value) {
  TXLSColumnInfoList& cols = FWorkSheet.GetColumnInfoList();
  // Widths above 255 are stored as 255; a one-dimensional array gives each column its own width.
  ApplyPerIndex(Value, FFirstCol, FLastCol,
                [&](int c, const Variant& v) { cols.SetWidth(c, static_cast<float>(std::min(v.AsDouble(), 255.0))); });
}

Variant TXLSRange::GetRowHeight() {
  const TXLSRowInfoList& rows = FWorkSheet.GetRowInfoList();
  return ReadPerIndex(FFirstRow, FLastRow, [&](int r) { return Variant(static_cast<double>(rows.GetHeight(r))); });
}

void TXLSRange::SetRowHeight(const Variant& Value) {
  TXLSRowInfoList& rows = FWorkSheet.GetRowInfoList();
  ApplyPerIndex(Value, FFirstRow, FLastRow,
                [&](int r, const Variant& v) { rows.SetHeight(r, static_cast<float>(v.AsDouble())); });
}

double TXLSRange::GetHeight() {
  const TXLSRowInfoList& rows = FWorkSheet.GetRowInfoList();
  double sum = 0;
  // Adds up the row list's height for each row, so the cost grows with the number of rows.
  for (int r = FFirstRow; r <= FLastRow; ++r) sum += rows.GetHeight(r);
  return sum;
}

Variant TXLSRange::GetHiddenOf(bool Rows) {
  int first = 0, last = 0;
  AxisBounds(Rows, first, last);
  // Several rows or columns give an array of flags, so a mixed state stays visible to the caller.
  return ReadPerIndex(first, last, [&](int i) {
    return Variant(Rows ? FWorkSheet.GetRowInfoList().GetHidden(i) : FWorkSheet.GetColumnInfoList().GetHidden(i));
  });
}

void TXLSRange::SetHiddenOf(bool Rows, const Variant& Value) {
  int first = 0, last = 0;
  AxisBounds(Rows, first, last);
  ApplyPerIndex(Value, first, last, [&](int i, const Variant& v) {
    if (Rows)
      FWorkSheet.GetRowInfoList().SetHidden(i, v.AsBoolean());
    else
      FWorkSheet.GetColumnInfoList().SetHidden(i, v.AsBoolean());
  });
}

namespace {

int OutlineLevelAt(IXLSWorksheet& Ws, bool Rows, int i) {
  return Rows ? Ws.GetRowInfoList().GetOutlineLevel(i) : Ws.GetColumnInfoList().GetOutlineLevel(i);
}

void SetOutlineLevelAt(IXLSWorksheet& Ws, bool Rows, int i, int Level) {
  if (Rows)
    Ws.GetRowInfoList().SetOutlineLevel(i, Level);
  else
    Ws.GetColumnInfoList().SetOutlineLevel(i, Level);
}

}  // namespace

int TXLSRange::GetOutlineLevelOf(bool Rows) {
  int first = 0, last = 0;
  AxisBounds(Rows, first, last);
  // Level 1 is the floor of the result and the level ClearOutline restores; mixed levels report
  // the highest.
  int highest = 1;
  for (int i = first; i <= last; ++i) highest = std::max(highest, OutlineLevelAt(FWorkSheet, Rows, i));
  return highest;
}

void TXLSRange::SetOutlineLevelOf(bool Rows, int Value) {
  int first = 0, last = 0;
  AxisBounds(Rows, first, last);
  for (int i = first; i <= last; ++i) SetOutlineLevelAt(FWorkSheet, Rows, i, Value);
}

void TXLSRange::Group(bool Rows) {
  int first = 0, last = 0;
  AxisBounds(Rows, first, last);
  // Each index is raised from its own level, so nested groups keep their relative depth: levels 1,
  // 2, 1 become 2, 3, 2.
  for (int i = first; i <= last; ++i) SetOutlineLevelAt(FWorkSheet, Rows, i, OutlineLevelAt(FWorkSheet, Rows, i) + 1);
}

void TXLSRange::Ungroup(bool Rows) {
  int first = 0, last = 0;
  AxisBounds(Rows, first, last);
  for (int i = first; i <= last; ++i) SetOutlineLevelAt(FWorkSheet, Rows, i, OutlineLevelAt(FWorkSheet, Rows, i) - 1);
}

// Resets the rows and the columns the range spans, whichever of them were grouped.
void TXLSRange::ClearOutline() {
  SetOutlineLevelOf(true, 1);
  SetOutlineLevelOf(false, 1);
}

// ---- editing ----

void TXLSRange::PasteFrom(const TXLSRange& Source, uint32_t PasteMode, bool IsCopy) {
  // This range is the destination; Source may belong to another sheet.
  PasteArea(Source.FWorkSheet, Source.GetArea(), FWorkSheet, GetArea(), PasteMode, IsCopy);
}

Variant TXLSRange::Insert(const Variant& Shift) {
  return Variant(InsertArea(FWorkSheet, GetArea(), Shift));
}

Variant TXLSRange::Delete(const Variant& Shift) {
  DeleteArea(FWorkSheet, GetArea(), Shift);
  return Variant(true);
}

void TXLSRange::Merge(const Variant& Across) {
  // Expanding first keeps the new merge from cutting an existing one, and the range keeps the
  // larger bounds.
  ExpandToMergedAreas();
  // True or a positive number asks for merging across; text, Null and an omitted value count as
  // false.
  const bool across =
      (Across.IsBoolean() && Across.AsBoolean()) || (Across.IsNumeric() && Across.AsDouble() > 0);
  MergeArea(FWorkSheet, GetArea(), across);
}

void TXLSRange::Unmerge() { UnmergeArea(FWorkSheet, GetArea()); }

bool TXLSRange::GetMergeCells() {
  TXLSCellRef* cell = FWorkSheet.GetCells().GetValue(FFirstRow, FFirstCol);
  if (!cell || !cell->IsMerged()) return false;
  const TXLSArea m = MergedAreaOf(*cell);
  // The merged area must contain the whole range: a range that reaches beyond the merge of its top
  // left cell gives false.
  return m.FirstRow <= FFirstRow && m.FirstCol <= FFirstCol && m.LastRow >= FLastRow && m.LastCol >= FLastCol;
}

void TXLSRange::SetMergeCells(bool Value) {
  if (Value)
    Merge(Variant(false));
  else
    Unmerge();
}

IXLSRange TXLSRange::GetMergeArea() {
  // This test also guarantees that the top left cell exists, which the dereference below relies
  // on. Without a covering merge the range returns itself, not a copy.
  if (!GetMergeCells()) return IXLSRange(this);
  const TXLSArea m = MergedAreaOf(*FWorkSheet.GetCells().GetValue(FFirstRow, FFirstCol));
  return MakeXLS<TXLSRange>(FWorkSheet, m.FirstRow, m.FirstCol, m.LastRow, m.LastCol);
}

void TXLSRange::ClearContents() { ClearContentsArea(FWorkSheet, GetArea()); }

void TXLSRange::Clear() { ClearArea(FWorkSheet, GetArea()); }

// ---- ranges of a sheet ----

IXLSRange FGetRange(IXLSWorksheet& Sheet, const WideString& Cell1, const WideString& Cell2) {
  return MakeXLS<TXLSRange>(Sheet, Cell1, Cell2);
}

IXLSRange FGetRowColRange(IXLSWorksheet& Sheet, int Row1, int Col1, int Row2, int Col2) {
  const TXLSArea a = IXLSWorksheet::RowColArea(Row1, Col1, Row2, Col2);
  return MakeXLS<TXLSRange>(Sheet, a.FirstRow, a.FirstCol, a.LastRow, a.LastCol);
}

IXLSRange GetCellsRange(IXLSWorksheet& Sheet) { return MakeXLS<TXLSRange>(Sheet, 0, 0, XLSMaxRow, XLSMaxCol); }

IXLSRange GetUsedRange(IXLSWorksheet& Sheet) {
  // The bounds are copied at the time of the call, so the range does not follow when the used area
  // changes later.
  const TXLSArea a = Sheet.GetUsedArea();
  return MakeXLS<TXLSRange>(Sheet, a.FirstRow, a.FirstCol, a.LastRow, a.LastCol);
}

}  // namespace rz
