#include "model/xlsrangeedit.h"

#include <algorithm>
#include <map>
#include <vector>

#include "formula/xlscalc.h"
#include "formula/xlsextern.h"
#include "model/xlsaddress.h"
#include "model/xlsworkbook.h"

namespace rz {

namespace {

struct TCellPos {
  int Row;
  int Col;
};

std::vector<TCellPos> CellsIn(IXLSWorksheet& Ws, const TXLSArea& A) {
  std::vector<TCellPos> cells;
  ForEachCell(Ws, A, [&](TXLSCellRef& c) { cells.push_back({c.GetRow(), c.GetCol()}); });
  return cells;
}

int EffectiveXF(IXLSWorksheet& Ws, int Row, int Col) {
  bool own = false;
  return Ws.GetXFIndex(Row, Col, own);
}

// After an XF-list setter answered NewXF for OldXF (moving one reference),
// the reference goes back and the cell takes NewXF with its own.
void TakeChangedXF(IXLSWorksheet& Ws, int Row, int Col, int OldXF, int NewXF) {
  if (NewXF == OldXF) return;
  Ws.GetWorkbook().GetFormatRefs().ReplaceIndex(NewXF, OldXF);
  Ws._SetXF(Row, Col, NewXF);
}

// A value set again as it is: a text is not read as a formula or a quote.
Variant AsLiteral(const Variant& V) {
  if (!V.IsString()) return V;
  const WideString text = V.AsString();
  return text.empty() ? V : Variant(u"'" + text);
}

// The used area widened by the row and column attribute lists.
struct TUsedArea {
  bool Any = false;
  int FirstRow = 0, LastRow = -1, FirstCol = 0, LastCol = -1;

