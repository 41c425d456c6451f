// A small workbook double for the formula engine's tests: sheets, cells,
// defined names and the callbacks the engine reaches the workbook through.
#pragma once

#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "formula/xlscalc.h"
#include "formula/xlsextern.h"

namespace rz::test {

// Keeps cells in a map by sheet, row and column and joins them to a real calculator and extern
// table through callbacks. A formula cell is evaluated by CellValue, which calls the calculator,
// and the calculator reads other cells by calling CellValue again. Names are evaluated in a
// similar way through FGetCalcRange. Sheet indexes and name ids count from 1, rows and columns
// from 0, and -1 is the answer for something not found. A changed cell does not change ChangeID; a
// test that needs a new one sets it.
class TFakeBook {
 public:
  struct TName {
    WideString Text;
    int32_t SheetID;  // 0: workbook-level
    std::unique_ptr<TXLSCompiledFormula> Formula;
  };

  // The callbacks capture this, so the book must stay where it was built. Extern has to be
  // declared before Calc, which is given its address.
  explicit TFakeBook(std::vector<WideString> SheetNames)
      : FSheets(std::move(SheetNames)), Extern(Callbacks()), Calc(&Extern, [this](int32_t S, int32_t R, int32_t C, Variant& V, bool& Out) {
          return CellValue(S, R, C, V, Out);
        }) {}

  // Sheet ids differ from indexes so that mixing the two shows.
  static int32_t SheetIDOfIndex(int32_t Index) { return Index + 100; }

  void Set(int32_t Sheet, int32_t Row, int32_t Col, const Variant& V) {
    FCells[{Sheet, Row, Col}] = {V, nullptr};
    Used(Sheet, Row, Col);
  }
  // Stores a formula cell; false when the text does not compile.
  bool SetFormula(int32_t Sheet, int32_t Row, int32_t Col, const WideString& Text) {
    auto f = Calc.GetCompiledFormula(Text, SheetIDOfIndex(Sheet));
    // A text that fails to compile leaves the old cell and the used range as they were.
    if (!f) return false;
    FCells[{Sheet, Row, Col}] = {Variant(), std::move(f)};
    Used(Sheet, Row, Col);
    return true;
  }
  TXLSCompiledFormula* FormulaAt(int32_t Sheet, int32_t Row, int32_t Col) {
    auto it = FCells.find({Sheet, Row, Col});
    return it == FCells.end() ? nullptr : it->second.Formula.get();
  }
  // Adds a name (its formula compiled once every name is known); its id.
  int32_t AddName(const WideString& Name, const WideString& Text, int32_t SheetID = 0) {
    // The name is listed before its text is compiled, so the text can find it. Other names it uses
    // must have been added earlier.
    FNames.push_back({Name, SheetID, nullptr});
    const auto id = static_cast<int32_t>(FNames.size());
    FNames.back().Formula = Calc.GetCompiledFormula(Text, SheetID);
    return id;
  }
  // Later sheets move up one index and so one id: without sheet 1, index 2 becomes 1 and answers
  // to id 101. Cells keep the sheet number they were stored under.
  void RemoveSheet(int32_t Index) { FSheets.erase(FSheets.begin() + (Index - 1)); }

  // Every stored cell: sheet, row, column, value, formula (nullptr for a value).
  template <class Visit>
  void ForEachCell(const Visit& F) const {
    // The map's order gives sheet, then row, then column, all ascending.
    for (const auto& [key, cell] : FCells)
      F(std::get<0>(key), std::get<1>(key), std::get<2>(key), cell.Value, cell.Formula.get());
  }
  const std::vector<TName>& Names() const { return FNames; }

  int32_t Eval(int32_t Sheet, int32_t Row, int32_t Col, Variant& V) {
    bool outside = false;
    return CellValue(Sheet, Row, Col, V, outside);
  }

  uint32_t ChangeID = 1;
  // Counts formula cells handed to the calculator; plain values and empty cells do not add to it.
  int32_t Evaluations = 0;
  std::vector<WideString> FSheets;
  TXLSExternSheet Extern;
  TXLSCalculator Calc;

 private:
  struct TCell {
    Variant Value;
    std::unique_ptr<TXLSCompiledFormula> Formula;
  };

