/*
 * Turns formula text or file tokens into compiled formulas, and turns those back into text or
 * tokens or computes their values. Evaluation starts in GetValue or GetRangeValue, passes through
 * Evaluate, which detects circles and caches results, and descends through CalcItem and CalcNode
 * into the operators. Cell contents come from the FGetValue callback. Nesting depth, the formula
 * in progress and the first formula that met the nesting limit are members shared by nested
 * evaluations. Spreadsheet errors and calculation failures travel as return codes, not as values,
 * so an operand's value counts only after xlsCalcOK.
 */
#include "formula/xlscalc.h"

#include <unicode/unistr.h>

#include <cmath>
#include <vector>

#include "formula/xlsextern.h"
#include "platform/codepages.h"
#include "platform/floattext.h"

namespace rz {

namespace {

// Kinds of values as comparisons order them.
enum TValueKind { vkOther, vkNumber, vkText, vkBoolean };

// The enum order is the sort order of mixed kinds: numbers before text before booleans. Dates
// count as numbers.
TValueKind KindOf(const Variant& V) {
  if (V.IsBoolean()) return vkBoolean;
  if (V.IsString()) return vkText;
  if (V.IsNumeric() || V.IsDate() || V.IsEmptyOrNull()) return vkNumber;
  return vkOther;
}

bool IsNumber(const Variant& V) { return V.IsNumeric() || V.IsDate(); }

// Conversion to a number turns an empty string into an empty variant, so the operators read their
// operands through this function to get 0.
double NumberOf(const Variant& V) { return V.IsEmptyOrNull() ? 0.0 : V.AsDouble(); }

WideString UpperCase(const WideString& S) {
  icu::UnicodeString u(S.data(), static_cast<int32_t>(S.size()));
  u.toUpper();
  // The length is taken from the result because upper-casing can lengthen text, as when a sharp s
  // becomes SS.
  return WideString(u.getBuffer(), static_cast<size_t>(u.length()));
}

Variant EmptyOfKind(TValueKind Kind) {
  switch (Kind) {
    case vkText: return Variant(WideString());
    case vkBoolean: return Variant(false);
    default: return Variant(int32_t{0});
  }
}

int32_t Sign(double D) { return D < 0 ? -1 : D > 0 ? 1 : 0; }

bool IsSpreadsheetError(int32_t Code) {
  return Code == xlsErrDiv0 || Code == xlsErrValue || Code == xlsErrRef || Code == xlsErrName ||
         Code == xlsErrNum || Code == xlsErrNA;
}

// Lets SUM((A1:B2)) find the reference inside its parentheses. The result is null for a null node
// or for parentheses without a child.
const TXLSSyntaxItem* WithoutParentheses(const TXLSSyntaxItem* N) {
  while (N && N->FItemType == stParentheses) N = N->GetChild(1);
  return N;
}

// Clears a flag when the scope ends, also by an exception.
struct TFlagGuard {
  bool& Flag;
  explicit TFlagGuard(bool& F) : Flag(F) { Flag = true; }
  ~TFlagGuard() { Flag = false; }
};

// Keeps the count balanced on early returns and exceptions; GetValue and GetRangeValue recognise
// an outermost call by a depth of 0.
struct TDepthGuard {
  int32_t& Depth;
  explicit TDepthGuard(int32_t& D) : Depth(D) { ++Depth; }
  ~TDepthGuard() { --Depth; }
};

}  // namespace

TXLSCalcRangeList::TXLSCalcRangeList(int32_t Row1, int32_t Col1, int32_t Row2, int32_t Col2, int32_t Sheet1,
                                     int32_t Sheet2) {
  // Makes one range per sheet, with the sheets in either order: 3 and 1 give three ranges, for
  // sheets 1, 2 and 3.
  for (int32_t s = std::min(Sheet1, Sheet2); s <= std::max(Sheet1, Sheet2); ++s)
    FArr.push_back({Row1, Col1, Row2, Col2, s});
}

const TXLSCalcRange* TXLSCalcRangeList::GetItem(int32_t Index) const {
  if (Index < 1 || Index > GetCount()) return nullptr;
  return &FArr[static_cast<size_t>(Index - 1)];
}

Variant CalcRangeListToVar(TXLSRef<ICalcRangeList> List) { return Variant::FromInterface(std::move(List)); }

// Callers test the result for null to tell a range from the plain constant a defined name may
// stand for.
TXLSRef<ICalcRangeList> VarToCalcRangeList(const Variant& V) { return V.AsInterface<TXLSRef<ICalcRangeList>>(); }

TXLSCompiledFormula::TXLSCompiledFormula(TXLSSyntaxItemPtr Tree, std::unique_ptr<TXLSFormulatArrays> ExtData)
    : FTree(std::move(Tree)), FExtData(std::move(ExtData)) {}

TXLSCompiledFormula::TXLSCompiledFormula(std::unique_ptr<TXLSArrayFormula> ArrayFormula)
    : FArrayFormula(std::move(ArrayFormula)) {}

namespace {

// Carries over the tree and a separate copy of the array constants. The cached value stays behind,
// because moved references may read other cells.
template <class CopyTree>
std::unique_ptr<TXLSCompiledFormula> CopyFormula(const TXLSCompiledFormula& F, const CopyTree& Copy) {
  auto arrays = F.FExtData ? std::make_unique<TXLSFormulatArrays>(*F.FExtData) : nullptr;
  return std::make_unique<TXLSCompiledFormula>(F.FTree ? Copy(*F.FTree) : nullptr, std::move(arrays));
}

}  // namespace

std::unique_ptr<TXLSCompiledFormula> TXLSCompiledFormula::GetCopy(int32_t RowOffset, int32_t ColOffset) const {
  return CopyFormula(*this, [&](const TXLSSyntaxItem& t) { return t.CopyObject(RowOffset, ColOffset); });
}

std::unique_ptr<TXLSCompiledFormula> TXLSCompiledFormula::GetCopy(int32_t Row1, int32_t Col1, int32_t Row2,
                                                                  int32_t Col2, int32_t RowDelta,
                                                                  int32_t ColDelta) const {
  return CopyFormula(*this, [&](const TXLSSyntaxItem& t) {
    return t.CopyObject(Row1, Col1, Row2, Col2, RowDelta, ColDelta);
  });
}

std::unique_ptr<TXLSCompiledFormula> TXLSCompiledFormula::GetCopyForCell(int32_t Row, int32_t Col,
                                                                         int32_t FileFormat) const {
  // Offsets wrap around the grid of the file format they were read from, so format 1 needs its
  // smaller row count: row offset -1 seen from row 0 is row 16383 there and row 65535 otherwise.
  const int32_t gridRows = FileFormat == 1 ? 16384 : 65536;
  return CopyFormula(*this, [&](const TXLSSyntaxItem& t) { return t.CopyResolved(Row, Col, gridRows, 256); });
}

int32_t TXLSCompiledFormula::GetExternalData(std::unique_ptr<TXLSBlob>& Blob, int32_t FileFormat) const {
  Blob.reset();
  // Success with an empty Blob means there is nothing to write, so callers must check the pointer
  // as well as the code.
  if (!FExtData || FExtData->Count() == 0) return 1;
  auto blob = std::make_unique<TXLSBlob>();
  if (FExtData->GetData(*blob, FileFormat == 1, GetAnsiCodePage()) != 1) return -1;
  Blob = std::move(blob);
  return 1;
}

// FRenderer takes the function table from FFormula, so FFormula must be declared ahead of it in
// the class, as members are initialised in order of declaration.
TXLSCalculator::TXLSCalculator(TXLSExternSheet* Extern, TXLSGetValue GetValue)
    : FFormula(Extern), FRenderer(FFormula.Funcs(), Extern), FExtern(Extern), FGetValue(std::move(GetValue)) {
  FFormula.SetDecimalSeparator(FDecimalSeparator);
  FFormula.SetListSeparator(FListSeparator);
}

std::unique_ptr<TXLSCompiledFormula> TXLSCalculator::GetCompiledFormula(const WideString& Text, int32_t SheetID) {
  TXLSSyntaxItemPtr tree = FFormula.GetCompiled(Text, SheetID);
  if (!tree) return nullptr;
  return std::make_unique<TXLSCompiledFormula>(std::move(tree));
}

WideString TXLSCalculator::GetUnCompiledFormula(const TXLSCompiledFormula& Formula, int32_t Row, int32_t Col) {
  const TXLSCompiledFormula* source = &Formula;
  const TXLSArrayFormula* array = Formula.FArrayFormula.get();
  if (array) {
    // A cell of an array formula may refer to a root that holds the tree. The text is then
    // rendered from the root cell, whatever Row and Col the caller passed, so that the cells of
    // the array show the same formula.
    if (array->FRootFormula) source = array->FRootFormula;
    Row = array->FRootRow;
    Col = array->FRootCol;
  }
  if (!source->FTree) return {};
  const WideString text =
      FRenderer.Render(*source->FTree, Row, Col, source->FExtData.get(), FDecimalSeparator, FListSeparator);
  if (text.empty()) return {};
  // An array formula gets braces, as in {=SUM(A1:A3)}.
  return array ? u"{=" + text + u"}" : u"=" + text;
}

// There is one pair of stored separators, so calls must not nest: a second call before
// RestoreSettings would store the point and comma as the user's own. FFormula keeps its own
// copies, which have to be changed together with the members used for rendering.
void TXLSCalculator::Set2007Settings() {
  FStoredDecimalSeparator = FDecimalSeparator;
  FStoredListSeparator = FListSeparator;
  FDecimalSeparator = u'.';
  FListSeparator = u',';
  FFormula.SetDecimalSeparator(FDecimalSeparator);
  FFormula.SetListSeparator(FListSeparator);
}

// Must follow Set2007Settings, whose stored values it puts back.
void TXLSCalculator::RestoreSettings() {
  FDecimalSeparator = FStoredDecimalSeparator;
  FListSeparator = FStoredListSeparator;
  FFormula.SetDecimalSeparator(FDecimalSeparator);
  FFormula.SetListSeparator(FListSeparator);
}

int32_t TXLSCalculator::GetStoreDataExt(const TXLSCompiledFormula& Formula, int32_t Class, int32_t SheetID,
                                        int32_t Col, int32_t Row, std::unique_ptr<TXLSBlob>& Blob) {
  Blob.reset();
  if (!Formula.FTree) return -1;
  // Array tokens without their values would make a record other readers
  // refuse.
  if (Formula.FTree->CountOfKind(stArray) != (Formula.FExtData ? Formula.FExtData->Count() : 0)) return -1;
  // Built aside and handed over at the end, so Blob is still empty on a failure.
  std::unique_ptr<TXLSBlob> blob;
  if (FFormula.GetStoreDataExt(*Formula.FTree, Class, SheetID, Col, Row, blob) != 1) return -1;
  // The array values go straight behind the tokens, which is where GetTranslatedFormula looks for
  // them.
  if (Formula.FExtData && Formula.FExtData->GetData(*blob, GetFileFormat() == 1, GetAnsiCodePage()) != 1) return -1;
  Blob = std::move(blob);
  return 1;
}

int32_t TXLSCalculator::GetStoreData(const TXLSCompiledFormula& Formula, int32_t SheetID, int32_t Col, int32_t Row,
                                     std::unique_ptr<TXLSBlob>& Blob) {
  const TXLSArrayFormula* array = Formula.FArrayFormula.get();
  if (!array) return GetStoreDataExt(Formula, ocValue, SheetID, Col, Row, Blob);
  Blob.reset();
  // Keeps the casts below from cutting off bits; the column is held to one byte's range although
  // it is written as a word.
  if (array->FRootRow < 0 || array->FRootRow > 0xFFFF || array->FRootCol < 0 || array->FRootCol > 0xFF) return -1;
  auto blob = std::make_unique<TXLSBlob>(7);
  // The cell stores a pointer to the root cell instead of the expression. The size word counts one
  // token byte and two words, 1 + 2 + 2 = 5, and with the size word itself the blob has 7 bytes.
  blob->AddWord(5);
  blob->AddByte(0x01);
  blob->AddWord(static_cast<uint16_t>(array->FRootRow));
  blob->AddWord(static_cast<uint16_t>(array->FRootCol));
  Blob = std::move(blob);
  return 1;
}

int32_t TXLSCalculator::GetArrayFormulaData(const TXLSCompiledFormula& Formula, int32_t SheetID,
                                            std::unique_ptr<TXLSBlob>& Blob) {
  Blob.reset();
  const TXLSArrayFormula* array = Formula.FArrayFormula.get();
  if (!array) return -1;
  const TXLSCompiledFormula* root = array->FRootFormula ? array->FRootFormula : &Formula;
  // The root's own description of the array wins, and the one of the calling cell serves when the
  // root has none. Rows are written as words and columns as bytes, which sets the limits tested
  // next.
  const TXLSArrayFormula* corners = root->FArrayFormula ? root->FArrayFormula.get() : array;
  if (corners->FFirstRow < 0 || corners->FLastRow > 0xFFFF || corners->FFirstCol < 0 || corners->FLastCol > 0xFF)
    return -1;
  std::unique_ptr<TXLSBlob> tokens;
  // The expression is encoded as the root of an array formula and owned by the root cell. Note the
  // argument order here: column before row, the reverse of the evaluation methods.
  if (GetStoreDataExt(*root, ocArray, SheetID, corners->FRootCol, corners->FRootRow, tokens) != 1) return -1;
  auto blob = std::make_unique<TXLSBlob>();
  blob->AddWord(static_cast<uint16_t>(corners->FFirstRow));
  blob->AddWord(static_cast<uint16_t>(corners->FLastRow));
  blob->AddByte(static_cast<uint8_t>(corners->FFirstCol));
  blob->AddByte(static_cast<uint8_t>(corners->FLastCol));
  blob->AddWord(2);
  blob->AddLong(0);
  blob->Add(tokens.get());
  Blob = std::move(blob);
  return 1;
}

std::unique_ptr<TXLSCompiledFormula> TXLSCalculator::GetTranslatedFormula(const TXLSBlob& Blob, uint32_t Offset,
                                                                          int32_t Version) {
  std::vector<uint8_t> extras;
  TXLSSyntaxItemPtr tree = FFormula.GetTranslated(Blob, Offset, Version, &extras);
  if (!tree) return nullptr;
  auto formula = std::make_unique<TXLSCompiledFormula>(std::move(tree));
  // Both this test and Parse rely on GetTranslated having moved Offset behind the tokens.
  if (!extras.empty() && Offset < Blob.GetDataSize()) {
    auto arrays = std::make_unique<TXLSFormulatArrays>();
    // When the values do not parse, the formula is still returned without them. GetStoreDataExt
    // later refuses to write it if it has array tokens, since their number no longer matches.
    if (arrays->Parse(Blob, Offset, extras, Version < xlsBiff8Version, GetAnsiCodePage()) == 1 && arrays->Count() > 0)
      formula->FExtData = std::move(arrays);
  }
  return formula;
}

// Takes the token size from the caller and reads no data blocks behind the tokens, so no array
// constants are attached.
std::unique_ptr<TXLSCompiledFormula> TXLSCalculator::GetTranslatedFormula(const TXLSBlob& Blob, uint32_t Offset,
                                                                          int32_t Version, uint32_t Size) {
  TXLSSyntaxItemPtr tree = FFormula.GetTranslated(Blob, Offset, Version, Size);
  if (!tree) return nullptr;
  return std::make_unique<TXLSCompiledFormula>(std::move(tree));
}

int32_t TXLSCalculator::GetValue(int32_t SheetIndex, TXLSCompiledFormula& Formula, uint32_t ChangeID, Variant& Value,
                                 int32_t Row, int32_t Col) {
  const TEvaluation e{SheetIndex, &Formula, Row, Col, false};
  // Stepping is left to the outermost call and needs the cache: with ChangeID 0 no value is kept,
  // so a repeated evaluation would run into the nesting limit again.
  return FDepth == 0 && ChangeID != 0 ? EvaluateInSteps(e, ChangeID, Value) : Evaluate(e, ChangeID, Value);
}

int32_t TXLSCalculator::GetRangeValue(int32_t SheetIndex, TXLSCompiledFormula& Formula, uint32_t ChangeID,
                                      Variant& Value, int32_t Row, int32_t Col) {
  const TEvaluation e{SheetIndex, &Formula, Row, Col, true};
  return FDepth == 0 && ChangeID != 0 ? EvaluateInSteps(e, ChangeID, Value) : Evaluate(e, ChangeID, Value);
}

// A formula that meets the nesting limit is evaluated on its own first (its
// value is then cached), and the evaluation that met it is tried again. A
// formula met twice on the way is part of a circle.
int32_t TXLSCalculator::EvaluateInSteps(const TEvaluation& First, uint32_t ChangeID, Variant& Value) {
  // Works as a stack. If A needs B, B needs C and the limit is met in C, the stack grows from A to
  // A, C; once C has its value cached it is popped, and A is tried again with less nesting below
  // it.
  std::vector<TEvaluation> pending{First};
  for (;;) {
    // CalcItem records a formula only while this is empty, so it must be cleared before each step.
    FDeepest = TEvaluation();
    const TEvaluation step = pending.back();
    const int32_t rc = Evaluate(step, ChangeID, Value);
    const TEvaluation deeper = FDeepest;
    // When the step itself met the limit, evaluating it alone again would change nothing, and its
    // code is returned below.
    if (rc == xlsCalcTooDeep && deeper.Formula && deeper.Formula != step.Formula) {
      for (const auto& p : pending)
        if (p.Formula == deeper.Formula) return xlsCalcCircular;
      pending.push_back(deeper);
      continue;
    }
    pending.pop_back();
    // The last step left is First, so Value holds its result and not that of a formula evaluated
    // on the way.
    if (pending.empty() || rc != xlsCalcOK) return rc;
  }
}

int32_t TXLSCalculator::Evaluate(const TEvaluation& E, uint32_t ChangeID, Variant& Value) {
  TXLSCompiledFormula& formula = *E.Formula;
  // The flag is set while this formula is being computed further up the call chain, so meeting it
  // here means the formula depends on itself.
  if (formula.FInCalculate) return xlsCalcCircular;
  TFlagGuard inCalculate(formula.FInCalculate);
  if (ChangeID != 0 && ChangeID == formula.FChangeID) {
    Value = formula.FValue;
    return xlsCalcOK;
  }
  // FGetValue may lead to another formula's evaluation, which replaces FCurrent; the outer one is
  // put back so that a later nesting limit is charged to the right formula.
  const TEvaluation outer = FCurrent;
  FCurrent = E;
  Variant result;
  int32_t rc = xlsCalcNotImplemented;
  if (!formula.FArrayFormula && formula.FTree) {
    try {
      rc = CalcItem({E.SheetIndex, E.Row, E.Col}, formula.FTree.get(), E.RangeMode, cvNone, result);
    } catch (const Exception&) {
      // Turning the exception into a code lets the restoring of FCurrent below still run.
      rc = xlsErrValue;
    }
  }
  FCurrent = outer;
  if (rc != xlsCalcOK) {
    // Failures are not cached: ChangeID 0 fails the cache test above, so the next request computes
    // the formula again.
    formula.FChangeID = 0;
    formula.FValue = Variant::Null();
    Value = Variant::Null();
    return rc;
  }
  // A formula that yields an empty value gives 0, and so does a negative zero, as from negating a
  // cell that holds 0. In range mode the result may be a range and is left alone.
  if (!E.RangeMode && (result.IsEmptyOrNull() || (IsNumber(result) && result.AsDouble() == 0))) result = int32_t{0};
  formula.FValue = result;
  formula.FChangeID = ChangeID;
  Value = result;
  return xlsCalcOK;
}

int32_t TXLSCalculator::ConvertValue(Variant& Value, TXLSConvert Kind) const {
  switch (Kind) {
    case cvNone: return xlsCalcOK;
    case cvNumber:
      if (Value.IsBoolean()) Value = int32_t{Value.AsBoolean() ? 1 : 0};
      else if (Value.IsEmptyOrNull()) Value = int32_t{0};
      else if (Value.IsString()) {
        const WideString text = VarToStr(Value);
        double d = 0;
        // An empty string becomes an empty value, which NumberOf reads as 0, while text that is no
        // number, such as abc, is an error.
        if (text.empty()) Value = Variant();
        else if (TryStrToFloat(text, d)) Value = d;
        else return xlsErrValue;
      } else if (!IsNumber(Value)) {
        return xlsErrValue;
      }
      return xlsCalcOK;
    case cvText:
      if (Value.IsBoolean()) Value = Variant(Value.AsBoolean() ? u"TRUE" : u"FALSE");
      else if (Value.IsEmptyOrNull()) Value = Variant(WideString());
      else if (IsNumber(Value)) Value = Variant(FloatToStrWithSep(Value.AsDouble(), FDecimalSeparator, 15));
      else if (!Value.IsString()) return xlsErrValue;
      return xlsCalcOK;
    case cvBoolean:
      if (Value.IsEmptyOrNull()) Value = false;
      else if (IsNumber(Value)) Value = Value.AsDouble() != 0;
      else if (Value.IsString()) Value = UpperCase(VarToStr(Value)) == u"TRUE";
      else if (!Value.IsBoolean()) return xlsErrValue;
      return xlsCalcOK;
  }
  return xlsErrValue;
}

int32_t TXLSCalculator::CompareOperands(Variant A, Variant B) const {
  if (A.IsEmptyOrNull() && B.IsEmptyOrNull()) return 0;
  // An empty operand takes on the kind of the other, so an empty cell equals 0, an empty string
  // and FALSE alike.
  if (A.IsEmptyOrNull()) A = EmptyOfKind(KindOf(B));
  if (B.IsEmptyOrNull()) B = EmptyOfKind(KindOf(A));
  const TValueKind ka = KindOf(A), kb = KindOf(B);
  // Values of different kinds are ordered by kind alone: the text 1 is greater than the number 99,
  // and FALSE is greater than any text.
  if (ka != kb) return ka < kb ? -1 : 1;
  switch (ka) {
    case vkNumber: return Sign(A.AsDouble() - B.AsDouble());
    case vkText: {
      const int c = UpperCase(VarToStr(A)).compare(UpperCase(VarToStr(B)));
      return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    // Gives exactly -1, 0 or 1, which CalcComparison depends on when it tests for 1 and -1.
    case vkBoolean: return static_cast<int32_t>(A.AsBoolean()) - static_cast<int32_t>(B.AsBoolean());
    default: return 0;
  }
}

int32_t TXLSCalculator::CalcItem(const TCellContext& Cell, const TXLSSyntaxItem* Node, bool AllowRange,
                                 TXLSConvert Convert, Variant& Value) {
  if (!Node) return xlsCalcCannotEvaluate;
  TDepthGuard depth(FDepth);
  // The count is a member and so runs on through formulas evaluated inside this one; it bounds the
  // call stack across a chain of cells, not just within one tree.
  if (FDepth > xlsMaxCalcDepth) {
    if (!FDeepest.Formula) FDeepest = FCurrent;
    return xlsCalcTooDeep;
  }
  const int32_t rc = CalcNode(Cell, *Node, AllowRange, Convert, Value);
  if (rc != xlsCalcOK) return rc;
  // Catches infinity and NaN from any node, so operators and functions need not test their final
  // result.
  if (IsNumber(Value) && !std::isfinite(Value.AsDouble())) return xlsErrNum;
  return xlsCalcOK;
}

int32_t TXLSCalculator::CalcNode(const TCellContext& Cell, const TXLSSyntaxItem& Node, bool AllowRange,
                                 TXLSConvert Convert, Variant& Value) {
  int32_t rc = xlsCalcOK;
  switch (Node.FItemType) {
    case stNumber: Value = Node.FDecValue; break;
    case stString: Value = Node.FValue; break;
    case stBoolean: Value = Node.FIntValue != 0; break;
    case stMissingArg: Value = Variant(); break;
    // An error constant ends the evaluation with its code; codes outside the known set become
    // xlsErrValue, so they cannot be mistaken for another status.
    case stError: return IsSpreadsheetError(Node.FIntValue) ? Node.FIntValue : xlsErrValue;
    // The conversion is passed down with the range permission, so the value is already converted
    // on return.
    case stParentheses: return CalcItem(Cell, Node.GetChild(1), AllowRange, Convert, Value);
    case stReference:
    // A range can be handed up only when no conversion is asked for, since conversions work on
    // single values.
    case stName: rc = CalcReference(Cell, Node, AllowRange && Convert == cvNone, Value); break;
    case stNegation:
    case stPercent: {
      Variant v;
      rc = CalcItem(Cell, Node.GetChild(1), false, cvNumber, v);
      if (rc == xlsCalcOK) Value = Node.FItemType == stNegation ? Variant(-NumberOf(v)) : Variant(NumberOf(v) / 100);
      break;
    }
    case stUnaryPlus:
      rc = CalcItem(Cell, Node.GetChild(1), false, cvNone, Value);
      // Without a conversion, plus of an empty cell is 0. With one, the empty value is left for
      // ConvertValue, which makes it an empty string for a concatenation.
      if (rc == xlsCalcOK && Convert == cvNone && Value.IsEmptyOrNull()) Value = int32_t{0};
      break;
    case stMultiply:
    case stDivide:
    case stAdd:
    case stSubtract:
    case stPower: rc = CalcArithmetic(Cell, Node, Value); break;
    case stConcat: {
      Variant a, b;
      rc = CalcItem(Cell, Node.GetChild(1), false, cvText, a);
      // The right operand is skipped after a failure, so with two errors the left one is reported.
      if (rc == xlsCalcOK) rc = CalcItem(Cell, Node.GetChild(2), false, cvText, b);
      if (rc == xlsCalcOK) Value = VarToStr(a) + VarToStr(b);
      break;
    }
    case stEqual:
    case stNotEqual:
    case stGreater:
    case stLess:
    case stGreaterEqual:
    case stLessEqual: rc = CalcComparison(Cell, Node, Value); break;
    case stFunction: rc = CalcFunc(Cell, Node, Value); break;
    default: return xlsCalcCannotEvaluate;
  }
  if (rc != xlsCalcOK) return rc;
  return ConvertValue(Value, Convert);
}

namespace {

bool IsArithmetic(const TXLSSyntaxItem* N) {
  if (!N) return false;
  switch (N->FItemType) {
    case stMultiply:
    case stDivide:
    case stAdd:
    case stSubtract:
    case stPower: return true;
    default: return false;
  }
}

}  // namespace

// A chain of operators such as 1+2+...+n is a tree as deep as it is long: its
// left spine is walked in a loop, so only the right operands recurse.
int32_t TXLSCalculator::CalcArithmetic(const TCellContext& Cell, const TXLSSyntaxItem& Node, Variant& Value) {
  // For 1+2-3 the spine is the minus node, then the plus node. The value starts as 1 and the walk
  // back adds 2, then subtracts 3, giving 0. Parentheses on the left end the spine and are
  // evaluated by recursion.
  std::vector<const TXLSSyntaxItem*> spine{&Node};
  while (IsArithmetic(spine.back()->GetChild(1))) spine.push_back(spine.back()->GetChild(1));
  Variant acc;
  int32_t rc = CalcItem(Cell, spine.back()->GetChild(1), false, cvNumber, acc);
  for (auto it = spine.rbegin(); it != spine.rend() && rc == xlsCalcOK; ++it) {
    Variant right;
    rc = CalcItem(Cell, (*it)->GetChild(2), false, cvNumber, right);
    if (rc == xlsCalcOK) rc = ApplyArithmetic(**it, acc, right);
    // Inner nodes of the spine do not pass through CalcItem, so its test for finite numbers is
    // repeated here after every operation.
    if (rc == xlsCalcOK && IsNumber(acc) && !std::isfinite(acc.AsDouble())) rc = xlsErrNum;
  }
  if (rc == xlsCalcOK) Value = acc;
  return rc;
}

int32_t TXLSCalculator::ApplyArithmetic(const TXLSSyntaxItem& Node, Variant& Left, const Variant& Right) {
  try {
    switch (Node.FItemType) {
      case stAdd:
      case stSubtract:
        if (!Node.FParent) {
          // At the root, the difference of two nearly equal numbers is
          // exactly 0 instead of their rounding remainder.
          const double x = NumberOf(Left), y = NumberOf(Right);
          double r = Node.FItemType == stAdd ? x + y : x - y;
          // The binary exponents are compared: for 0.1+0.2-0.3 the remainder is about 5.6e-17 with
          // exponent -54 against -2 for the left side, a gap of 52, so the result becomes 0.
          // Inside parentheses the node has a parent and the remainder stays.
          if (r != 0 && std::fabs(r) < 1 && x != 0 && std::ilogb(x) - std::ilogb(r) > 49) r = 0;
          Left = r;
        } else {
          Left = Node.FItemType == stAdd ? Left + Right : Left - Right;
        }
        return xlsCalcOK;
      case stMultiply: Left = Left * Right; return xlsCalcOK;
      case stDivide:
        // An empty divisor reads as 0 and is caught here too.
        if (NumberOf(Right) == 0) return xlsErrDiv0;
        Left = Left / Right;
        return xlsCalcOK;
      // A power without a finite result, such as 0 to the power -1, is not tested here;
      // CalcArithmetic turns it into xlsErrNum.
      default: Left = std::pow(NumberOf(Left), NumberOf(Right)); return xlsCalcOK;
    }
  } catch (const EVariantOverflowError&) {
    return xlsErrNum;
  } catch (const Exception&) {
    return Node.FItemType == stDivide ? xlsErrDiv0 : xlsErrValue;
  }
}

int32_t TXLSCalculator::CalcComparison(const TCellContext& Cell, const TXLSSyntaxItem& Node, Variant& Value) {
  Variant a, b;
  int32_t rc = CalcItem(Cell, Node.GetChild(1), false, cvNone, a);
  if (rc == xlsCalcOK) rc = CalcItem(Cell, Node.GetChild(2), false, cvNone, b);
  if (rc != xlsCalcOK) return rc;
  const int32_t c = CompareOperands(a, b);
  switch (Node.FItemType) {
    case stEqual: Value = c == 0; break;
    case stNotEqual: Value = c != 0; break;
    case stGreater: Value = c == 1; break;
    case stLess: Value = c == -1; break;
    case stGreaterEqual: Value = c != -1; break;
    case stLessEqual: Value = c != 1; break;
    default: return xlsCalcCannotEvaluate;
  }
  return xlsCalcOK;
}

int32_t TXLSCalculator::RangeOf(const TCellContext& Cell, const TXLSSyntaxItem& Node, Variant& Value) {
  const TXLSSyntaxItem* n = WithoutParentheses(&Node);
  if (!n) return xlsCalcCannotEvaluate;
  if (n->FItemType == stName) {
    if (!FExtern) return xlsErrName;
    const int32_t rc = FExtern->GetCalcRange(n->FIntValue, Cell.SheetIndex, Value);
    // The name table reports an unknown name as -1, which is translated; other codes pass through.
    // On success Value may be a constant instead of a range.
    return rc == -1 ? xlsErrName : rc;
  }
  if (n->FItemType != stReference || !n->FRangeValue) return xlsErrValue;
  const TXLSRangeItem& r = *n->FRangeValue;
  if (r.IsInvalid()) return xlsErrRef;
  auto at = [&](int32_t v, bool fixed, int32_t owner) {
    // Adds the owner only to coordinates stored as offsets, in 64 bits so that the sum cannot
    // overflow before the bounds are tested. Owner row 2 with offset -5 gives -3 and ends in
    // xlsErrRef.
    return static_cast<int64_t>(v) + (r.FRelative && !fixed ? owner : 0);
  };
  const int64_t row1 = at(r.FFirstRow, r.FFirstRowRel, Cell.Row), col1 = at(r.FFirstCol, r.FFirstColRel, Cell.Col);
  const int64_t row2 = r.IsArea() ? at(r.FLastRow, r.FLastRowRel, Cell.Row) : row1;
  const int64_t col2 = r.IsArea() ? at(r.FLastCol, r.FLastColRel, Cell.Col) : col1;
  const auto inside = [](int64_t row, int64_t col) {
    return row >= 0 && row <= XLSMaxRow && col >= 0 && col <= XLSMaxCol;
  };
  if (!inside(row1, col1) || !inside(row2, col2)) return xlsErrRef;
  int32_t sheet1 = Cell.SheetIndex, sheet2 = Cell.SheetIndex;
  if (r.Is3D()) {
    int32_t sup = 0;
    // Only sheets of this workbook can be read; a reference into another one gives xlsErrRef.
    if (!FExtern || !FExtern->IsTheSameWorkbook(r.FExternID) ||
        FExtern->GetSheetIndexes(r.FExternID, sup, sheet1, sheet2) != 1)
      return xlsErrRef;
  }
  // The corners are sorted because resolved offsets may come out reversed, and WalkRange counts
  // upwards and would visit nothing.
  Value = CalcRangeListToVar(MakeXLS<TXLSCalcRangeList>(
      static_cast<int32_t>(std::min(row1, row2)), static_cast<int32_t>(std::min(col1, col2)),
      static_cast<int32_t>(std::max(row1, row2)), static_cast<int32_t>(std::max(col1, col2)), sheet1, sheet2));
  return xlsCalcOK;
}

int32_t TXLSCalculator::CalcReference(const TCellContext& Cell, const TXLSSyntaxItem& Node, bool AllowRange,
                                      Variant& Value) {
  Variant range;
  const int32_t rc = RangeOf(Cell, Node, range);
  if (rc != xlsCalcOK) return rc;
  const TXLSRef<ICalcRangeList> list = VarToCalcRangeList(range);
  if (!list || AllowRange) {
    Value = range;  // a range value, or the constant of a defined name
    return xlsCalcOK;
  }
  return SingleValue(*list, Value);
}

int32_t TXLSCalculator::SingleValue(const ICalcRangeList& List, Variant& Value) {
  // One cell on one sheet keeps its type, be it text, number or boolean. A larger range is reduced
  // below to the sum of its numbers.
  const TXLSCalcRange* only = List.GetCount() == 1 ? List.GetItem(1) : nullptr;
  if (only && only->FRow1 == only->FRow2 && only->FCol1 == only->FCol2) {
    bool outside = false;
    if (!FGetValue) return xlsErrRef;
    return FGetValue(only->FSheetIndex, only->FRow1, only->FCol1, Value, outside);
  }
  double sum = 0;
  const int32_t rc = WalkRange(List, [&](const Variant& v) {
    if (IsNumber(v)) sum += v.AsDouble();
  });
  if (rc == xlsCalcOK) Value = sum;
  return rc;
}

int32_t TXLSCalculator::WalkRange(const ICalcRangeList& List, const std::function<void(const Variant&)>& Visit) {
  if (!FGetValue) return xlsErrRef;
  for (int32_t i = 1; i <= List.GetCount(); ++i) {
    const TXLSCalcRange& r = *List.GetItem(i);
    bool sheetDone = false;
    for (int32_t row = r.FRow1; row <= r.FRow2 && !sheetDone; ++row) {
      for (int32_t col = r.FCol1; col <= r.FCol2; ++col) {
        Variant v;
        bool outside = false;
        const int32_t rc = FGetValue(r.FSheetIndex, row, col, v, outside);
        if (rc != xlsCalcOK) return rc;
        if (outside) {
          // Outside in the first column is taken to mean that no further row of this sheet has
          // cells, so the sheet is finished; in a later column it ends just this row. This keeps a
          // reference to whole columns from visiting every row.
          sheetDone = col == r.FCol1;
          break;
        }
        Visit(v);
      }
    }
  }
  return xlsCalcOK;
}

int32_t TXLSCalculator::CalcFunc(const TCellContext& Cell, const TXLSSyntaxItem& Node, Variant& Value) {
  switch (Node.FIntValue) {
    // Function numbers without a case give xlsCalcNotImplemented, so a new function needs a case
    // here.
    case 4: return CalcSum(Cell, Node, Value);
    default: return xlsCalcNotImplemented;
  }
}

int32_t TXLSCalculator::CalcSum(const TCellContext& Cell, const TXLSSyntaxItem& Node, Variant& Value) {
  double sum = 0;
  auto add = [&](const Variant& v) {
    if (IsNumber(v)) sum += v.AsDouble();
  };
  for (int32_t i = 1; i <= Node.ChildCount(); ++i) {
    const TXLSSyntaxItem* arg = WithoutParentheses(Node.GetChild(i));
    Variant v;
    int32_t rc;
    if (arg && (arg->FItemType == stReference || arg->FItemType == stName)) {
      // A reference is fetched as a range and its cells are added one by one, whereas CalcItem
      // without range permission would reduce it to a single value first. A name that stands for a
      // constant adds that constant.
      rc = RangeOf(Cell, *arg, v);
      const TXLSRef<ICalcRangeList> list = VarToCalcRangeList(v);
      if (rc == xlsCalcOK && list) rc = WalkRange(*list, add);
      else if (rc == xlsCalcOK) add(v);
    } else {
      rc = CalcItem(Cell, Node.GetChild(i), false, cvNone, v);
      if (rc == xlsCalcOK) add(v);
    }
    if (rc != xlsCalcOK) return rc;
  }
  // Without arguments the result is 0. A sum that overflows to infinity becomes xlsErrNum in the
  // CalcItem call that led here.
  Value = sum;
  return xlsCalcOK;
}

}  // namespace rz