  void Include(int Row1, int Col1, int Row2, int Col2) {
    FirstRow = Any ? std::min(FirstRow, Row1) : Row1;
    LastRow = Any ? std::max(LastRow, Row2) : Row2;
    FirstCol = Any ? std::min(FirstCol, Col1) : Col1;
    LastCol = Any ? std::max(LastCol, Col2) : Col2;
    Any = true;
  }
};

TUsedArea UsedArea(IXLSWorksheet& Ws) {
  TUsedArea used;
  TXLSCellHeap& heap = Ws.GetCells();
  if (heap.GetCellCount() > 0) used.Include(heap.GetMinRow(), heap.GetMinCol(), heap.GetMaxRow(), heap.GetMaxCol());
  const TXLSRowInfoList& rows = Ws.GetRowInfoList();
  if (rows.GetRowCount() > 0)
    used.Include(rows.GetMinRow(), used.Any ? used.FirstCol : 0, rows.GetMaxRow(), used.Any ? used.LastCol : 0);
  const TXLSColumnInfoList& cols = Ws.GetColumnInfoList();
  if (cols.GetColCount() > 0)
    used.Include(used.Any ? used.FirstRow : 0, cols.GetMinCol(), used.Any ? used.LastRow : 0, cols.GetMaxCol());
  return used;
}

// The rows (columns) First..Last that have an attribute entry.
std::vector<int> AttributeEntries(IXLSWorksheet& Ws, bool Rows, int First, int Last) {
  std::vector<int> entries;
  if (Rows) {
    const TXLSRowInfoList& list = Ws.GetRowInfoList();
    TXLSRowInfo* info = nullptr;
    for (int r = list.FindNextRow(First, info); r >= 0 && r <= Last; r = r < XLSMaxRow ? list.FindNextRow(r + 1, info) : -1)
      entries.push_back(r);
  } else {
    const TXLSColumnInfoList& list = Ws.GetColumnInfoList();
    for (int c = list.FindNextCol(First); c >= 0 && c <= Last; c = c < XLSMaxCol ? list.FindNextCol(c + 1) : -1)
      entries.push_back(c);
  }
  return entries;
}

// The format of an empty position in a row without a format and a column
// without an entry: the default column entry's.
int DefaultColumnXF(IXLSWorksheet& Ws) { return Ws.GetColumnInfoList().GetXF(-1); }

// The lines of an area moved by an offset whose empty positions show a
// format of their own, among the sources and among the targets: formatted
// rows moving down or up, columns with a format other than the default
// moving sideways. Sources, ascending, once each.
std::vector<int> FormattedLinesMoved(IXLSWorksheet& Ws, const TXLSArea& A, int dRow, int dCol) {
  const bool rows = dRow != 0;
  const int by = rows ? dRow : dCol;
  const int first = rows ? A.FirstRow : A.FirstCol, last = rows ? A.LastRow : A.LastCol;
  const int plain = DefaultColumnXF(Ws);
  std::vector<int> lines;
  for (int shift : {0, by}) {
    for (int i : AttributeEntries(Ws, rows, std::max(first + shift, 0), last + shift)) {
      const int source = i - shift;
      const bool formatted = rows ? Ws.GetRowXFIndex(i) > 0 : Ws.GetColumnXFIndex(i) != plain;
      if (formatted && source >= first && source <= last) lines.push_back(source);
    }
  }
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  return lines;
}

// Refuses, naming Edited, a move of A by the offset that would carry more
// than XLSMaxCellsAtOnce empty positions of formatted lines.
void CheckFormattedLinesMoved(IXLSWorksheet& Ws, const TXLSArea& A, int dRow, int dCol, const TXLSArea& Edited,
                              const WideString& Operation) {
  const int64_t length = dRow != 0 ? int64_t{A.LastCol} - A.FirstCol + 1 : int64_t{A.LastRow} - A.FirstRow + 1;
  const int64_t count = static_cast<int64_t>(FormattedLinesMoved(Ws, A, dRow, dCol).size()) * length;
  if (count > XLSMaxCellsAtOnce) RefuseCellCount(Edited, Operation, count);
}

// Moves the existing cells of an area by an offset, walking from the far end
// so that no cell lands on one still to be moved. Formulas are shifted
// separately, for the whole sheet.
// With KeepFormat the empty positions of formatted rows (moving down or up)
// or formatted columns (moving sideways) move too, so that their targets
// show the format the positions showed.
void ShiftCells(IXLSWorksheet& Ws, const TXLSArea& A, int dRow, int dCol, bool KeepFormat) {
  std::vector<TCellPos> cells = CellsIn(Ws, A);
  if (KeepFormat) {
    TXLSCellHeap& heap = Ws.GetCells();
    const auto addEmpty = [&](int r, int c) {
      if (!heap.GetValue(r, c)) cells.push_back({r, c});
    };
    for (int source : FormattedLinesMoved(Ws, A, dRow, dCol)) {
      if (dRow != 0)
        for (int c = A.FirstCol; c <= A.LastCol; ++c) addEmpty(source, c);
      else
        for (int r = A.FirstRow; r <= A.LastRow; ++r) addEmpty(r, source);
    }
  const auto before = [](const TCellPos& a, const TCellPos& b) { return a.Row != b.Row ? a.Row < b.Row : a.Col < b.Col; };
    const auto same = [](const TCellPos& a, const TCellPos& b) { return a.Row == b.Row && a.Col == b.Col; };
    std::sort(cells.begin(), cells.end(), before);
    cells.erase(std::unique(cells.begin(), cells.end(), same), cells.end());
  }
  if (dRow > 0 || dCol > 0) std::reverse(cells.begin(), cells.end());
  TXLSCellHeap& heap = Ws.GetCells();
  for (const TCellPos& p : cells) heap.MoveCell(p.Row, p.Col, p.Row + dRow, p.Col + dCol, KeepFormat, 0, 0, 0, 0, 0, 0);
}

// Whether a reference in a formula of Holder points at the sheet Edited: a
// plain reference when Holder is Edited, a sheet reference when it names
// Edited alone in the same workbook.
bool RefersTo(const TXLSExternSheet& Extern, const TXLSRangeItem& Ref, const IXLSWorksheet& Holder,
              const IXLSWorksheet& Edited) {
  if (!Ref.Is3D()) return &Holder == &Edited;
  int32_t book = 0, first = -1, last = -1;
  return Extern.IsTheSameWorkbook(Ref.FExternID) && Extern.GetSheetIDs(Ref.FExternID, book, first, last) == 1 &&
         first == Edited.GetSheetID() && last == first;
}

// Every reference of the workbook's formulas to the edited sheet follows
// cells inserted (> 0) or deleted (< 0) at the block Row1..Row2 x Col1..Col2.
void ShiftFormulas(IXLSWorksheet& Ws, int Row1, int Col1, int Row2, int Col2, int dRow, int dCol) {
  TXLSWorkbook& book = Ws.GetWorkbook();
  const TXLSExternSheet& ext = book.GetExtern();
  for (int i = 1; i <= book.GetWorkSheets().Count(); ++i) {
    IXLSWorksheet& holder = *book.GetWorkSheets().Get(i);
    ForEachCell(holder, TXLSArea{0, 0, XLSMaxRow, XLSMaxCol}, [&](TXLSCellRef& cell) {
      TXLSCompiledFormula* f = cell.GetCompiledFormula();
      if (!f || !f->FTree) return;
      std::vector<TXLSSyntaxItem*> pending{f->FTree.get()};
      while (!pending.empty()) {
        TXLSSyntaxItem* node = pending.back();
        pending.pop_back();
        if (node->FRangeValue && RefersTo(ext, *node->FRangeValue, holder, Ws))
          node->FRangeValue = node->FRangeValue->CopyObject(Row1, Col1, Row2, Col2, dRow, dCol);
        for (int32_t k = 1; k <= node->ChildCount(); ++k) pending.push_back(node->GetChild(k));
      }
    });
  }
}

// Row (column) attribute entries First..Last move by Delta; the walk starts
// at the far end.
void MoveAttributes(IXLSWorksheet& Ws, bool Rows, int First, int Last, int Delta) {
  std::vector<int> entries = AttributeEntries(Ws, Rows, First, Last);
  if (Delta > 0) std::reverse(entries.begin(), entries.end());
  TXLSRowInfoList& rows = Ws.GetRowInfoList();
  TXLSColumnInfoList& cols = Ws.GetColumnInfoList();
  for (int i : entries) {
    if (Rows) {
      rows.CopyRowFormat(i + Delta, rows.GetRowInfo(i));
      rows.CopyRowFormat(i, nullptr);
    } else {
      cols.CopyColFormat(i + Delta, cols.GetColumnInfo(i));
      cols.DeleteCol(i);
    }
  }
}

// Row entries go (a row that still holds cells keeps one with a new entry's
// values), column entries go.
void DeleteAttributes(IXLSWorksheet& Ws, bool Rows, int First, int Last) {
  for (int i : AttributeEntries(Ws, Rows, First, Last)) {
    if (Rows)
      Ws.GetRowInfoList().CopyRowFormat(i, nullptr);
    else
      Ws.GetColumnInfoList().DeleteCol(i);
  }
}

// The new rows (columns) First..Last take the attributes and cell formats
// of the row above (column to the left), Source.
void FillFromNeighbour(IXLSWorksheet& Ws, bool Rows, bool Whole, int Source, int First, int Last,
                       const TXLSArea& Line) {
  if (Whole && Rows) {
    TXLSRowInfoList& list = Ws.GetRowInfoList();
    if (const TXLSRowInfo* src = list.GetRowInfo(Source))
      for (int r = First; r <= Last; ++r) list.CopyRowFormat(r, src);
  } else if (Whole) {
    TXLSColumnInfoList& list = Ws.GetColumnInfoList();
    if (const TXLSColumnInfo* src = list.GetColumnInfo(Source))
      for (int c = First; c <= Last; ++c) list.CopyColFormat(c, src);
  }
  struct TFormatAt {
    int Pos;
    int XF;
  };
  std::vector<TFormatAt> formats;
  ForEachCell(Ws, Line, [&](TXLSCellRef& c) {
    formats.push_back({Rows ? c.GetCol() : c.GetRow(), EffectiveXF(Ws, c.GetRow(), c.GetCol())});
  });
  for (int k = First; k <= Last; ++k) {
    for (const TFormatAt& f : formats) {
      const int row = Rows ? k : f.Pos, col = Rows ? f.Pos : k;
      if (EffectiveXF(Ws, row, col) != f.XF) Ws._SetXF(row, col, f.XF);
    }
  }
}

// Only an integer shift code counts.
int ShiftCode(const Variant& Shift) { return Shift.IsInteger() ? static_cast<int>(Shift.AsInteger()) : 0; }

enum class TShape { Block, WholeRows, WholeColumns };

TShape ShapeOf(const TXLSArea& A) {
  if (IsWholeColumns(A)) return TShape::WholeColumns;
  return IsWholeRows(A) ? TShape::WholeRows : TShape::Block;
}

// An insert or delete along one axis: Down means rows move (down or up).
struct TAxisEdit {
  bool Down;
  bool Whole;
  TXLSArea A;

