// Syntax trees back to formula text, with the caller's separators.
#pragma once

#include <cstdint>

#include "formula/formulatree.h"
#include "model/xlsstrb.h"

namespace rz {

class THashFunc;
class TXLSExternSheet;
class TXLSFormulatArrays;

class TXLSFormulaRenderer {
 public:
  TXLSFormulaRenderer(const THashFunc& Funcs, TXLSExternSheet* Extern) : FFuncs(Funcs), FExtern(Extern) {}

  // Text of Tree without a leading "="; Row and Col are the owning cell,
  // which resolves references held as offsets. Arrays holds the values of
  // the tree's array constants (may be nullptr). Empty text when the tree
  // cannot be rendered.
  WideString Render(const TXLSSyntaxItem& Tree, int32_t Row, int32_t Col, const TXLSFormulatArrays* Arrays,
                    char16_t DecimalSeparator, char16_t ListSeparator);

 private:
  bool Item(const TXLSSyntaxItem& N);
  bool Operand(const TXLSSyntaxItem* Child, bool Parenthesize);
  bool Function(const TXLSSyntaxItem& N);
  bool Name(const TXLSSyntaxItem& N);
  bool Reference(const TXLSRangeItem& R);
  bool SheetPrefix(int32_t ExternID);
  void ArrayConstant();
  void Number(double Value);
  void Quoted(const WideString& Text);

  const THashFunc& FFuncs;
  TXLSExternSheet* FExtern;
  const TXLSFormulatArrays* FArrays = nullptr;
  int32_t FArrayIndex = 0;
  int32_t FRow = 0, FCol = 0;
  char16_t FDecimalSeparator = u'.';
  char16_t FListSeparator = u';';
  TWideStringBuilder FText{100};
};

}  // namespace rz
