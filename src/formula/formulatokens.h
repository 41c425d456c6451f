// Syntax trees to and from the formula tokens of the binary format, in the
// BIFF5 and the BIFF8 forms.
#pragma once

#include <cstdint>
#include <vector>

#include "formula/formulatree.h"
#include "model/xlsblob.h"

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
