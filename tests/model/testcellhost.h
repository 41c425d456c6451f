// A sheet stand-in for the cell store's tests: real shared strings and row
// and column lists, and format references counted in a map.
#pragma once

#include <map>
#include <set>

#include "model/xlscellref.h"
#include "model/xlsrowcolinfo.h"
#include "model/xlssst.h"

namespace rz {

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

class TTestCellHost : public TXLSCellHost {
 public:
  TXLSStringTable& GetStringTable() override { return FStrings; }
  TXLSFormatRefs& GetFormatRefs() override { return FRefs; }
  TXLSRowInfoList& GetRowInfoList() override { return FRows; }
  TXLSColumnInfoList& GetColumnInfoList() override { return FCols; }
  void SetWrapText(int32_t Row, int32_t Col) override { FWrapped.insert({Row, Col}); }

  TXLSStringTable FStrings;
  TCountingFormatRefs FRefs;
  TXLSRowInfoList FRows{&FRefs};
  TXLSColumnInfoList FCols{&FRefs};
  std::set<std::pair<int32_t, int32_t>> FWrapped;
};

}  // namespace rz
