// TXLSCellRef: one stored cell (position, own format, value, merge
// information) with its value rules, and TXLSCellHost, what a cell and the
// cell heap need of their sheet and workbook.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/sysutils.h"
#include "platform/variant.h"

namespace rz {

class TXLSStringTable;
class TXLSFormatRefs;
class TXLSRowInfoList;
class TXLSColumnInfoList;
class TXLSCompiledFormula;

enum TXLSValueType : uint8_t { xlEmpty = 0, xlString = 1, xlDoubleNumber = 2, xlDateTime = 3, xlBoolean = 4, xlFormula = 5 };

// The sheet and workbook as seen from the cells: the shared strings, the
// format references, the row and column attributes, the format change a
// text with a line feed asks for, and the calculator.
class TXLSCellHost {
 public:
  virtual TXLSStringTable& GetStringTable() = 0;
  virtual TXLSFormatRefs& GetFormatRefs() = 0;
  virtual TXLSRowInfoList& GetRowInfoList() = 0;
  virtual TXLSColumnInfoList& GetColumnInfoList() = 0;
  // Turns wrap-text on in the format of the cell at Row, Col.
  virtual void SetWrapText(int32_t Row, int32_t Col) = 0;
  // Formula text without its "=" compiled for the sheet; nullptr when it
  // does not compile.
  virtual std::unique_ptr<TXLSCompiledFormula> CompileFormula(const WideString& Text) = 0;
  // "=" and the formula as the calculator renders it for the cell (braces
  // for an array formula); empty when it cannot be rendered.
  virtual WideString FormulaText(const TXLSCompiledFormula& Formula, int32_t Row, int32_t Col) = 0;
  // The formula evaluated for the cell: 1, or the evaluator's result code
  // with Value Null.
  virtual int FormulaValue(TXLSCompiledFormula& Formula, int32_t Row, int32_t Col, Variant& Value) = 0;

 protected:
  ~TXLSCellHost() = default;
};

class TXLSCellRef;

// A merged area, shared by its cells (each holds one count of FRefs).
struct TXLSMergeInfo {
  TXLSCellRef* FMergeCell;  // the area's first (top-left) cell
  int32_t FMergeRowCount;
  int32_t FMergeColCount;
  int32_t FRefs;
};

class TXLSCellRef {
 public:
  TXLSCellRef() = default;
  TXLSCellRef(const TXLSCellRef&) = delete;
  TXLSCellRef& operator=(const TXLSCellRef&) = delete;
  ~TXLSCellRef();

  int32_t GetRow() const noexcept { return FRow; }
  int32_t GetCol() const noexcept { return FCol; }
  TXLSValueType GetValueType() const noexcept { return FValueType; }
  // The cell's own format (0: none, the row's, column's or 15 shows).
  int32_t GetXFIndex() const noexcept { return FXFIndex; }
  // Moves the cell's format reference to XF.
  void SetXFIndex(TXLSCellHost& Ws, int32_t XF);
  // 1-based shared-string slot of a text cell; -1 once released.
  int32_t GetStringIndex() const noexcept { return FStringIndex; }
  // The number, date serial or 0/1 of a Boolean cell (0 for a formula cell).
  double GetDoubleValue() const noexcept { return FValueType == xlFormula ? 0 : FDoubleValue; }
  // The formula of a formula cell, else nullptr.
  TXLSCompiledFormula* GetCompiledFormula() const noexcept {
    return FValueType == xlFormula ? FCompiledFormula : nullptr;
  }
  // Makes the cell a formula cell owning Formula (nothing for nullptr or a
  // cell hidden by a merge).
  void SetCompiledFormula(TXLSCellHost& Ws, std::unique_ptr<TXLSCompiledFormula> Formula);

  bool IsMerged() const noexcept { return FMerge != nullptr; }
  // The area's first cell (itself for the first), nullptr when not merged.
  TXLSCellRef* GetMergeCell() const noexcept { return FMerge ? FMerge->FMergeCell : nullptr; }
  int32_t GetMergeRowCount() const noexcept { return FMerge ? FMerge->FMergeRowCount : 0; }
  int32_t GetMergeColCount() const noexcept { return FMerge ? FMerge->FMergeColCount : 0; }
  // Inside a merged area but not its first cell: reads empty, ignores values.
  bool IsHiddenByMerge() const noexcept { return FMerge && FMerge->FMergeCell != this; }

  // Stores a value by the variant's type (see the .cpp for the rules).
  void SetValue(TXLSCellHost& Ws, const Variant& Value);
  // SetValue's rules for a number and for a text taken as it stands (never
  // a formula, no apostrophe dropped), without a variant. SetLiteralText
  // answers the string slot it stored (0 when none); Slot may name the slot
  // that holds Text already (see TXLSStringTable::AddAt).
  void SetNumber(TXLSCellHost& Ws, double Value);
  int32_t SetLiteralText(TXLSCellHost& Ws, std::u16string_view Text, int32_t Slot = 0);
  // The value as a variant: 1, or -1 for an unknown value type.
  int GetCellValue(TXLSCellHost& Ws, Variant& Value) const;
  // GetCellValue, Null when it does not return 1.
  Variant GetValue(TXLSCellHost& Ws) const;
  // The cell's formula text; for other cells the value; Null when hidden by
  // a merge.
  Variant GetFormula(TXLSCellHost& Ws) const;
  bool HasFormula() const noexcept { return FValueType == xlFormula && !IsHiddenByMerge(); }
  // Takes the value of Source, a cell of the same workbook: the same shared
  // string (one more reference), number and value type, or a copy of its
  // formula with the relative references moved from Source's position to
  // this one. Nothing for a cell hidden by a merge.
  void CopyValue(TXLSCellHost& Ws, const TXLSCellRef& Source);

 private:
  friend class TXLSCellHeap;

  // Gives back what the value holds (a shared-string reference, a formula);
  // the cell is then empty.
  void ReleaseValue(TXLSCellHost& Ws);
  void StoreText(TXLSCellHost& Ws, WideString Text);
  void StoreLiteralText(TXLSCellHost& Ws, std::u16string_view Text, int32_t Slot);

  int32_t FRow = 0;
  uint16_t FCol = 0;
  TXLSValueType FValueType = xlEmpty;
  int32_t FXFIndex = 0;
  int32_t FStringIndex = -1;
  union {  // by FValueType: the formula of a formula cell, else the number
    double FDoubleValue = 0;
    TXLSCompiledFormula* FCompiledFormula;
  };
  TXLSMergeInfo* FMerge = nullptr;
};

}  // namespace rz
