// TXLSCalculator: one per workbook. Compiles formula text, renders trees back
// to text, converts them to and from the binary format's tokens and evaluates
// formulas against the workbook, which it reaches only through the value
// callback and the external-sheet table.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "formula/formula.h"
#include "formula/formularender.h"
#include "formula/formulatokens.h"
#include "model/xlsblob.h"
#include "model/xlsobject.h"
#include "platform/variant.h"

namespace rz {

class TXLSExternSheet;

// Result codes of evaluation: 1 success, the negative codes below, or the
// spreadsheet error numbers.
constexpr int32_t xlsCalcOK = 1;
constexpr int32_t xlsCalcNotImplemented = -100;
constexpr int32_t xlsCalcCircular = -101;
constexpr int32_t xlsCalcCannotEvaluate = -102;
constexpr int32_t xlsCalcTooDeep = -103;  // nesting of formulas beyond the evaluator's limit
constexpr int32_t xlsErrDiv0 = 7;
constexpr int32_t xlsErrValue = 15;
constexpr int32_t xlsErrRef = 23;
constexpr int32_t xlsErrName = 29;
constexpr int32_t xlsErrNum = 36;
constexpr int32_t xlsErrNA = 42;

// Deepest nesting of node evaluations, across the formulas of cells that
// refer to one another.
constexpr int32_t xlsMaxCalcDepth = 1000;

// One rectangle on one sheet (1-based sheet index, 0-based cells).
struct TXLSCalcRange {
  int32_t FRow1 = 0, FCol1 = 0, FRow2 = 0, FCol2 = 0;
  int32_t FSheetIndex = 0;
};

// A range value: rectangles, one per sheet.
class ICalcRangeList : public TXLSObject {
 public:
  virtual int32_t GetCount() const = 0;
  // 1-based; nullptr outside.
  virtual const TXLSCalcRange* GetItem(int32_t Index) const = 0;
};

class TXLSCalcRangeList : public ICalcRangeList {
 public:
  // One range per sheet from the lower to the higher of Sheet1 and Sheet2.
  TXLSCalcRangeList(int32_t Row1, int32_t Col1, int32_t Row2, int32_t Col2, int32_t Sheet1, int32_t Sheet2);
  int32_t GetCount() const override { return static_cast<int32_t>(FArr.size()); }
  const TXLSCalcRange* GetItem(int32_t Index) const override;

 private:
  std::vector<TXLSCalcRange> FArr;
};

// A range value inside a variant, and back (null when the variant holds none).
Variant CalcRangeListToVar(TXLSRef<ICalcRangeList> List);
TXLSRef<ICalcRangeList> VarToCalcRangeList(const Variant& V);

class TXLSCompiledFormula;

// A cell's link to an array formula.
struct TXLSArrayFormula {
  int32_t FFirstRow = 0, FFirstCol = 0, FLastRow = 0, FLastCol = 0;
  int32_t FRootRow = 0, FRootCol = 0;
  bool FIsRootFormula = false;
  TXLSCompiledFormula* FRootFormula = nullptr;  // not owned
};

// What a formula holder owns: the tree, its array constants and the cached
// value of the last evaluation.
class TXLSCompiledFormula {
 public:
  TXLSCompiledFormula(TXLSSyntaxItemPtr Tree, std::unique_ptr<TXLSFormulatArrays> ExtData = nullptr);
  explicit TXLSCompiledFormula(std::unique_ptr<TXLSArrayFormula> ArrayFormula);

  TXLSSyntaxItemPtr FTree;
  std::unique_ptr<TXLSFormulatArrays> FExtData;
  bool FInCalculate = false;
  Variant FValue;
  uint32_t FChangeID = 0;
  std::unique_ptr<TXLSArrayFormula> FArrayFormula;

