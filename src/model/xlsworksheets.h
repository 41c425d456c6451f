// IXLSWorkSheets: the sheets of a workbook in order, numbered from 1; a
// class that owns its sheets, gives each a sheet id that is never reused,
// names new sheets and keeps the active sheet.
#pragma once

#include <memory>
#include <vector>

#include "model/xlsworksheet.h"

namespace rz {

// Text folded for comparisons that ignore letter case (sheet and defined names).
WideString CaseKey(const WideString& Text);

class IXLSWorkSheets {
 public:
  static constexpr size_t MaxSheetNameLength = 31;

  explicit IXLSWorkSheets(TXLSWorkbook& AWorkbook) : FWorkbook(AWorkbook) {}
  IXLSWorkSheets(const IXLSWorkSheets&) = delete;
  IXLSWorkSheets& operator=(const IXLSWorkSheets&) = delete;

  int Count() const { return static_cast<int>(FWorkSheets.size()); }
  // The sheet at a 1-based position, nil outside 1..Count.
  IXLSWorksheet* Get(int Index) const;
  IXLSWorksheet* GetSheet(int Index) const { return Get(Index); }
  IXLSWorksheet* GetSheetByID(int SheetID) const;

  // A new sheet at the end.
  IXLSWorksheet* Add();
  // ACount new sheets at consecutive places from Before's position, else
  // after After, else at the end; the last one made, nil when ACount < 1.
  IXLSWorksheet* Add(IXLSWorksheet* Before, IXLSWorksheet* After, int ACount = 1);
  // Before or after the sheet at Index (or of that name, or that sheet);
  // at the end when there is none.
  IXLSWorksheet* AddBefore(int Index);
  IXLSWorksheet* AddAfter(int Index);
  IXLSWorksheet* AddBefore(const WideString& Name) { return AddBefore(GetIndexByName(Name)); }
  IXLSWorksheet* AddAfter(const WideString& Name) { return AddAfter(GetIndexByName(Name)); }
  IXLSWorksheet* AddBefore(const IXLSWorksheet* WorkSheet) { return AddBefore(IndexOf(WorkSheet)); }
  IXLSWorksheet* AddAfter(const IXLSWorksheet* WorkSheet) { return AddAfter(IndexOf(WorkSheet)); }

  // Removes and frees the sheet at Index; deleting the active sheet
  // activates the first one left. Outside 1..Count nothing happens.
  void Delete(int Index);
  // Moves the sheet at From to To, shifting the sheets in between.
  void MoveSheet(int From, int To);

  // Look-ups by name ignore letter case; -1 (or empty text) when none.
  int GetIndexByName(const WideString& SheetName) const;
  int GetIDByName(const WideString& ASheetName) const;
  int GetIndexByID(int SheetID) const;
  WideString GetNameByID(int SheetID) const;

  // A name is valid when it is 1 to 31 characters long, holds none of
  // [ ] : * ? / \, neither begins nor ends with an apostrophe, and differs,
  // ignoring letter case, from every sheet's name but the one at Index
  // (0 compares with all).
  bool IsValidSheetName(int Index, const WideString& Name) const;
  int NewSheetID() { return ++FCurrentSheetID; }

  IXLSWorksheet* GetActiveSheet() const { return FActiveSheet; }
  void SetActiveSheet(IXLSWorksheet* Sheet) { FActiveSheet = Sheet; }
  void DeselectAll();

 private:
  int IndexOf(const IXLSWorksheet* Sheet) const { return Sheet ? Sheet->GetIndex() : -1; }
  IXLSWorksheet* InsertSheet(int Position);
  WideString NewSheetName() const;
  void Renumber(size_t From);

  std::vector<std::unique_ptr<IXLSWorksheet>> FWorkSheets;
  TXLSWorkbook& FWorkbook;
  IXLSWorksheet* FActiveSheet = nullptr;
  int FCurrentSheetID = 0;
};

}  // namespace rz
