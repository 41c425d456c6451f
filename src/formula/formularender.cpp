/*
 * Writes a syntax tree back as formula text for the cell at a given row and column. Render resets
 * the shared state, and Item then walks the tree from left to right, appending to FText and
 * calling itself through Operand and Function. A false result means the tree is malformed; it
 * stops the walk and Render returns an empty text instead of a partial one. References, sheets and
 * names that cannot be resolved are no such failure: they get a marker such as #REF! and the rest
 * is still written.
 */
#include "formula/formularender.h"

#include <string>

#include "formula/formulaparser.h"
#include "formula/formulatokens.h"
#include "formula/xlsextbook.h"
#include "formula/xlsextern.h"
#include "model/xlsaddress.h"
#include "platform/floattext.h"

namespace rz {

namespace {

// Binding strength of a node as the parser reads text; a child that binds
// more loosely than its parent needs parentheses to keep the tree's shape.
int32_t Precedence(const TXLSSyntaxItem& N) {
  // The ranks follow the parser's levels: comparisons 1 to power 5, then percent 6 and signs 7.
  // Nodes in the default case need no parentheses from their parent, either because they are
  // single items or because they write their own.
  switch (N.FItemType) {
    case stEqual:
    case stNotEqual:
    case stGreater:
    case stLess:
    case stGreaterEqual:
    case stLessEqual: return 1;
    case stConcat: return 2;
    case stAdd:
    case stSubtract: return 3;
    case stMultiply:
    case stDivide: return 4;
    case stPower: return 5;
    case stPercent: return 6;
    case stNegation:
    case stUnaryPlus: return 7;
    case stIntersect: return 8;
    case stRangeOp: return 9;
    default: return 10;
  }
}

const char16_t* OperatorText(int32_t Kind) {
  switch (Kind) {
    case stMultiply: return u"*";
    case stDivide: return u"/";
    case stAdd: return u"+";
    case stSubtract: return u"-";
    case stConcat: return u"&";
    case stEqual: return u"=";
    case stNotEqual: return u"<>";
    case stGreater: return u">";
    case stLess: return u"<";
    case stGreaterEqual: return u">=";
    case stLessEqual: return u"<=";
    case stPower: return u"^";
    case stIntersect: return u" ";
    case stRangeOp: return u":";
    default: return nullptr;
  }
}

WideString IntText(int64_t Value) {
  const std::string s = std::to_string(Value);
  return WideString(s.begin(), s.end());
}

bool InsideGrid(int64_t Row, int64_t Col) { return Row >= 0 && Row <= XLSMaxRow && Col >= 0 && Col <= XLSMaxCol; }

}  // namespace

WideString TXLSFormulaRenderer::Render(const TXLSSyntaxItem& Tree, int32_t Row, int32_t Col,
                                       const TXLSFormulatArrays* Arrays, char16_t DecimalSeparator,
                                       char16_t ListSeparator) {
  FText.Clear();
  FRow = Row;
  FCol = Col;
  FArrays = Arrays;
  // Array constants are matched to Arrays by the order in which the walk meets them, so the count
  // restarts with each formula.
  FArrayIndex = 0;
  FDecimalSeparator = DecimalSeparator;
  FListSeparator = ListSeparator;
  if (!Item(Tree)) return {};
  return FText.Value();
}

bool TXLSFormulaRenderer::Operand(const TXLSSyntaxItem* Child, bool Parenthesize) {
  if (!Child) return false;
  if (Parenthesize) FText.Add(u'(');
  if (!Item(*Child)) return false;
  if (Parenthesize) FText.Add(u')');
  return true;
}

bool TXLSFormulaRenderer::Item(const TXLSSyntaxItem& N) {
  const int32_t prec = Precedence(N);
  switch (N.FItemType) {
    case stReference: return N.FRangeValue && Reference(*N.FRangeValue);
    case stNumber: Number(N.FDecValue); return true;
    case stString: Quoted(N.FValue); return true;
    case stBoolean: FText.AddString(N.FIntValue ? u"TRUE" : u"FALSE"); return true;
    case stError: FText.AddString(ErrorTextOfCode(N.FIntValue)); return true;
    // An empty argument writes nothing; the separators around it keep its place.
    case stMissingArg: return true;
    case stArray: ArrayConstant(); return true;
    case stParentheses:
      FText.Add(u'(');
      if (!Operand(N.GetChild(1), false)) return false;
      FText.Add(u')');
      return true;
    case stNegation:
    case stUnaryPlus: {
      FText.Add(N.FItemType == stNegation ? u'-' : u'+');
      const TXLSSyntaxItem* child = N.GetChild(1);
      // A percent under a sign needs parentheses: without them -(5%) would read back as the
      // percent of -5.
      return child && Operand(child, Precedence(*child) < prec);
    }
    case stPercent: {
      const TXLSSyntaxItem* child = N.GetChild(1);
      if (!child || !Operand(child, Precedence(*child) < prec)) return false;
      FText.Add(u'%');
      return true;
    }
    case stUnion: {
      // Without parentheses the list separator of a union inside a call would read as a new
      // argument. A parent stParentheses node already writes them.
      const bool wrap = !N.FParent || N.FParent->FItemType != stParentheses;
      if (wrap) FText.Add(u'(');
      if (!Operand(N.GetChild(1), false)) return false;
      FText.Add(FListSeparator);
      if (!Operand(N.GetChild(2), false)) return false;
      if (wrap) FText.Add(u')');
      return true;
    }
    case stFunction: return Function(N);
    case stMemArea: return N.GetChild(1) ? Item(*N.GetChild(1)) : (FText.AddString(u"#REF!"), true);
    case stName: return Name(N);
    default: break;
  }
  const char16_t* op = OperatorText(N.FItemType);
  const TXLSSyntaxItem* left = N.GetChild(1);
  const TXLSSyntaxItem* right = N.GetChild(2);
  if (!op || !left || !right) return false;
  // Operators group to the left, so only the right operand is wrapped at equal rank. 1-(2-3) has
  // ranks 3 and 3 and keeps its parentheses, while (1-2)-3 comes out as 1-2-3.
  if (!Operand(left, Precedence(*left) < prec)) return false;
  FText.AddString(op);
  return Operand(right, Precedence(*right) <= prec);
}

bool TXLSFormulaRenderer::Function(const TXLSSyntaxItem& N) {
  const bool addin = N.FIntValue == xlsAddinFuncPtg;
  WideString name;
  if (addin) {
    const TXLSSyntaxItem* first = N.GetChild(1);
    if (!first || first->FItemType != stName) return false;
    // The registered name is preferred; the text stored in the node serves when there is no
    // FExtern or the lookup gives nothing.
    if (FExtern && first->FRangeValue)
      name = FExtern->GetExtraFuncName(first->FRangeValue->FExternID, first->FIntValue);
    if (name.empty()) name = first->FValue;
  } else {
    name = FFuncs.GetName(N.FIntValue);
  }
  if (name.empty()) return false;
  FText.AddString(name);
  FText.Add(u'(');
  // Child 1 of an add-in call is its name, so the arguments start at 2.
  for (int32_t i = addin ? 2 : 1; i <= N.ChildCount(); ++i) {
    if (i > (addin ? 2 : 1)) FText.Add(FListSeparator);
    if (!Item(*N.GetChild(i))) return false;
  }
  FText.Add(u')');
  return true;
}

bool TXLSFormulaRenderer::SheetPrefix(int32_t ExternID) {
  WideString sheets;
  if (!FExtern || FExtern->GetSheetNames(ExternID, sheets) != 1) return false;
  FText.AddString(sheets);
  FText.Add(u'!');
  return true;
}

bool TXLSFormulaRenderer::Name(const TXLSSyntaxItem& N) {
  const int32_t externID = N.FRangeValue ? N.FRangeValue->FExternID : 0;
  // ID 0 means the name has no sheet prefix.
  if (externID != 0 && !SheetPrefix(externID)) {
    FText.AddString(u"#REF!");
    return true;
  }
  const WideString name = FExtern ? FExtern->GetNameByID(N.FIntValue) : WideString();
  FText.AddString(name.empty() ? WideString(u"NAME!") : name);
  return true;
}

bool TXLSFormulaRenderer::Reference(const TXLSRangeItem& R) {
  // In a relative range a part not marked fixed is an offset from the owner cell: -1 with owner
  // row 4 gives row 3, written as 4. The 64-bit sum cannot overflow, and the grid check below
  // catches results outside the sheet.
  auto at = [&](int32_t v, bool fixed, int32_t owner) {
    return static_cast<int64_t>(v) + (R.FRelative && !fixed ? owner : 0);
  };
  const int64_t row1 = at(R.FFirstRow, R.FFirstRowRel, FRow), col1 = at(R.FFirstCol, R.FFirstColRel, FCol);
  const int64_t row2 = at(R.FLastRow, R.FLastRowRel, FRow), col2 = at(R.FLastCol, R.FLastColRel, FCol);
  const bool area = R.IsArea();
  if (R.IsInvalid() || !InsideGrid(row1, col1) || (area && !InsideGrid(row2, col2))) {
    FText.AddString(u"#REF!");
    return true;
  }
  if (R.Is3D() && !SheetPrefix(R.FExternID)) {
    FText.AddString(u"#REF!");
    return true;
  }
  auto column = [&](int64_t c, bool fixed) {
    if (fixed) FText.Add(u'$');
    FText.AddString(ColumnLetters(static_cast<int32_t>(c) + 1));
  };
  auto row = [&](int64_t r, bool fixed) {
    if (fixed) FText.Add(u'$');
    FText.AddString(IntText(r + 1));
  };
  // An area over all columns is written as rows, such as 1:5, and one over all rows as columns,
  // such as A:C. Rows are tested first, so the whole grid comes out in row form.
  if (area && col1 == 0 && col2 == XLSMaxCol) {
    row(row1, R.FFirstRowRel);
    FText.Add(u':');
    row(row2, R.FLastRowRel);
  } else if (area && row1 == 0 && row2 == XLSMaxRow) {
    column(col1, R.FFirstColRel);
    FText.Add(u':');
    column(col2, R.FLastColRel);
  } else {
    column(col1, R.FFirstColRel);
    row(row1, R.FFirstRowRel);
    if (area) {
      FText.Add(u':');
      column(col2, R.FLastColRel);
      row(row2, R.FLastRowRel);
    }
  }
  return true;
}

void TXLSFormulaRenderer::Number(double Value) { FText.AddString(FloatToStrWithSep(Value, FDecimalSeparator, 15)); }

void TXLSFormulaRenderer::Quoted(const WideString& Text) {
  FText.Add(u'"');
  for (char16_t c : Text) {
    // Doubles each inner quote, which the lexer turns back into one.
    if (c == u'"') FText.Add(c);
    FText.Add(c);
  }
  FText.Add(u'"');
}

void TXLSFormulaRenderer::ArrayConstant() {
  const TXLSFormulatArray* array = FArrays ? FArrays->Get(FArrayIndex) : nullptr;
  // Advances even when no array was found, so later constants still meet their own entries.
  ++FArrayIndex;
  FText.Add(u'{');
  if (!array) {
    FText.Add(u'0');
  } else {
    for (int32_t r = 1; r <= array->FRowsCount; ++r) {
      // Rows are divided by ";" and columns by "," whatever FListSeparator is: two rows of two
      // give {1,2;3,4}.
      if (r > 1) FText.Add(u';');
      for (int32_t c = 1; c <= array->FColsCount; ++c) {
        if (c > 1) FText.Add(u',');
        const TXLSFormulatArrayItem& item = array->Item(r, c);
        switch (item.FValueType) {
          case xlsArrayNumber: Number(item.FValue.AsDouble()); break;
          case xlsArrayString: Quoted(VarToStr(item.FValue)); break;
          case xlsArrayBoolean: FText.AddString(item.FValue.AsBoolean() ? u"TRUE" : u"FALSE"); break;
          case xlsArrayError: FText.AddString(ErrorTextOfCode(item.FValue.AsInteger())); break;
          default: break;
        }
      }
    }
  }
  FText.Add(u'}');
}

}  // namespace rz
