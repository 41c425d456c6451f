/*
 * Turns formula text into syntax trees and converts trees to and from token blobs, holding the
 * settings both directions need. Text goes through FLex into its token list, which FSyntax reads
 * by reference, and the finished tree is moved out to the caller. The blob methods build a fresh
 * context per call, so a changed mode or code page applies from the next call.
 */
#include "formula/formula.h"

#include "platform/codepages.h"

namespace rz {

TXLSFormula::TXLSFormula(TXLSExternSheet* Extern)
    : FSyntax(FLex.FTokens, FFuncs, Extern), FExtern(Extern), FCodePage(GetAnsiCodePage()) {
  FFuncs.FillBuiltIn();
}

TXLSSyntaxItemPtr TXLSFormula::GetCompiled(const WideString& Text, int32_t SheetID) {
  FLex.SetSource(Text);
  if (FLex.Analyse() != 1) return nullptr;
  if (FSyntax.Parse(SheetID, FDecimalSeparator) != 1) return nullptr;
  return std::move(FSyntax.FSyntaxTree);
}

// The lexer keeps its own copy of the separator, while this one is handed to Parse, so both must
// change together.
void TXLSFormula::SetDecimalSeparator(char16_t Separator) {
  FDecimalSeparator = Separator;
  FLex.FDecimalSeparator = Separator;
}

void TXLSFormula::SetListSeparator(char16_t Separator) {
  FListSeparator = Separator;
  FLex.FListSeparator = Separator;
}

TXLSTokenContext TXLSFormula::Context(bool Biff5) const {
  return TXLSTokenContext{FFuncs, FExtern, FMode, Biff5, FCodePage};
}

int32_t TXLSFormula::GetStoreDataExt(const TXLSSyntaxItem& Tree, int32_t Class, int32_t SheetID, int32_t Col,
                                     int32_t Row, std::unique_ptr<TXLSBlob>& Blob) {
  FCurSheetID = SheetID;
  auto out = std::make_unique<TXLSBlob>();
  Blob.reset();
  if (EncodeFormulaTokens(Context(FFileFormat == 1), Tree, Class, Row, Col, *out) != 1) return -1;
  Blob = std::move(out);
  return 1;
}

TXLSSyntaxItemPtr TXLSFormula::GetTranslated(const TXLSBlob& Blob, uint32_t& Offset, int32_t Version,
                                             std::vector<uint8_t>* Extras) {
  // Widened to 64 bits so that an Offset near the 32-bit limit cannot wrap past the check.
  if (static_cast<uint64_t>(Offset) + 2 > Blob.GetDataSize()) return nullptr;
  uint32_t pos = Offset + 2;
  TXLSSyntaxItemPtr root = GetTranslated(Blob, pos, Version, Blob.GetWord(Offset), Extras);
  // After a failed decode the caller's Offset still points at the size word.
  if (root) Offset = pos;
  return root;
}

TXLSSyntaxItemPtr TXLSFormula::GetTranslated(const TXLSBlob& Blob, uint32_t& Offset, int32_t Version, uint32_t Size,
                                             std::vector<uint8_t>* Extras) {
  return DecodeFormulaTokens(Context(Version < xlsBiff8Version), Blob, Offset, Size, Extras);
}

}  // namespace rz
