// Formula text to syntax tree: the lexer (TXLSLexer) splits the text into
// tokens (TXLSTokens), the recursive-descent parser (TXLSSyntax) builds the
// tree. Separators are passed explicitly; nothing reads process settings.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "formula/formulatree.h"

namespace rz {

class THashFunc;
class TXLSExternSheet;

// Token types of the lexer.
constexpr int32_t ttName = 1;
constexpr int32_t ttNumber = 2;
constexpr int32_t ttString = 3;
constexpr int32_t ttLeftParen = 4;
constexpr int32_t ttRightParen = 5;
constexpr int32_t ttListSeparator = 6;
constexpr int32_t ttPlus = 7;
constexpr int32_t ttMinus = 8;
constexpr int32_t ttMultiply = 9;
constexpr int32_t ttDivide = 10;
constexpr int32_t ttReference = 11;
constexpr int32_t ttConcat = 12;
constexpr int32_t ttEqual = 13;
constexpr int32_t ttNotEqual = 14;
constexpr int32_t ttGreater = 15;
constexpr int32_t ttLess = 16;
constexpr int32_t ttGreaterEqual = 17;
constexpr int32_t ttLessEqual = 18;
constexpr int32_t ttPower = 19;
constexpr int32_t ttPercent = 20;
constexpr int32_t ttSheetReference = 21;
constexpr int32_t ttError = 22;  // error constant such as #N/A; value = its text

// Deepest tree the parser and the token reader build; deeper formulas are
// refused so that every recursive walk over a tree stays within the stack.
constexpr int32_t xlsMaxTreeDepth = 4096;
// Deepest nesting of parentheses, signs and calls in formula text.
constexpr int32_t xlsMaxTextNesting = 256;

struct TXLSToken {
  int32_t FTokenType = 0;
  WideString FValue;
};

// The token list with a cursor.
class TXLSTokens {
 public:
  void AddToken(int32_t TokenType, WideString Value);
  void Clear();
  void GoToFirst() { FCur = 0; }
  void Next() {
    if (!Eof()) ++FCur;
  }
  void Prev() {
    if (!Eof() && FCur > 0) --FCur;
  }
  bool Eof() const { return FCur < 0 || FCur >= Count(); }
  int32_t Count() const { return static_cast<int32_t>(FArr.size()); }
  // Token at cursor + Offset; nullptr outside the list.
  const TXLSToken* GetToken(int32_t Offset) const;
  int32_t TokenType() const { return Eof() ? -1 : FArr[static_cast<size_t>(FCur)].FTokenType; }
  WideString TokenValue() const { return Eof() ? WideString() : FArr[static_cast<size_t>(FCur)].FValue; }

 private:
  std::vector<TXLSToken> FArr;
  int32_t FCur = 0;
};

class TXLSLexer {
 public:
  char16_t FDecimalSeparator = u'.';
  char16_t FListSeparator = u';';
  TXLSTokens FTokens;

  void SetSource(WideString Source) { FSource = std::move(Source); }
  // 1 when the whole text became tokens, -1 otherwise.
  int32_t Analyse();

 private:
  WideString FSource;
};

// The error constants of formulas, by their code: 0 #NULL!, 7 #DIV/0!,
// 15 #VALUE!, 23 #REF!, 29 #NAME?, 36 #NUM!, 42 #N/A. -1 for other text.
int32_t ErrorCodeOfText(const WideString& Text);
// Text of an error code; empty for an unknown code.
WideString ErrorTextOfCode(int32_t Code);

class TXLSSyntax {
 public:
  TXLSSyntax(TXLSTokens& Tokens, const THashFunc& Funcs, TXLSExternSheet* Extern)
      : FTokens(Tokens), FFuncs(Funcs), FExtern(Extern) {}
  // Parses the whole token list; 1 with the tree in FSyntaxTree, -1 on a
  // syntax error (no tree).
  int32_t Parse(int32_t CurSheetID, char16_t DecimalSeparator);

  TXLSSyntaxItemPtr FSyntaxTree;

 private:
  using Node = TXLSSyntaxItemPtr;
  Node Comparison();
  Node Concatenation();
  Node Additive();
  Node Multiplicative();
  Node Power();
  Node Percent();
  Node Primary();
  Node FunctionCall();
  Node Number();
  Node ReferenceOrName(const WideString& Text);
  Node DefinedName(const WideString& Text);
  bool Arguments(TXLSSyntaxItem& Call);
  void AttachAddinName(TXLSSyntaxItem& Call, const WideString& UpperName);

  TXLSTokens& FTokens;
  const THashFunc& FFuncs;
  TXLSExternSheet* FExtern;
  int32_t FCurSheetID = 0;
  char16_t FDecimalSeparator = u'.';
  int32_t FNesting = 0;
};

// Parses the reference part of a token (no sheet): a cell, an area of cells,
// of rows (1:5) or of columns (A:C), with "$" marking absolute parts. Fills
// Range (kind rkCell or rkArea) and returns true on success.
bool ParseReferenceText(const WideString& Text, TXLSRangeItem& Range);

}  // namespace rz