  TXLSExternCallbacks Callbacks() {
    TXLSExternCallbacks c;
    c.FGetSheetIDByName = [this](const WideString& n) {
      for (size_t i = 0; i < FSheets.size(); ++i)
        if (FSheets[i] == n) return SheetIDOfIndex(static_cast<int32_t>(i) + 1);
      return -1;
    };
    c.FGetSheetIndexByID = [this](int32_t id) {
      const int32_t index = id - 100;
      return index >= 1 && index <= static_cast<int32_t>(FSheets.size()) ? index : -1;
    };
    c.FGetSheetNameByIndex = [this](int32_t i) {
      return i >= 1 && i <= static_cast<int32_t>(FSheets.size()) ? FSheets[static_cast<size_t>(i - 1)] : WideString();
    };
    c.FGetNameByID = [this](int32_t id) {
      return id >= 1 && id <= static_cast<int32_t>(FNames.size()) ? FNames[static_cast<size_t>(id - 1)].Text
                                                                   : WideString();
    };
    c.FGetNameStoreIndexByID = [](int32_t id) { return id; };
    c.FGetNameIDByName = [this](const WideString& n, int32_t sheetID) {
      // A name of the asked sheet wins at once, even after a workbook-level one was seen, so the
      // loop goes on past a global match. With sheetID 0 just workbook-level names match.
      int32_t global = -1;
      for (size_t i = 0; i < FNames.size(); ++i) {
        if (FNames[i].Text != n) continue;
        if (FNames[i].SheetID == sheetID && sheetID != 0) return static_cast<int32_t>(i) + 1;
        if (FNames[i].SheetID == 0) global = static_cast<int32_t>(i) + 1;
      }
      return global;
    };
    c.FGetSheetIDByNameID = [this](int32_t id) {
      return id >= 1 && id <= static_cast<int32_t>(FNames.size()) ? FNames[static_cast<size_t>(id - 1)].SheetID : -1;
    };
    c.FGetExcel5BookExternID = [this] { return static_cast<int32_t>(FSheets.size()) + 1; };
    c.FGetCalcRange = [this](int32_t id, int32_t sheetIndex, Variant& v) {
      if (id < 1 || id > static_cast<int32_t>(FNames.size()) || !FNames[static_cast<size_t>(id - 1)].Formula)
        return -1;
      return Calc.GetRangeValue(sheetIndex, *FNames[static_cast<size_t>(id - 1)].Formula, ChangeID, v, 0, 0);
    };
    return c;
  }

  int32_t CellValue(int32_t Sheet, int32_t Row, int32_t Col, Variant& V, bool& OutOfUsedRange) {
    // On failure neither V nor OutOfUsedRange is touched, so callers must set the flag beforehand,
    // as Eval does.
    if (Sheet < 1 || Sheet > static_cast<int32_t>(FSheets.size()) || !IsInsideGrid(Row, Col)) return -1;
    const auto used = FUsed.find(Sheet);
    // The used range is a rectangle from the origin: cells at (0,5) and (3,1) make its corner
    // (3,5), so (2,4) is empty but inside.
    OutOfUsedRange = used == FUsed.end() || Row > used->second.first || Col > used->second.second;
    auto it = FCells.find({Sheet, Row, Col});
    if (it == FCells.end()) {
      // An empty cell is a success with a null value, not an error.
      V = Variant::Null();
      return 1;
    }
    if (!it->second.Formula) {
      V = it->second.Value;
      return 1;
    }
    ++Evaluations;
    return Calc.GetValue(Sheet, *it->second.Formula, ChangeID, V, Row, Col);
  }

  void Used(int32_t Sheet, int32_t Row, int32_t Col) {
    // For a sheet's first cell this already stores the corner, and the two maxima below change
    // nothing.
    auto [it, fresh] = FUsed.try_emplace(Sheet, Row, Col);
    it->second.first = std::max(it->second.first, Row);
    it->second.second = std::max(it->second.second, Col);
  }

  std::map<std::tuple<int32_t, int32_t, int32_t>, TCell> FCells;
  std::map<int32_t, std::pair<int32_t, int32_t>> FUsed;  // last used row and column
  std::vector<TName> FNames;
};

}  // namespace rz::test
