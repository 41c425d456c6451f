/*
 * Holds one sheet's cells, formats and view settings, and hands work that needs the whole workbook
 * on to it. The scroll setters take 1-based positions and store them 0-based, while the cell
 * methods take 0-based ones. Setters that check their input keep the old value when it is out of
 * range. Formulas are compiled for the sheet id but evaluated by position, so FIndex must be
 * current; the owning collection renumbers it.
 */
#include "model/xlsworksheet.h"

#include <algorithm>
#include <cmath>

#include "model/xlsaddress.h"
#include "model/xlsfiledispatch.h"
#include "model/xlsworkbook.h"
#include "model/xlsworksheets.h"

namespace rz {

void TXLSOutline::SetSummaryColumn(int Value) {
  if (Value == 0 || Value == 1) FSummaryColumn = static_cast<uint8_t>(Value);
}

void TXLSOutline::SetSummaryRow(int Value) {
  if (Value == 0 || Value == 1) FSummaryRow = static_cast<uint8_t>(Value);
}

// FIndex stays 0 until the collection numbers the sheet. The workbook is held by reference and
// must outlive it.
IXLSWorksheet::IXLSWorksheet(TXLSWorkbook& Workbook, int ASheetID)
    : FWorkBook(Workbook),
      FSheetID(ASheetID),
      FRowInfo(std::make_unique<TXLSRowInfoList>(&Workbook.GetFormatRefs())),
      FColumnInfo(std::make_unique<TXLSColumnInfoList>(&Workbook.GetFormatRefs())),
      FCells(std::make_unique<TXLSCellHeap>(*this)),
      FIPageSetup(MakeXLS<TXLSPageSetup>(this)) {}

// A page setup still held elsewhere must not reach the sheet any more.
IXLSWorksheet::~IXLSWorksheet() { FIPageSetup->Detach(); }

TXLSStringTable& IXLSWorksheet::GetStringTable() { return FWorkBook.GetStringTable(); }

TXLSFormatRefs& IXLSWorksheet::GetFormatRefs() { return FWorkBook.GetFormatRefs(); }

// When the format comes from the row or column, own is false and the cell may not exist; _SetXF
// then makes it, so the new format lands on this cell alone.
void IXLSWorksheet::SetWrapText(int32_t Row, int32_t Col) {
  bool own = false;
  const int xf = GetXFIndex(Row, Col, own);
  const int wrapped = FWorkBook.GetXFList().SetWrap(xf, Variant(true), own);
  if (wrapped == xf) return;
  // SetWrap moved a reference from xf to its answer; the cell moves its own.
  FWorkBook.GetFormatRefs().ReplaceIndex(wrapped, xf);
  _SetXF(Row, Col, wrapped);
}

// The id is passed because it stays the same when sheets move; FormulaValue passes the position
// instead.
std::unique_ptr<TXLSCompiledFormula> IXLSWorksheet::CompileFormula(const WideString& Text) {
  return FWorkBook.GetCompiledFormula(Text, FSheetID);
}

WideString IXLSWorksheet::FormulaText(const TXLSCompiledFormula& Formula, int32_t Row, int32_t Col) {
  return FWorkBook.GetUnCompiledFormula(Formula, Row, Col);
}

int IXLSWorksheet::FormulaValue(TXLSCompiledFormula& Formula, int32_t Row, int32_t Col, Variant& Value) {
  return FWorkBook.GetFormulaValue(FIndex, Formula, Row, Col, Value);
}

void IXLSWorksheet::_SetCompiledFormula(int Row, int Col, std::unique_ptr<TXLSCompiledFormula> Formula) {
  if (Formula) FCells->GetOrCreateValue(Row, Col)->SetCompiledFormula(*this, std::move(Formula));
}

TXLSCompiledFormula* IXLSWorksheet::_GetCompiledFormula(int Row, int Col) {
  const TXLSCellRef* cell = FCells->GetValue(Row, Col);
  return cell ? cell->GetCompiledFormula() : nullptr;
}

TXLSArea IXLSWorksheet::GetUsedArea() const {
  if (FCells->GetRowCount() == 0 || FCells->GetColCount() == 0) return TXLSArea{};
  return TXLSArea{FCells->GetMinRow(), FCells->GetMinCol(), FCells->GetMaxRow(), FCells->GetMaxCol()};
}

// Clamping comes before the shift to 0-based, so each corner lands on the grid. Rows 5 and 0
// become 4 and 0, then are ordered as FirstRow 0, LastRow 4.
TXLSArea IXLSWorksheet::RowColArea(int Row1, int Col1, int Row2, int Col2) {
  auto row = [](int r) { return std::clamp(r, 1, XLSMaxRow + 1) - 1; };
  auto col = [](int c) { return std::clamp(c, 1, XLSMaxCol + 1) - 1; };
  return TXLSArea{std::min(row(Row1), row(Row2)), std::min(col(Col1), col(Col2)), std::max(row(Row1), row(Row2)),
                  std::max(col(Col1), col(Col2))};
}

// Format 0 counts as no format for both the cell and the row, so the search goes on. A cell at 0
// in a row with format 20 set gives 20, with ReplaceIndex false.
int IXLSWorksheet::GetXFIndex(int Row, int Col, bool& ReplaceIndex) {
  ReplaceIndex = false;
  if (const TXLSCellRef* cell = FCells->GetValue(Row, Col); cell && cell->GetXFIndex() > 0) {
    ReplaceIndex = true;
    return cell->GetXFIndex();
  }
  if (const TXLSRowInfo* row = FRowInfo->GetRowInfo(Row); row && row->FXFIndexSet && row->FXFIndex != 0)
    return row->FXFIndex;
  return FColumnInfo->GetXF(Col);
}

void IXLSWorksheet::_SetXF(int Row, int Col, int XF) { FCells->GetOrCreateValue(Row, Col)->SetXFIndex(*this, XF); }

void IXLSWorksheet::SetName(const WideString& Value) {
  // FIndex leaves this sheet out of the duplicate check, so "data" can be renamed to "Data".
  if (!FWorkBook.GetWorkSheets().IsValidSheetName(FIndex, Value)) return;
  StoreName(Value);
  FWorkBook.IncChangeID();  // formulas naming the sheet see another sheet now
}

// Name and key must change together, as look-ups compare keys. The name is not checked here.
void IXLSWorksheet::StoreName(const WideString& Value) {
  FWorksheetName = Value;
  FNameKey = CaseKey(Value);
}

Variant IXLSWorksheet::Calculate(const WideString& Formula) {
  return FWorkBook.CalculateFor(Formula, FSheetID, FIndex);
}

IXLSWorksheet* IXLSWorksheet::GetNext() const { return FWorkBook.GetWorkSheets().Get(FIndex + 1); }

IXLSWorksheet* IXLSWorksheet::GetPrevious() const { return FWorkBook.GetWorkSheets().Get(FIndex - 1); }

void IXLSWorksheet::SetScrollRow(int Value) {
  if (Value >= 1 && Value <= XLSMaxRow + 1) FScrollRow = Value - 1;
}

void IXLSWorksheet::SetScrollColumn(int Value) {
  if (Value >= 1 && Value <= XLSMaxCol + 1) FScrollColumn = Value - 1;
}

void IXLSWorksheet::SetZoom(double Value) {
  if (!std::isfinite(Value)) return;
  // Rounding comes before the range test. In the default rounding mode halves go to even, so 9.5
  // becomes 10 and is taken, while 9.4 becomes 9 and is ignored.
  const double zoom = std::nearbyint(Value);
  if (zoom >= 10 && zoom <= 400) FZoom = static_cast<int>(zoom);
}

void IXLSWorksheet::SetZoomEnabled(bool Value) {
  if (!Value) FZoom = 100;
}

void IXLSWorksheet::SetZoom(const Variant& Value) {
  if (Value.IsBoolean())
    SetZoomEnabled(Value.AsBoolean());
  else if (Value.IsNumeric())
    SetZoom(Value.AsDouble());
}

void IXLSWorksheet::SetVisible(int Value) {
  if (Value >= 0 && Value <= 2) FVisible = static_cast<uint8_t>(Value);
}

void IXLSWorksheet::SetVisible(const Variant& Value) {
  // Booleans need their own branch because True means shown (0) while the number 1 means hidden.
  if (Value.IsBoolean()) {
    SetVisibleFlag(Value.AsBoolean());
  } else if (Value.IsNumeric()) {
    const double v = Value.AsDouble();
    if (v == std::floor(v)) SetVisible(static_cast<int>(v));
  }
}

void IXLSWorksheet::SetView(int Value) {
  if (Value >= xlNormalView && Value <= xlPageLayoutView) FView = static_cast<TXlWindowView>(Value);
}

// Every corner is checked before anything is stored, so one bad corner keeps the whole old
// selection.
void IXLSWorksheet::SetSelectionArea(int Row1, int Col1, int Row2, int Col2) {
  for (int row : {Row1, Row2})
    if (row < 0 || row > XLSMaxRow) return;
  for (int col : {Col1, Col2})
    if (col < 0 || col > XLSMaxCol) return;
  FSelection = {std::min(Row1, Row2), std::min(Col1, Col2), std::max(Row1, Row2), std::max(Col1, Col2)};
}

void IXLSWorksheet::GetSelectionStart(int& Row, int& Col) const {
  Row = FSelection.FirstRow;
  Col = FSelection.FirstCol;
}

void IXLSWorksheet::Activate() {
  IXLSWorkSheets& sheets = FWorkBook.GetWorkSheets();
  // A sheet already selected keeps the group selected with it; otherwise it becomes the sole
  // selected sheet.
  if (!FSelected) {
    sheets.DeselectAll();
    FSelected = true;
  }
  sheets.SetActiveSheet(this);
}

// Without Replace the sheet joins the selection and the active sheet stays as it was.
void IXLSWorksheet::Select(bool Replace) {
  IXLSWorkSheets& sheets = FWorkBook.GetWorkSheets();
  if (Replace) {
    sheets.DeselectAll();
    sheets.SetActiveSheet(this);
  }
  FSelected = true;
}

// The collection frees this object during the call, so nothing may use it afterwards.
void IXLSWorksheet::Delete() { FWorkBook.GetWorkSheets().Delete(FIndex); }

// MoveSheet wants the final position, and taking this sheet out shifts later ones down by one.
// From 2, before the sheet at 5, the target is 4; from 5, after the sheet at 2, it is 3.
void IXLSWorksheet::Move(IXLSWorksheet* Before, IXLSWorksheet* After) {
  int target = 0;
  if (Before)
    target = Before->GetIndex() > FIndex ? Before->GetIndex() - 1 : Before->GetIndex();
  else if (After)
    target = After->GetIndex() < FIndex ? After->GetIndex() + 1 : After->GetIndex();
  if (target > 0) FWorkBook.GetWorkSheets().MoveSheet(FIndex, target);
}

int IXLSWorksheet::SaveAs(const WideString& FileName, int FileFormat) {
  return SaveSheetToFile(*this, FileName, FileFormat);
}

int IXLSWorksheet::SaveAs(TStream& Stream, int FileFormat) { return SaveSheetToStream(*this, Stream, FileFormat); }

int IXLSWorksheet::SetFirstSheet() {
  FWorkBook.SetFirstSheet(FIndex - 1);
  return 1;
}

void IXLSWorksheet::ResetAllPageBreaks() {
  FHPageBreaks.Clear();
  FVPageBreaks.Clear();
}

int IXLSWorksheet::RepeatRows(int, int) { return -1; }

int IXLSWorksheet::RepeatColumns(int, int) { return -1; }

int IXLSWorksheet::GetOwnExternID() { return FWorkBook.GetSheetExternID(FIndex); }

TXLSOutline& IXLSWorksheet::GetOutline() {
  if (!FOutline) FOutline = std::make_unique<TXLSOutline>();
  return *FOutline;
}

IXLSNames IXLSWorksheet::GetNames() const { return MakeXLS<TXLSNames>(FWorkBook, FSheetID); }

TXLSPanes& IXLSWorksheet::GetPanes() {
  if (!FPanes) FPanes = std::make_unique<TXLSPanes>(*this);
  return *FPanes;
}

int IXLSWorksheet::FreezePanes_(int Row, int Col, int RowTop, int ColLeft) {
  TXLSPanes& panes = GetPanes();
  panes.Clear();
  panes.SetFrozenAt(Row, Col);
  panes.SetRowTop(RowTop);
  panes.SetColLeft(ColLeft);
  return 1;
}

}  // namespace rz
