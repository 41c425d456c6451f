// Syntax trees to and from the formula tokens of the binary format, in the
// BIFF5 and the BIFF8 forms.
#pragma once

#include <cstdint>
#include <vector>

#include "formula/formulatree.h"
#include "model/xlsblob.h"
#include "platform/variant.h"

namespace rz {

class THashFunc;
class TXLSExternSheet;

// BIFF version words below this select the BIFF5 token forms.
constexpr int32_t xlsBiff8Version = 0x600;

// What a conversion needs besides the tree: the function table, the
// external-sheet table, the mode ('A' positions, 'B' offset forms kept as
// offsets), the token form and the code page of BIFF5 strings.
struct TXLSTokenContext {
  const THashFunc& Funcs;
  TXLSExternSheet* Extern = nullptr;
  char16_t Mode = u'A';
  bool Biff5 = false;
  int32_t CodePage = 1252;
};

// Kinds of the data blocks that follow the tokens of a formula, in token
// order: the values of an array constant, or the rectangles of tMemArea.
constexpr uint8_t xlsExtraArray = 1;
constexpr uint8_t xlsExtraMemArea = 2;

// Value types of array-constant items.
constexpr int32_t xlsArrayEmpty = 0;
constexpr int32_t xlsArrayNumber = 1;
constexpr int32_t xlsArrayString = 2;
constexpr int32_t xlsArrayBoolean = 4;
constexpr int32_t xlsArrayError = 16;  // FValue: the error code

struct TXLSFormulatArrayItem {
  Variant FValue = Variant(int32_t{0});
  int32_t FValueType = xlsArrayEmpty;
};

// One array constant; items row by row, rows and columns 1-based.
class TXLSFormulatArray {
 public:
  std::vector<TXLSFormulatArrayItem> FItems{1};
  int32_t FRowsCount = 1;
  int32_t FColsCount = 1;

  void SetSize(int32_t Rows, int32_t Cols);
  TXLSFormulatArrayItem& Item(int32_t Row, int32_t Col) {
    return FItems[static_cast<size_t>((Row - 1) * FColsCount + (Col - 1))];
  }
  const TXLSFormulatArrayItem& Item(int32_t Row, int32_t Col) const {
    return FItems[static_cast<size_t>((Row - 1) * FColsCount + (Col - 1))];
  }
};

// The array constants of one formula, in the order of their tokens.
class TXLSFormulatArrays {
 public:
  std::vector<TXLSFormulatArray> FArrays;

  int32_t Count() const { return static_cast<int32_t>(FArrays.size()); }
  // 0-based; nullptr outside.
  const TXLSFormulatArray* Get(int32_t Index) const;
  // Reads the data blocks that follow a formula's tokens (Kinds as the
  // decoder gave them) from Offset to the end of Blob; 1 or -1.
  int32_t Parse(const TXLSBlob& Blob, uint32_t Offset, const std::vector<uint8_t>& Kinds, bool Biff5,
                int32_t CodePage);
  // Appends the values of every array; 1, or -1 when one cannot be written.
  int32_t GetData(TXLSBlob& Blob, bool Biff5, int32_t CodePage) const;
};

// Appends the size word and the tokens of Tree to Out. Class is the class of
// the whole expression (0 reference, 1 value, 2 root of an array formula);
// Row and Col are the owning cell. 1, or -1 with Out unchanged when a node
// cannot be written.
int32_t EncodeFormulaTokens(const TXLSTokenContext& Context, const TXLSSyntaxItem& Tree, int32_t Class, int32_t Row,
                            int32_t Col, TXLSBlob& Out);

// Decodes Size bytes of tokens at Offset; the root or nullptr when the tokens
// do not decode. Offset moves past the tokens on success. Extras, when
// given, receives the kinds of the data blocks that follow the tokens.
TXLSSyntaxItemPtr DecodeFormulaTokens(const TXLSTokenContext& Context, const TXLSBlob& Blob, uint32_t& Offset,
                                      uint32_t Size, std::vector<uint8_t>* Extras = nullptr);

}  // namespace rz
