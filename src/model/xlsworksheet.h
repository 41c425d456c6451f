// IXLSWorksheet: one sheet of a workbook with its view settings, print
// settings, protection and page breaks; a class, owned by its collection.
#pragma once

#include <memory>

#include "model/xlscellheap.h"
#include "model/xlsnames.h"
#include "model/xlspagebreaks.h"
#include "model/xlspagesetup.h"
#include "model/xlspanes.h"
#include "model/xlsprotect.h"
#include "model/xlsrowcolinfo.h"
#include "platform/streams.h"
#include "platform/sysutils.h"
#include "platform/variant.h"

namespace rz {

class TXLSWorkbook;
class IXLSWorkSheets;

// Where summary rows and columns of outline groups stand.
class TXLSOutline {
 public:
  // 1: summary columns to the right of their detail; 0: to the left.
  int GetSummaryColumn() const { return FSummaryColumn; }
  // 1: summary rows below their detail; 0: above.
  int GetSummaryRow() const { return FSummaryRow; }
  void SetSummaryColumn(int Value);  // only 0 and 1 are taken
  void SetSummaryRow(int Value);

 private:
  uint8_t FSummaryColumn = 1;
  uint8_t FSummaryRow = 1;
};

enum TXlWindowView { xlNormalView = 0, xlPageBreakPreview = 1, xlPageLayoutView = 2 };

// A rectangle of 0-based inclusive corners.
struct TXLSArea {
  int FirstRow = 0;
  int FirstCol = 0;
  int LastRow = 0;
  int LastCol = 0;
};

class IXLSWorksheet : public TXLSPaneHost, public TXLSPageSetupHost, public TXLSCellHost {
 public:
  IXLSWorksheet(TXLSWorkbook& Workbook, int ASheetID);
  ~IXLSWorksheet() override;
  IXLSWorksheet(const IXLSWorksheet&) = delete;
  IXLSWorksheet& operator=(const IXLSWorksheet&) = delete;

  TXLSWorkbook& GetWorkbook() const { return FWorkBook; }
  int GetSheetID() const { return FSheetID; }
  int GetIndex() const { return FIndex; }  // 1-based position in the collection
  const WideString& GetName() const { return FWorksheetName; }
  // The name folded for look-ups that ignore letter case.
  const WideString& GetNameKey() const { return FNameKey; }
  // Stored only when the collection accepts the name for this sheet.
  void SetName(const WideString& Value);
  IXLSWorksheet* GetNext() const;
  IXLSWorksheet* GetPrevious() const;

  // Cells and the row and column attributes.
  TXLSCellHeap& GetCells() { return *FCells; }
  TXLSRowInfoList& GetRowInfoList() override { return *FRowInfo; }
  TXLSColumnInfoList& GetColumnInfoList() override { return *FColumnInfo; }
  TXLSStringTable& GetStringTable() override;
  TXLSFormatRefs& GetFormatRefs() override;
  void SetWrapText(int32_t Row, int32_t Col) override;
  // Formulas of the cells go through the workbook's calculator.
  std::unique_ptr<TXLSCompiledFormula> CompileFormula(const WideString& Text) override;
  WideString FormulaText(const TXLSCompiledFormula& Formula, int32_t Row, int32_t Col) override;
  int FormulaValue(TXLSCompiledFormula& Formula, int32_t Row, int32_t Col, Variant& Value) override;
  // The area of the used cells; the cell A1 when there are none.
  TXLSArea GetUsedArea() const;
  // The area of 1-based corners, each clamped to the grid, as 0-based
  // ordered corners.
  static TXLSArea RowColArea(int Row1, int Col1, int Row2, int Col2);

  // Formats of positions (0-based). GetXFIndex: the cell's own format when
  // it has one (ReplaceIndex True), else the row's, else the column's (15 by
  // default).
  int GetXFIndex(int Row, int Col, bool& ReplaceIndex);
  int GetColumnXFIndex(int Col) const { return FColumnInfo->GetXF(Col); }
  int GetRowXFIndex(int Row) const { return FRowInfo->GetXF(Row); }
  // The cell, made when missing, takes format XF; its reference moves along.
  void _SetXF(int Row, int Col, int XF);
  // The cell, made when missing, becomes a formula cell owning Formula;
  // nothing happens for nil.
  void _SetCompiledFormula(int Row, int Col, std::unique_ptr<TXLSCompiledFormula> Formula);
  // The formula of a formula cell, nil otherwise.
  TXLSCompiledFormula* _GetCompiledFormula(int Row, int Col);

  // View settings.
  int GetScrollRow() const override { return FScrollRow + 1; }
  int GetScrollColumn() const override { return FScrollColumn + 1; }
  void SetScrollRow(int Value);     // 1-based; outside the grid ignored
  void SetScrollColumn(int Value);  // 1-based; outside the grid ignored
  int GetZoom() const { return FZoom; }
  // A number that rounds to 10..400 becomes the zoom; others are ignored.
  void SetZoom(double Value);
  // Zoom := False returns to 100; True changes nothing.
  void SetZoomEnabled(bool Value);
  // The property form: False returns to 100, True changes nothing, a number
  // goes to SetZoom(double); anything else is ignored.
  void SetZoom(const Variant& Value);
  int GetVisible() const { return FVisible; }  // 0 visible, 1 hidden, 2 very hidden
  void SetVisible(int Value);                  // 0, 1 or 2; others ignored
  void SetVisibleFlag(bool Value) { FVisible = Value ? 0 : 1; }
  // The property form: True is 0, False 1, a whole number 0..2 itself.
  void SetVisible(const Variant& Value);
  bool GetDisplayGridLines() const { return FScreenGridLines; }
  void SetDisplayGridLines(bool Value) { FScreenGridLines = Value; }
  bool GetDisplayZeros() const { return FDisplayZeros; }
  void SetDisplayZeros(bool Value) { FDisplayZeros = Value; }
  bool GetDisplayRightToLeft() const { return FDisplayRightToLeft; }
  void SetDisplayRightToLeft(bool Value) { FDisplayRightToLeft = Value; }
  TXlWindowView GetView() const { return FView; }
  void SetView(int Value);  // 0, 1 or 2; others ignored
  const WideString& GetVBAObjectName() const { return FVBAObjectName; }
  void SetVBAObjectName(const WideString& Value) { FVBAObjectName = Value; }
  const WideString& GetRid() const { return FRid; }
  void SetRid(const WideString& Value) { FRid = Value; }