  // Copies share nothing with the source; neither the cached value nor the
  // array-formula link is copied.
  std::unique_ptr<TXLSCompiledFormula> GetCopy() const { return GetCopy(0, 0); }
  std::unique_ptr<TXLSCompiledFormula> GetCopy(int32_t RowOffset, int32_t ColOffset) const;
  std::unique_ptr<TXLSCompiledFormula> GetCopy(int32_t Row1, int32_t Col1, int32_t Row2, int32_t Col2,
                                               int32_t RowDelta, int32_t ColDelta) const;
  // Copy for one cell of a shared formula: references held as offsets
  // become positions relative to Row, Col of the binary grid of FileFormat
  // (1 BIFF5, else BIFF8), so that inserts and deletes move them.
  std::unique_ptr<TXLSCompiledFormula> GetCopyForCell(int32_t Row, int32_t Col, int32_t FileFormat) const;
  const Variant& GetValue() const { return FValue; }
  void SetValue(const Variant& V) { FValue = V; }
  bool IsArrayFormula() const { return FArrayFormula != nullptr; }
  void SetArrayFormula(std::unique_ptr<TXLSArrayFormula> ArrayFormula) { FArrayFormula = std::move(ArrayFormula); }
  // The array-constant values (Blob null when there are none); 1 or -1.
  int32_t GetExternalData(std::unique_ptr<TXLSBlob>& Blob, int32_t FileFormat) const;
};

// The workbook's cell values: 1 and the value (Null for an empty cell), with
// OutOfUsedRange set beyond the sheet's last used row or column; -1 for a
// sheet or cell outside the workbook; a formula cell's own result code when
// its evaluation fails.
using TXLSGetValue =
    std::function<int32_t(int32_t SheetIndex, int32_t Row, int32_t Col, Variant& Value, bool& OutOfUsedRange)>;

// Conversion kinds of evaluation.
enum TXLSConvert { cvNone, cvNumber, cvText, cvBoolean };

class TXLSCalculator {
 public:
  TXLSCalculator(TXLSExternSheet* Extern, TXLSGetValue GetValue);

  // Text to a new formula (Text without the leading "="), nullptr when it
  // does not compile.
  std::unique_ptr<TXLSCompiledFormula> GetCompiledFormula(const WideString& Text, int32_t SheetID);
  // "=" and the text of the formula owned by the cell Row, Col; "{=...}" for
  // an array formula; empty text when it cannot be rendered.
  WideString GetUnCompiledFormula(const TXLSCompiledFormula& Formula, int32_t Row, int32_t Col);

  // "." and "," as separators until RestoreSettings.
  void Set2007Settings();
  void RestoreSettings();
  char16_t GetDecimalSeparator() const { return FDecimalSeparator; }
  char16_t GetListSeparator() const { return FListSeparator; }
  void SetMode(char16_t Mode) { FFormula.SetMode(Mode); }
  void SetFileFormat(int32_t Code) { FFormula.SetFileFormat(Code); }
  int32_t GetFileFormat() const { return FFormula.GetFileFormat(); }
  TXLSFormula& Formula() { return FFormula; }

  // Tokens and array values of a formula; 1 or -1 with no blob.
  int32_t GetStoreDataExt(const TXLSCompiledFormula& Formula, int32_t Class, int32_t SheetID, int32_t Col,
                          int32_t Row, std::unique_ptr<TXLSBlob>& Blob);
  // For a FORMULA record: a member of an array formula gives the reference
  // to the array's root.
  int32_t GetStoreData(const TXLSCompiledFormula& Formula, int32_t SheetID, int32_t Col, int32_t Row,
                       std::unique_ptr<TXLSBlob>& Blob);
  // Body of the ARRAY record of the array formula Formula belongs to.
  int32_t GetArrayFormulaData(const TXLSCompiledFormula& Formula, int32_t SheetID, std::unique_ptr<TXLSBlob>& Blob);
  // Size word, tokens and, to the end of the blob, array values; nullptr
  // when the tokens do not decode.
  std::unique_ptr<TXLSCompiledFormula> GetTranslatedFormula(const TXLSBlob& Blob, uint32_t Offset, int32_t Version);
  // Size bytes of tokens without a size word and without array values.
  std::unique_ptr<TXLSCompiledFormula> GetTranslatedFormula(const TXLSBlob& Blob, uint32_t Offset, int32_t Version,
                                                            uint32_t Size);

