// A sheet stand-in for the cell store's tests: real shared strings and row
// and column lists, and format references counted in a map.
#pragma once

#include <map>
#include <set>

#include "formula/xlscalc.h"
#include "formula/xlsextern.h"
#include "model/xlscellheap.h"
#include "model/xlscellref.h"
#include "model/xlsrowcolinfo.h"
#include "model/xlssst.h"

namespace rz {

// A replacement gives back one reference to the old index and takes one to the new; indexes of 0
// or less are not counted. ReplaceIndex(0, 5) and then ReplaceIndex(5, 7) leave 5 at 0 and 7 at 1.
// Giving back 5 once more takes it to -1 and raises FNegative.
class TCountingFormatRefs : public TXLSFormatRefs {
 public:
  void ReplaceIndex(int32_t OldIndex, int32_t NewIndex) override {
    if (OldIndex > 0 && --FCounts[OldIndex] < 0) ++FNegative;
    if (NewIndex > 0) ++FCounts[NewIndex];
  }
  int Count(int32_t Index) const {
    auto it = FCounts.find(Index);
    return it == FCounts.end() ? 0 : it->second;
  }
  int FNegative = 0;  // a reference given back that was never taken

 private:
  std::map<int32_t, int> FCounts;
};

// The order of the fields matters: FCalc is built with the address of FExtern, and FRows and FCols
// with that of FRefs, so those come first and outlive their users. FHeap is not owned, and a test
// sets it to let formulas see cells.
class TTestCellHost : public TXLSCellHost {
 public:
  TXLSStringTable& GetStringTable() override { return FStrings; }
  TXLSFormatRefs& GetFormatRefs() override { return FRefs; }
  TXLSRowInfoList& GetRowInfoList() override { return FRows; }
  TXLSColumnInfoList& GetColumnInfoList() override { return FCols; }
  void SetWrapText(int32_t Row, int32_t Col) override { FWrapped.insert({Row, Col}); }
  std::unique_ptr<TXLSCompiledFormula> CompileFormula(const WideString& Text) override {
    return FCalc.GetCompiledFormula(Text, 1);
  }
  WideString FormulaText(const TXLSCompiledFormula& Formula, int32_t Row, int32_t Col) override {
    return FCalc.GetUnCompiledFormula(Formula, Row, Col);
  }
  int FormulaValue(TXLSCompiledFormula& Formula, int32_t Row, int32_t Col, Variant& Value) override {
    const int rc = FCalc.GetValue(1, Formula, 0, Value, Row, Col);
    // Any failure leaves Null, so no half-made result reaches the caller.
    if (rc != 1) Value = Variant::Null();
    return rc;
  }

  // The heap whose cells formulas read (one sheet, index 1).
  TXLSCellHeap* FHeap = nullptr;
  TXLSExternSheet FExtern;
  TXLSCalculator FCalc{&FExtern, [this](int32_t, int32_t Row, int32_t Col, Variant& Value, bool& OutOfUsedRange) {
                         TXLSCellRef* c = FHeap ? FHeap->GetValue(Row, Col) : nullptr;
                         // A missing cell is no error: it reads as Null with code 1, and only the
                         // flag tells it from a cell that is present.
                         OutOfUsedRange = !c;
                         if (!c) {
                           Value = Variant::Null();
                           return 1;
                         }
                         return c->GetCellValue(*this, Value);
                       }};
  TXLSStringTable FStrings;
  TCountingFormatRefs FRefs;
  TXLSRowInfoList FRows{&FRefs};
  TXLSColumnInfoList FCols{&FRefs};
  std::set<std::pair<int32_t, int32_t>> FWrapped;
};

}  // namespace rz