  // Selection, 0-based; the cell A1 at creation.
  const TXLSArea& GetSelectionArea() const { return FSelection; }
  // Corners are ordered; outside the grid nothing changes.
  void SetSelectionArea(int Row1, int Col1, int Row2, int Col2);
  void GetSelectionStart(int& Row, int& Col) const override;

  // Tab state within the collection.
  bool GetSelected() const { return FSelected; }
  void SetSelected(bool Value) { FSelected = Value; }
  void Activate();
  void Select(bool Replace = true);
  void Delete();
  // Moves before Before or after After (Before wins); with neither it stays.
  void Move(IXLSWorksheet* Before, IXLSWorksheet* After = nullptr);
  // Formula text without "=" compiled for this sheet and evaluated at A1;
  // Null when it does not compile or evaluate.
  Variant Calculate(const WideString& Formula);
  // Saves this sheet: 4 as RTF, 3 as HTML and 5..8 as text of its used
  // range; -1 for any other code. 1 or a negative code.
  int SaveAs(const WideString& FileName, int FileFormat);
  int SaveAs(TStream& Stream, int FileFormat);
  int SaveAsHTML(const WideString& FileName) { return SaveAs(FileName, 3); }
  int SaveAsRTF(const WideString& FileName) { return SaveAs(FileName, 4); }
  int SaveAsRTF(TStream& Stream) { return SaveAs(Stream, 4); }
  int SaveAsCSV(const WideString& FileName) { return SaveAs(FileName, 5); }
  // The workbook's first visible tab becomes this sheet; 1.
  virtual int SetFirstSheet();

  // Protection.
  bool GetIsProtected() const { return FProtect.GetProtected(); }
  void Protect(const WideString& Password = WideString()) { FProtect.Protect(Password); }
  bool UnProtect(const WideString& Password = WideString()) { return FProtect.UnProtect(Password); }
  TXLSProtect& GetProtect() { return FProtect; }

  // Print settings and page breaks.
  IXLSPageSetup GetPageSetup() const { return FIPageSetup; }
  TXLSHPageBreaks& GetHPageBreaks() { return FHPageBreaks; }
  TXLSVPageBreaks& GetVPageBreaks() { return FVPageBreaks; }
  void ResetAllPageBreaks();
  // Print titles go through the page setup: -1, nothing changes.
  virtual int RepeatRows(int FirstRow, int LastRow);
  virtual int RepeatColumns(int FirstCol, int LastCol);
  int GetOwnExternID() override;

  TXLSOutline& GetOutline();
  // A new counted view of the sheet's own defined names.
  IXLSNames GetNames() const;

  // Panes, made on first use.
  TXLSPanes& GetPanes();
  bool HasPanes() const { return FPanes != nullptr; }
  double GetSplitRow() { return GetPanes().GetSplitRow(); }
  double GetSplitColumn() { return GetPanes().GetSplitColumn(); }
  void SetSplitRow(double Value) { GetPanes().SetSplitRow(Value); }
  void SetSplitColumn(double Value) { GetPanes().SetSplitColumn(Value); }
  bool GetFreezePanes() const { return FPanes && FPanes->GetFreezePanes(); }
  void SetFreezePanes(bool Value) { GetPanes().SetFreezePanes(Value); }
  bool GetSplit() const { return FPanes && FPanes->GetSplit(); }
  void SetSplit(bool Value) { GetPanes().SetSplit(Value); }
  // Frozen panes at Row rows and Col columns with the given first row of the
  // lower pane and first column of the right pane; 1.
  virtual int FreezePanes_(int Row, int Col, int RowTop, int ColLeft);

 private:
  friend class IXLSWorkSheets;

  TXLSWorkbook& FWorkBook;
  int FSheetID;
  std::unique_ptr<TXLSRowInfoList> FRowInfo;
  std::unique_ptr<TXLSColumnInfoList> FColumnInfo;
  std::unique_ptr<TXLSCellHeap> FCells;
  std::unique_ptr<TXLSPanes> FPanes;
  TXLSProtect FProtect;
  TXLSArea FSelection;
  IXLSPageSetup FIPageSetup;
  TXLSHPageBreaks FHPageBreaks;
  TXLSVPageBreaks FVPageBreaks;
  bool FScreenGridLines = true;
  std::unique_ptr<TXLSOutline> FOutline;
  int FZoom = 100;
  bool FDisplayZeros = true;
  bool FDisplayRightToLeft = false;
  void StoreName(const WideString& Value);

  int FIndex = 0;
  WideString FWorksheetName;
  WideString FNameKey;
  int FScrollRow = 0;
  int FScrollColumn = 0;
  bool FSelected = false;
  uint8_t FVisible = 0;
  WideString FVBAObjectName;
  TXlWindowView FView = xlNormalView;
  WideString FRid;
};

}  // namespace rz
