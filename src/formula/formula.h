// TXLSFormula: the formula compiler. Formula text to syntax trees, and trees
// to and from the binary format's tokens. Separators and the token form are
// the compiler's own settings, never the process's.
#pragma once

#include <cstdint>
#include <memory>

#include "formula/formulaparser.h"
#include "formula/formulatokens.h"
#include "formula/formulatree.h"
#include "formula/xlsextbook.h"
#include "model/xlsblob.h"

namespace rz {

class TXLSExternSheet;

class TXLSFormula {
 public:
  explicit TXLSFormula(TXLSExternSheet* Extern);

  // Root of a new tree for Text (without a leading "="), or nullptr when the
  // text does not lex or parse. SheetID finds sheet-level names.
  TXLSSyntaxItemPtr GetCompiled(const WideString& Text, int32_t SheetID);

  void SetDecimalSeparator(char16_t Separator);
  void SetListSeparator(char16_t Separator);
  char16_t GetDecimalSeparator() const { return FDecimalSeparator; }
  char16_t GetListSeparator() const { return FListSeparator; }
  WideString GetFuncNameByPtg(int32_t Ptg) const { return FFuncs.GetName(Ptg); }
  const THashFunc& Funcs() const { return FFuncs; }
  TXLSExternSheet* Extern() const { return FExtern; }

  // 'A' (default) resolves offsets to positions; 'B' keeps references held
  // as offsets in the offset token forms (conditional formats, validations).
  void SetMode(char16_t Mode) { FMode = Mode; }
  char16_t GetMode() const { return FMode; }
  // File-format code of the workbook: 1 selects the BIFF5 token forms.
  void SetFileFormat(int32_t Code) { FFileFormat = Code; }
  int32_t GetFileFormat() const { return FFileFormat; }
  void SetCodePage(int32_t CodePage) { FCodePage = CodePage; }

  // A new blob with the size word and the tokens of Tree; 1, or -1 with Blob
  // null. Class: 0 reference, 1 value, 2 root of an array formula.
  int32_t GetStoreDataExt(const TXLSSyntaxItem& Tree, int32_t Class, int32_t SheetID, int32_t Col, int32_t Row,
                          std::unique_ptr<TXLSBlob>& Blob);
  int32_t GetStoreData(const TXLSSyntaxItem& Tree, int32_t SheetID, int32_t Col, int32_t Row,
                       std::unique_ptr<TXLSBlob>& Blob) {
    return GetStoreDataExt(Tree, ocValue, SheetID, Col, Row, Blob);
  }
  // Reads the size word at Offset and decodes the tokens after it; Version
  // below 0x600 selects BIFF5. The root or nullptr; Offset moves past them.
  TXLSSyntaxItemPtr GetTranslated(const TXLSBlob& Blob, uint32_t& Offset, int32_t Version,
                                  std::vector<uint8_t>* Extras = nullptr);
  // Decodes Size bytes of tokens without a size word.
  TXLSSyntaxItemPtr GetTranslated(const TXLSBlob& Blob, uint32_t& Offset, int32_t Version, uint32_t Size,
                                  std::vector<uint8_t>* Extras = nullptr);

 private:
  TXLSTokenContext Context(bool Biff5) const;

  TXLSLexer FLex;
  THashFunc FFuncs;
  TXLSSyntax FSyntax;
  TXLSExternSheet* FExtern;
  int32_t FCurSheetID = 0;
  char16_t FMode = u'A';
  char16_t FDecimalSeparator = u'.';
  char16_t FListSeparator = u';';
  int32_t FFileFormat = 2;
  int32_t FCodePage;
};

}  // namespace rz
