// Range editing on a sheet's cells: pasting blocks within and across
// workbooks, inserting and deleting cells, rows and columns with the row and
// column attributes and the formulas that follow them, merging, unmerging
// and clearing. Areas are 0-based inclusive; operations walk the cells that
// exist, never every position of a whole row or column.
#pragma once

#include <cstdint>
#include <functional>

#include "model/xlsworksheet.h"
#include "platform/variant.h"

namespace rz {

// Paste-mode bits.
constexpr uint32_t xlPasteFormats = 1;
constexpr uint32_t xlPasteContents = 2;
constexpr uint32_t xlPasteColumnWidths = 4;
constexpr uint32_t xlPasteNumberFormat = 8;
constexpr uint32_t xlPasteComments = 16;
constexpr uint32_t xlPasteAll = 23;

// Shift codes of Insert and Delete.
constexpr int xlShiftUp = -4162;
constexpr int xlShiftToLeft = -4159;
constexpr int xlShiftDown = -4121;
constexpr int xlShiftToRight = -4161;

// Range shapes: whole columns run from row 0 to the last row of the sheet or
// of the binary grid, whole rows likewise along the columns; the whole sheet
// is both.
bool IsWholeColumns(const TXLSArea& Area);
bool IsWholeRows(const TXLSArea& Area);

// The most cells that an operation visits position by position (creating,
// reading into an array or pasting them): four whole columns of the sheet. A
// larger area would exhaust memory (a whole sheet has 2^34 cells).
constexpr int64_t XLSMaxCellsAtOnce = int64_t{1} << 22;
// Raises the exception that refuses an operation on the area which would
// take Count cells one by one, naming the area, the operation and Count.
[[noreturn]] void RefuseCellCount(const TXLSArea& Area, const WideString& Operation, int64_t Count);
// Raises it when the area holds more than XLSMaxCellsAtOnce cells.
void CheckCellCount(const TXLSArea& Area, const WideString& Operation);
// The positions of an area, 64-bit.
inline int64_t CellCountOf(const TXLSArea& A) {
  return (int64_t{A.LastRow} - A.FirstRow + 1) * (int64_t{A.LastCol} - A.FirstCol + 1);
}

// Visits the existing cells of an area row by row; Visit must not add or
// remove cells.
void ForEachCell(IXLSWorksheet& Sheet, const TXLSArea& Area, const std::function<void(TXLSCellRef&)>& Visit);
// The merged area a merged cell belongs to.
TXLSArea MergedAreaOf(const TXLSCellRef& Cell);
// Unmerges every merged area that crosses the area's border.
void BreakMergedAreas(IXLSWorksheet& Sheet, const TXLSArea& Area);

// One cell cleared by paste-mode bits: 23 removes it; 1 its own format (and
// its merged area when it heads one), 8 without 1 the number format back to
// "General", 2 its value.
void ClearCells(IXLSWorksheet& Sheet, int Row, int Col, uint32_t Mask);

// Pastes single cells from one sheet onto another by paste-mode bits. Across
// workbooks formulas stay formulas (their text compiled in the destination;
// the value when it does not compile there) and formats are carried over,
// remembered per destination workbook so that each source format is carried
// only once.
class TXLSCellCopier {
 public:
  TXLSCellCopier(IXLSWorksheet& Source, IXLSWorksheet& Dest, uint32_t Mask);
  void CopyCell(int SrcRow, int SrcCol, int DstRow, int DstCol);
  // The source format as an index of the destination's list.
  int DestXF(int SrcXF);

 private:
  bool SameBook() const { return &FSource.GetWorkbook() == &FDest.GetWorkbook(); }
  void CopyContents(TXLSCellRef* Src, int SrcRow, int SrcCol, int DstRow, int DstCol);
  void CopyMerge(TXLSCellRef* Src, int DstRow, int DstCol);
  void CopyFormat(int SrcRow, int SrcCol, int DstRow, int DstCol);
  void CopyNumberFormat(int SrcRow, int SrcCol, int DstRow, int DstCol);

  IXLSWorksheet& FSource;
  IXLSWorksheet& FDest;
  uint32_t FMask;
};

// The paste worker: Dest's size decides the cells written (a larger
// destination repeats the source); walks backwards where the destination
// lies below or right of the source. A move (IsCopy false) clears the source
// cells outside the destination (on another sheet: all of them). Beyond
// XLSMaxCellsAtOnce positions only those that can change are visited: the
// cells on both sides and the rows and columns that carry a format; a paste
// that would repeat its source, or whose formats differ at every empty
// position, raises an exception there before anything changes.
void PasteArea(IXLSWorksheet& Source, const TXLSArea& Src, IXLSWorksheet& Dest, const TXLSArea& Dst,
               uint32_t PasteMode, bool IsCopy);
// Insert: false when the used cells would be pushed past the grid (nothing
// changes then). Raises, changing nothing, when the new cells would take the
// formats of the line before them in more than XLSMaxCellsAtOnce cells.
// Insert and delete of a block raise, changing nothing, when the cells they
// shift would carry more than XLSMaxCellsAtOnce empty positions of formatted
// rows (shifting down or up) or columns (sideways) along; a block delete
// also when more than that many positions it empties would need a format of
// their own.
bool InsertArea(IXLSWorksheet& Sheet, const TXLSArea& Area, const Variant& Shift);
void DeleteArea(IXLSWorksheet& Sheet, const TXLSArea& Area, const Variant& Shift);

// Merges the area (one area per row with Across); the covered cells lose
// their values.
void MergeArea(IXLSWorksheet& Sheet, const TXLSArea& Area, bool Across);
// Dissolves every merged area that has a cell inside the area.
void UnmergeArea(IXLSWorksheet& Sheet, const TXLSArea& Area);
// Existing cells become blank (ClearContentsArea) or blank without a
// format of their own (ClearArea).
void ClearContentsArea(IXLSWorksheet& Sheet, const TXLSArea& Area);
void ClearArea(IXLSWorksheet& Sheet, const TXLSArea& Area);

}  // namespace rz