  int Start() const { return Down ? A.FirstRow : A.FirstCol; }
  int End() const { return Down ? A.LastRow : A.LastCol; }
  int Count() const { return End() - Start() + 1; }
  int Limit() const { return Down ? XLSMaxRow : XLSMaxCol; }
  int LastUsed(const TUsedArea& U) const { return Down ? U.LastRow : U.LastCol; }
  // The cells from index From to To along the axis, over the block's width
  // (the whole grid for whole rows or columns).
  TXLSArea Band(int From, int To) const {
    if (Down) return TXLSArea{From, Whole ? 0 : A.FirstCol, To, Whole ? XLSMaxCol : A.LastCol};
    return TXLSArea{Whole ? 0 : A.FirstRow, From, Whole ? XLSMaxRow : A.LastRow, To};
  }
  // Refuses a Shift that would carry too many empty formatted positions.
  void CheckShift(IXLSWorksheet& Ws, int From, int To, int By, const WideString& Operation) const {
    if (!Whole) CheckFormattedLinesMoved(Ws, Band(From, To), Down ? By : 0, Down ? 0 : By, A, Operation);
  }
  void Shift(IXLSWorksheet& Ws, int From, int To, int By) const {
    ShiftCells(Ws, Band(From, To), Down ? By : 0, Down ? 0 : By, !Whole);
    if (Whole) MoveAttributes(Ws, Down, From, To, By);
  }
  void ShiftFormulasBy(IXLSWorksheet& Ws, int By) const {
    const TXLSArea b = Band(Start(), Limit());
    ShiftFormulas(Ws, b.FirstRow, b.FirstCol, b.LastRow, b.LastCol, Down ? By : 0, Down ? 0 : By);
  }
};

// The positions a block delete leaves empty at the far end show what an
// empty position outside the block would: shifted up, their column's format
// (never the row's); shifted left, their row's format or the default (never
// the column's).
void KeepVacatedFormats(IXLSWorksheet& Ws, const TAxisEdit& E, int From, int To) {
  const TXLSArea vacated = E.Band(From, To);
  TXLSRowInfoList& rows = Ws.GetRowInfoList();
  TXLSRowInfo* info = nullptr;
  for (int r = rows.FindNextRow(std::max(vacated.FirstRow, 0), info); r >= 0 && r <= vacated.LastRow;
       r = r < XLSMaxRow ? rows.FindNextRow(r + 1, info) : -1) {
    const int rowXF = info->FXFIndexSet ? info->FXFIndex : 0;
    if (E.Down != (rowXF > 0)) continue;
    for (int c = vacated.FirstCol; c <= vacated.LastCol; ++c) {
      const int colXF = Ws.GetColumnXFIndex(c);
      const int shown = E.Down ? colXF : DefaultXFIndex;
      const bool differs = E.Down ? colXF != rowXF : colXF != DefaultXFIndex;
      if (differs && !Ws.GetCells().GetValue(r, c)) Ws._SetXF(r, c, shown);
    }
  }
}

// Refuses a delete whose KeepVacatedFormats could give more than
// XLSMaxCellsAtOnce empty positions a format of their own.
void CheckVacatedFormats(IXLSWorksheet& Ws, const TAxisEdit& E, int From, int To) {
  const TXLSArea vacated = E.Band(From, To);
  std::map<int, int64_t> colsOfXF;
  for (int c = vacated.FirstCol; c <= vacated.LastCol; ++c) ++colsOfXF[Ws.GetColumnXFIndex(c)];
  const int64_t width = int64_t{vacated.LastCol} - vacated.FirstCol + 1;
  int64_t count = 0;
  for (int r : AttributeEntries(Ws, true, std::max(vacated.FirstRow, 0), vacated.LastRow)) {
    const int rowXF = Ws.GetRowXFIndex(r);
    if (E.Down == (rowXF > 0)) count += width - colsOfXF[E.Down ? rowXF : DefaultXFIndex];
  }
  if (count > XLSMaxCellsAtOnce) RefuseCellCount(E.A, u"delete", count);
}

// The new rows (columns) take, position by position, the formats that the
// line before them shows: refused before anything changes when that could
// create more than XLSMaxCellsAtOnce cells. On whole rows (columns) only
// cells with a format of their own can differ from the copied attributes.
void CheckFillFromNeighbour(IXLSWorksheet& Ws, const TAxisEdit& E) {
  const int source = E.Start() - 1;
  int64_t cells = 0;
  ForEachCell(Ws, E.Band(source, source), [&](TXLSCellRef& c) { cells += !E.Whole || c.GetXFIndex() > 0; });
  if (cells * E.Count() > XLSMaxCellsAtOnce) RefuseCellCount(E.A, u"insert", cells * E.Count());
}

bool InsertAlong(IXLSWorksheet& Ws, const TAxisEdit& E) {
  const TUsedArea used = UsedArea(Ws);
  const int n = E.Count(), last = E.LastUsed(used);
  const bool cellsMove = used.Any && last >= E.Start();
  if (cellsMove && last + n > E.Limit()) return false;
  if (used.Any && last + 1 >= E.Start()) {
    if (cellsMove) E.CheckShift(Ws, E.Start(), last, n, u"insert");
    if (E.Start() > 0) CheckFillFromNeighbour(Ws, E);
    BreakMergedAreas(Ws, E.Band(E.Start(), E.End()));
    if (cellsMove) E.Shift(Ws, E.Start(), last, n);
    if (E.Start() > 0) {
      const int source = E.Start() - 1;
      FillFromNeighbour(Ws, E.Down, E.Whole, source, E.Start(), E.End(), E.Band(source, source));
    }
  }
  E.ShiftFormulasBy(Ws, n);
  return true;
}

void DeleteAlong(IXLSWorksheet& Ws, const TAxisEdit& E) {
  const TUsedArea used = UsedArea(Ws);
  const int n = E.Count(), last = E.LastUsed(used);
  if (used.Any && last >= E.Start()) {
    const int end = std::min(E.End(), last), vacated = std::max(E.Start(), last - n + 1);
    const TXLSArea block = E.Band(E.Start(), end);
    if (last > end) E.CheckShift(Ws, end + 1, last, -n, u"delete");
    if (!E.Whole) CheckVacatedFormats(Ws, E, vacated, last);
    BreakMergedAreas(Ws, block);
    TXLSCellHeap& heap = Ws.GetCells();
    for (const TCellPos& p : CellsIn(Ws, block)) heap.DeleteValue(p.Row, p.Col);
    if (E.Whole) DeleteAttributes(Ws, E.Down, E.Start(), end);
    if (last > end) {
      BreakMergedAreas(Ws, E.Band(end + 1, last));
      E.Shift(Ws, end + 1, last, -n);
    }
    if (!E.Whole) KeepVacatedFormats(Ws, E, vacated, last);
  }
  E.ShiftFormulasBy(Ws, -n);
}

}  // namespace

// ---- shapes, sizes, walking and merged areas ----

bool IsWholeColumns(const TXLSArea& A) { return A.FirstRow == 0 && (A.LastRow == BiffMaxRow || A.LastRow == XLSMaxRow); }
bool IsWholeRows(const TXLSArea& A) { return A.FirstCol == 0 && (A.LastCol == BiffMaxCol || A.LastCol == XLSMaxCol); }

void RefuseCellCount(const TXLSArea& A, const WideString& Operation, int64_t Count) {
  WideString where = RangeRefText(A.FirstRow, A.FirstCol, A.LastRow, A.LastCol);
  if (where.empty()) where = u"outside the sheet";
  throw Exception(u"Cannot " + Operation + u" range " + where + u": that takes " + IntToStr(Count) +
                  u" cells, more than " + IntToStr(XLSMaxCellsAtOnce) + u" at once");
}

void CheckCellCount(const TXLSArea& A, const WideString& Operation) {
  if (CellCountOf(A) > XLSMaxCellsAtOnce) RefuseCellCount(A, Operation, CellCountOf(A));
}

void ForEachCell(IXLSWorksheet& Sheet, const TXLSArea& Area, const std::function<void(TXLSCellRef&)>& Visit) {
  TXLSCellHeap& heap = Sheet.GetCells();
  if (heap.GetCellCount() == 0) return;
  const TXLSRowInfoList& rows = Sheet.GetRowInfoList();
  const int first = std::max(Area.FirstRow, heap.GetMinRow());
  const int last = std::min(Area.LastRow, heap.GetMaxRow());
  TXLSRowInfo* info = nullptr;
  for (int r = rows.FindNextRow(first, info); r >= 0 && r <= last;
       r = r < XLSMaxRow ? rows.FindNextRow(r + 1, info) : -1) {
    if (info->FMinCol < 0 || info->FMaxCol < Area.FirstCol || info->FMinCol > Area.LastCol) continue;
    for (TXLSCellRef* c = heap.GetFirstRowCell(r); c && c->GetCol() <= Area.LastCol; c = heap.GetNextRowCell(c))
      if (c->GetCol() >= Area.FirstCol) Visit(*c);
  }
}

TXLSArea MergedAreaOf(const TXLSCellRef& Cell) {
  const TXLSCellRef* head = Cell.GetMergeCell();
  if (!head) return TXLSArea{Cell.GetRow(), Cell.GetCol(), Cell.GetRow(), Cell.GetCol()};
  return TXLSArea{head->GetRow(), head->GetCol(), head->GetRow() + head->GetMergeRowCount() - 1,
                  head->GetCol() + head->GetMergeColCount() - 1};
}

namespace {

// The heads of the merged areas met by the existing cells of Lines that
// satisfy Pick.
template <class Pick>
std::vector<TXLSCellRef*> MergeHeads(IXLSWorksheet& Ws, std::initializer_list<TXLSArea> Lines, Pick pick) {
  std::vector<TXLSCellRef*> heads;
  for (const TXLSArea& line : Lines) {
    ForEachCell(Ws, line, [&](TXLSCellRef& c) {
      TXLSCellRef* head = c.GetMergeCell();
      if (head && pick(MergedAreaOf(c)) && std::find(heads.begin(), heads.end(), head) == heads.end())
        heads.push_back(head);
    });
  }
  return heads;
}

}  // namespace

void BreakMergedAreas(IXLSWorksheet& Sheet, const TXLSArea& A) {
  const auto crosses = [&](const TXLSArea& m) {
    return m.FirstRow < A.FirstRow || m.LastRow > A.LastRow || m.FirstCol < A.FirstCol || m.LastCol > A.LastCol;
  };
  const std::vector<TXLSCellRef*> heads = MergeHeads(Sheet,
                                                     {TXLSArea{A.FirstRow, A.FirstCol, A.FirstRow, A.LastCol},
                                                      TXLSArea{A.LastRow, A.FirstCol, A.LastRow, A.LastCol},
                                                      TXLSArea{A.FirstRow, A.FirstCol, A.LastRow, A.FirstCol},
                                                      TXLSArea{A.FirstRow, A.LastCol, A.LastRow, A.LastCol}},
                                                     crosses);
  for (TXLSCellRef* head : heads) Sheet.GetCells().UnmergeCells(head);
}

void MergeArea(IXLSWorksheet& Sheet, const TXLSArea& A, bool Across) {
  CheckCellCount(A, u"merge");
  ForEachCell(Sheet, A, [&](TXLSCellRef& c) {
    const bool heads = c.GetCol() == A.FirstCol && (Across || c.GetRow() == A.FirstRow);
    if (!heads) c.SetValue(Sheet, Variant::Null());
  });
  TXLSCellHeap& heap = Sheet.GetCells();
  if (!Across) {
    heap.MergeCells(A.FirstRow, A.FirstCol, A.LastRow, A.LastCol);
    return;
  }
  for (int r = A.FirstRow; r <= A.LastRow; ++r) heap.MergeCells(r, A.FirstCol, r, A.LastCol);
}

void UnmergeArea(IXLSWorksheet& Sheet, const TXLSArea& A) {
  const auto any = [](const TXLSArea&) { return true; };
  for (TXLSCellRef* head : MergeHeads(Sheet, {A}, any)) Sheet.GetCells().UnmergeCells(head);
}

void ClearContentsArea(IXLSWorksheet& Sheet, const TXLSArea& A) {
  ForEachCell(Sheet, A, [&](TXLSCellRef& c) { c.SetValue(Sheet, Variant::Null()); });
  Sheet.GetWorkbook().IncChangeID();
}

void ClearArea(IXLSWorksheet& Sheet, const TXLSArea& A) {
  ForEachCell(Sheet, A, [&](TXLSCellRef& c) {
    c.SetValue(Sheet, Variant::Null());
    c.SetXFIndex(Sheet, 0);
  });
  Sheet.GetWorkbook().IncChangeID();
}

// ---- single cells ----

void ClearCells(IXLSWorksheet& Sheet, int Row, int Col, uint32_t Mask) {
  if (!IsInsideGrid(Row, Col)) return;
  TXLSCellHeap& heap = Sheet.GetCells();
  TXLSCellRef* cell = heap.GetValue(Row, Col);
  if (!cell) {
    if (!(Mask & xlPasteFormats)) return;
    const int rowXF = Sheet.GetRowXFIndex(Row);
    const int colXF = Sheet.GetColumnXFIndex(Col);
    const bool formatted = rowXF > 0 ? rowXF != DefaultXFIndex : colXF > 0 && colXF != DefaultXFIndex;
    if (formatted) heap.GetOrCreateValue(Row, Col)->SetXFIndex(Sheet, 0);
    return;
  }
  if (Mask == xlPasteAll) {
    heap.DeleteValue(Row, Col);
    return;
  }
  if (Mask & xlPasteFormats) {
    cell->SetXFIndex(Sheet, 0);
    if (cell->GetMergeCell() == cell) heap.UnmergeCells(cell);
  } else if (Mask & xlPasteNumberFormat) {
    TXLSStyleXFs& xfs = Sheet.GetWorkbook().GetXFList();
    bool own = false;
    const int xf = Sheet.GetXFIndex(Row, Col, own);
    if (xfs.GetNumFormat(xf) != u"General") TakeChangedXF(Sheet, Row, Col, xf, xfs.SetNumFormat(xf, Variant(u"General"), own));
  }
  if (Mask & xlPasteContents) cell->SetValue(Sheet, Variant());
}

TXLSCellCopier::TXLSCellCopier(IXLSWorksheet& Source, IXLSWorksheet& Dest, uint32_t Mask)
    : FSource(Source), FDest(Dest), FMask(Mask) {}

void TXLSCellCopier::CopyCell(int SrcRow, int SrcCol, int DstRow, int DstCol) {
  if (!IsInsideGrid(DstRow, DstCol)) return;
  if (!IsInsideGrid(SrcRow, SrcCol)) {
    ClearCells(FDest, DstRow, DstCol, FMask);
    return;
  }
  if (&FSource == &FDest && SrcRow == DstRow && SrcCol == DstCol) return;
  TXLSCellRef* src = FSource.GetCells().GetValue(SrcRow, SrcCol);
  if ((FMask & xlPasteNumberFormat) && !(FMask & xlPasteFormats)) CopyNumberFormat(SrcRow, SrcCol, DstRow, DstCol);
  if (FMask & xlPasteFormats) {
    TXLSCellRef* dst = FDest.GetCells().GetValue(DstRow, DstCol);
    if (dst && dst->GetMergeCell() == dst) FDest.GetCells().UnmergeCells(dst);
  }
  if (FMask & xlPasteContents) CopyContents(src, SrcRow, SrcCol, DstRow, DstCol);
  if (FMask & xlPasteFormats) {
    CopyMerge(src, DstRow, DstCol);
    CopyFormat(SrcRow, SrcCol, DstRow, DstCol);
  }
}

int TXLSCellCopier::DestXF(int SrcXF) {
  if (SameBook()) return SrcXF;
  TXLSWorkbook& dest = FDest.GetWorkbook();
  const uint64_t key = FSource.GetWorkbook().GetFormatSerial() << 21 | static_cast<uint64_t>(SrcXF);
  auto& imported = dest.GetImportedXFs();
  if (auto it = imported.find(key); it != imported.end()) return it->second;
  TXLSStyleXFs& xfs = dest.GetXFList();
  const int xf = xfs.SetFullFormat(FSource.GetWorkbook().GetXFList().GetFullFormat(SrcXF));
  xfs.DecReferredCount(xf);  // the holders take their own references
  imported.emplace(key, xf);
  return xf;
}

void TXLSCellCopier::CopyContents(TXLSCellRef* Src, int SrcRow, int SrcCol, int DstRow, int DstCol) {
  TXLSCellHeap& heap = FDest.GetCells();
  if (!Src) {
    TXLSCellRef* dst = heap.GetValue(DstRow, DstCol);
    if (!dst) return;
    dst->SetValue(FDest, Variant());
    if (!dst->IsMerged() && FMask == xlPasteAll &&
        DestXF(EffectiveXF(FSource, SrcRow, SrcCol)) == EffectiveXF(FDest, DstRow, DstCol))
      heap.DeleteValue(DstRow, DstCol);
    return;
  }
  TXLSCellRef* dst = heap.GetOrCreateValue(DstRow, DstCol);
  if (TXLSCompiledFormula* f = Src->GetCompiledFormula()) {
    std::unique_ptr<TXLSCompiledFormula> moved = f->GetCopy(DstRow - SrcRow, DstCol - SrcCol);
    if (!SameBook()) {
      // Carried as text: sheet names resolve in the destination workbook.
      const WideString text = FSource.FormulaText(*moved, DstRow, DstCol);
      moved = text.size() > 1 && text[0] == u'=' ? FDest.CompileFormula(text.substr(1)) : nullptr;
    }
    if (moved) {
      dst->SetCompiledFormula(FDest, std::move(moved));
      return;
    }
  }
  dst->SetValue(FDest, AsLiteral(Src->GetValue(FSource)));
}

void TXLSCellCopier::CopyMerge(TXLSCellRef* Src, int DstRow, int DstCol) {
  if (!Src || Src->GetMergeCell() != Src) return;
  FDest.GetCells().MergeCells(DstRow, DstCol, DstRow + Src->GetMergeRowCount() - 1,
                              DstCol + Src->GetMergeColCount() - 1);
}

void TXLSCellCopier::CopyFormat(int SrcRow, int SrcCol, int DstRow, int DstCol) {
  const int xf = DestXF(EffectiveXF(FSource, SrcRow, SrcCol));
  if (xf != EffectiveXF(FDest, DstRow, DstCol)) FDest._SetXF(DstRow, DstCol, xf);
}

void TXLSCellCopier::CopyNumberFormat(int SrcRow, int SrcCol, int DstRow, int DstCol) {
  const WideString text = FSource.GetWorkbook().GetXFList().GetNumFormat(EffectiveXF(FSource, SrcRow, SrcCol));
  TXLSStyleXFs& xfs = FDest.GetWorkbook().GetXFList();
  bool own = false;
  const int xf = FDest.GetXFIndex(DstRow, DstCol, own);
  if (xfs.GetNumFormat(xf) != text) TakeChangedXF(FDest, DstRow, DstCol, xf, xfs.SetNumFormat(xf, Variant(text), own));
}

// ---- blocks ----

namespace {

// The rows with a row format and the columns with a format other than the
// default of an area: outside them an empty position shows the default.
// Pasting does not change them (column widths keep the column's format).
struct TFormatLines {
  std::vector<int> Rows, Cols;
};

TFormatLines FormatLines(IXLSWorksheet& Ws, const TXLSArea& A) {
  TFormatLines lines;
  for (int r : AttributeEntries(Ws, true, std::max(A.FirstRow, 0), A.LastRow))
    if (Ws.GetRowXFIndex(r) > 0) lines.Rows.push_back(r);
  const int plain = DefaultColumnXF(Ws);
  for (int c : AttributeEntries(Ws, false, std::max(A.FirstCol, 0), A.LastCol))
    if (Ws.GetColumnXFIndex(c) != plain) lines.Cols.push_back(c);
  return lines;
}

// The positions of the area Target that a paste or a clear may change, from
// the area A of one side lying at (dRow, dCol) from Target: its cells and,
// with formats, every position of its format lines; refused (naming Target)
// when they come to too many.
void AddSidePositions(IXLSWorksheet& Ws, const TXLSArea& A, int dRow, int dCol, bool Formats,
                      const TXLSArea& Target, const WideString& Operation, std::vector<TCellPos>& Out) {
  ForEachCell(Ws, A, [&](TXLSCellRef& c) { Out.push_back({c.GetRow() + dRow, c.GetCol() + dCol}); });
  if (!Formats) return;
  const TFormatLines lines = FormatLines(Ws, A);
  const int64_t width = int64_t{Target.LastCol} - Target.FirstCol + 1;
  const int64_t height = int64_t{Target.LastRow} - Target.FirstRow + 1;
  const int64_t count = static_cast<int64_t>(Out.size()) + static_cast<int64_t>(lines.Rows.size()) * width +
                        static_cast<int64_t>(lines.Cols.size()) * height;
  if (count > XLSMaxCellsAtOnce) RefuseCellCount(Target, Operation, count);
  for (int r : lines.Rows)
    for (int c = Target.FirstCol; c <= Target.LastCol; ++c) Out.push_back({r + dRow, c});
  for (int c : lines.Cols)
    for (int r = Target.FirstRow; r <= Target.LastRow; ++r) Out.push_back({r, c + dCol});
}

// Sorted in the walk's order (rows, then columns, each by its step), once each.
void SortForWalk(std::vector<TCellPos>& Positions, int RowStep, int ColStep) {
  std::sort(Positions.begin(), Positions.end(), [&](const TCellPos& a, const TCellPos& b) {
    if (a.Row != b.Row) return (a.Row < b.Row) == (RowStep > 0);
    return a.Col != b.Col && (a.Col < b.Col) == (ColStep > 0);
  });
  Positions.erase(std::unique(Positions.begin(), Positions.end(),
                              [](const TCellPos& a, const TCellPos& b) { return a.Row == b.Row && a.Col == b.Col; }),
                  Positions.end());
}

// The destination positions of a paste of S onto D (no larger than S, so
// nothing repeats) that can change, in walk order.
std::vector<TCellPos> PastePositions(IXLSWorksheet& Source, const TXLSArea& S, IXLSWorksheet& Dest,
                                     const TXLSArea& D, uint32_t PasteMode, TXLSCellCopier& Copier, int RowStep,
                                     int ColStep, const WideString& Operation) {
  const bool formats = (PasteMode & (xlPasteFormats | xlPasteNumberFormat)) != 0;
  // Outside every format line both sides show their default format.
  if (formats && Copier.DestXF(DefaultColumnXF(Source)) != DefaultColumnXF(Dest))
    RefuseCellCount(D, Operation, CellCountOf(D));
  const int dRow = D.FirstRow - S.FirstRow, dCol = D.FirstCol - S.FirstCol;
  const TXLSArea read{S.FirstRow, S.FirstCol, S.FirstRow + D.LastRow - D.FirstRow, S.FirstCol + D.LastCol - D.FirstCol};
  std::vector<TCellPos> positions;
  AddSidePositions(Source, read, dRow, dCol, formats, D, Operation, positions);
  AddSidePositions(Dest, D, 0, 0, formats, D, Operation, positions);
  SortForWalk(positions, RowStep, ColStep);
  return positions;
}

// The positions of a moved source S that clearing it may change, in row
// order: its cells and, when formats are cleared, its format lines (an empty
// position elsewhere shows the default format and stays as it is).
std::vector<TCellPos> ClearPositions(IXLSWorksheet& Source, const TXLSArea& S, uint32_t PasteMode) {
  const bool formats = (PasteMode & xlPasteFormats) != 0;
  if (formats && DefaultColumnXF(Source) != DefaultXFIndex)
    RefuseCellCount(S, u"move", CellCountOf(S));
  std::vector<TCellPos> positions;
  AddSidePositions(Source, S, 0, 0, formats, S, u"move", positions);
  SortForWalk(positions, 1, 1);
  return positions;
}

}  // namespace

void PasteArea(IXLSWorksheet& Source, const TXLSArea& S, IXLSWorksheet& Dest, const TXLSArea& D, uint32_t PasteMode,
               bool IsCopy) {
  // The walk runs backwards along an axis where the destination lies below
  // (right of) the source, so that an overlapping block is read before it is
  // overwritten; the source repeats from its top-left corner either way.
  const int rowStep = D.FirstRow > S.FirstRow ? -1 : 1;
  const int colStep = D.FirstCol > S.FirstCol ? -1 : 1;
  const int srcRows = S.LastRow - S.FirstRow + 1, srcCols = S.LastCol - S.FirstCol + 1;
  const int dstRows = D.LastRow - D.FirstRow + 1, dstCols = D.LastCol - D.FirstCol + 1;
  const WideString pasting = IsCopy ? u"copy onto" : u"move onto";
  const bool sparse = CellCountOf(D) > XLSMaxCellsAtOnce;
  if (sparse && (dstRows > srcRows || dstCols > srcCols)) RefuseCellCount(D, pasting, CellCountOf(D));
  // A move clears its source afterwards; what that will visit is checked now.
  const bool clearSparse = !IsCopy && CellCountOf(S) > XLSMaxCellsAtOnce;
  if (clearSparse) ClearPositions(Source, S, PasteMode);
  TXLSCellCopier copier(Source, Dest, PasteMode);
  std::vector<TCellPos> targets;
  if (sparse) targets = PastePositions(Source, S, Dest, D, PasteMode, copier, rowStep, colStep, pasting);
  if (PasteMode & xlPasteColumnWidths) {
    for (int j = 0; j < dstCols; ++j) {
      const int dj = colStep > 0 ? j : dstCols - 1 - j;
      Dest.GetColumnInfoList().SetWidth(D.FirstCol + dj, Source.GetColumnInfoList().GetWidth(S.FirstCol + dj % srcCols));
    }
  }
  if (sparse) {
    for (const TCellPos& p : targets)
      copier.CopyCell(p.Row - D.FirstRow + S.FirstRow, p.Col - D.FirstCol + S.FirstCol, p.Row, p.Col);
  } else {
    for (int i = 0; i < dstRows; ++i) {
      const int di = rowStep > 0 ? i : dstRows - 1 - i;
      const int dr = D.FirstRow + di, sr = S.FirstRow + di % srcRows;
      for (int j = 0; j < dstCols; ++j) {
        const int dj = colStep > 0 ? j : dstCols - 1 - j;
        copier.CopyCell(sr, S.FirstCol + dj % srcCols, dr, D.FirstCol + dj);
      }
    }
  }
  if (PasteMode & xlPasteContents) Dest.GetWorkbook().IncChangeID();
  if (IsCopy) return;
  const bool sameSheet = &Source == &Dest;
  const auto clear = [&](int r, int c) {
    const bool insideDest = r >= D.FirstRow && r <= D.LastRow && c >= D.FirstCol && c <= D.LastCol;
    if (!sameSheet || !insideDest) ClearCells(Source, r, c, PasteMode);
  };
  if (clearSparse) {
    for (const TCellPos& p : ClearPositions(Source, S, PasteMode)) clear(p.Row, p.Col);
  } else {
    for (int r = S.FirstRow; r <= S.LastRow; ++r)
      for (int c = S.FirstCol; c <= S.LastCol; ++c) clear(r, c);
  }
  if (PasteMode & xlPasteContents) Source.GetWorkbook().IncChangeID();
}

bool InsertArea(IXLSWorksheet& Sheet, const TXLSArea& Area, const Variant& Shift) {
  const int code = ShiftCode(Shift);
  TShape shape = ShapeOf(Area);
  bool down = shape != TShape::WholeColumns;
  if (code == xlShiftToRight) {
    if (shape == TShape::WholeRows) shape = TShape::Block;
    down = false;
  } else if (code == xlShiftDown) {
    if (shape == TShape::WholeColumns) shape = IsWholeRows(Area) ? TShape::WholeRows : TShape::Block;
    down = true;
  }
  const bool inserted = InsertAlong(Sheet, TAxisEdit{down, shape != TShape::Block, Area});
  if (inserted) Sheet.GetWorkbook().IncChangeID();
  return inserted;
}

void DeleteArea(IXLSWorksheet& Sheet, const TXLSArea& Area, const Variant& Shift) {
  const int code = ShiftCode(Shift);
  TShape shape = ShapeOf(Area);
  bool up = shape != TShape::WholeColumns;
  if (code == xlShiftUp) {
    if (shape == TShape::WholeColumns) shape = IsWholeRows(Area) ? TShape::WholeRows : TShape::Block;
    up = true;
  } else if (code == xlShiftToLeft) {
    if (shape == TShape::WholeRows) shape = TShape::Block;
    up = false;
  }
  DeleteAlong(Sheet, TAxisEdit{up, shape != TShape::Block, Area});
  if (shape == TShape::WholeColumns && IsWholeRows(Area)) DeleteAttributes(Sheet, true, 0, XLSMaxRow);
  Sheet.GetWorkbook().IncChangeID();
}

}  // namespace rz