  // Evaluates the formula of the cell Row, Col of a sheet (1-based index).
  // ChangeID 0 disables the cache. 1 or a result code. With the cache on, a
  // chain of formulas deeper than the evaluator's nesting limit is evaluated
  // from its far end in steps; without it such a chain gives xlsCalcTooDeep.
  int32_t GetValue(int32_t SheetIndex, TXLSCompiledFormula& Formula, uint32_t ChangeID, Variant& Value, int32_t Row,
                   int32_t Col);
  // The same, but a reference at the root gives a range value.
  int32_t GetRangeValue(int32_t SheetIndex, TXLSCompiledFormula& Formula, uint32_t ChangeID, Variant& Value,
                        int32_t Row, int32_t Col);

  int32_t ConvertValue(Variant& Value, TXLSConvert Kind) const;
  // -1, 0 or 1 for the comparison operators.
  int32_t CompareOperands(Variant A, Variant B) const;

 private:
  struct TCellContext {
    int32_t SheetIndex;
    int32_t Row;
    int32_t Col;
  };
  // One formula evaluation: what to evaluate again after a step.
  struct TEvaluation {
    int32_t SheetIndex = 0;
    TXLSCompiledFormula* Formula = nullptr;
    int32_t Row = 0;
    int32_t Col = 0;
    bool RangeMode = false;
  };

  int32_t EvaluateInSteps(const TEvaluation& First, uint32_t ChangeID, Variant& Value);
  int32_t Evaluate(const TEvaluation& E, uint32_t ChangeID, Variant& Value);
  int32_t CalcItem(const TCellContext& Cell, const TXLSSyntaxItem* Node, bool AllowRange, TXLSConvert Convert,
                   Variant& Value);
  int32_t CalcNode(const TCellContext& Cell, const TXLSSyntaxItem& Node, bool AllowRange, TXLSConvert Convert,
                   Variant& Value);
  int32_t CalcArithmetic(const TCellContext& Cell, const TXLSSyntaxItem& Node, Variant& Value);
  // Left := Left op Right for the operator of Node; 1 or a result code.
  int32_t ApplyArithmetic(const TXLSSyntaxItem& Node, Variant& Left, const Variant& Right);
  int32_t CalcComparison(const TCellContext& Cell, const TXLSSyntaxItem& Node, Variant& Value);
  int32_t CalcReference(const TCellContext& Cell, const TXLSSyntaxItem& Node, bool AllowRange, Variant& Value);
  int32_t CalcFunc(const TCellContext& Cell, const TXLSSyntaxItem& Node, Variant& Value);
  int32_t CalcSum(const TCellContext& Cell, const TXLSSyntaxItem& Node, Variant& Value);
  // The rectangles of a reference or a defined name as a range value; a name
  // whose formula is a constant gives that constant.
  int32_t RangeOf(const TCellContext& Cell, const TXLSSyntaxItem& Node, Variant& Value);
  // Sheets first to last, rows first to last, columns first to last; a cell
  // beyond the used area ends its row, or its sheet at the row's first column.
  int32_t WalkRange(const ICalcRangeList& List, const std::function<void(const Variant&)>& Visit);
  // A single cell's value, or the sum of the numbers of a larger range.
  int32_t SingleValue(const ICalcRangeList& List, Variant& Value);

  TXLSFormula FFormula;
  TXLSFormulaRenderer FRenderer;
  TXLSExternSheet* FExtern;
  TXLSGetValue FGetValue;
  char16_t FDecimalSeparator = u'.';
  char16_t FListSeparator = u';';
  char16_t FStoredDecimalSeparator = u'.';
  char16_t FStoredListSeparator = u';';
  int32_t FDepth = 0;
  TEvaluation FCurrent;  // the formula being evaluated
  TEvaluation FDeepest;  // the formula that met the nesting limit
};

}  // namespace rz
