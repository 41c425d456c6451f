/*
 * Turns formula text into a syntax tree in two passes. Analyse runs a character state machine that
 * fills the token list, and Parse walks that list through one method per precedence level, from
 * Comparison down to Primary, which climbs back to Comparison for parentheses and arguments. The
 * levels share the list's cursor: a method that succeeds leaves it on the first token it did not
 * use, and a null node passes up through the callers and ends the parse. Names, sheets and
 * functions are resolved while parsing, so an unknown one fails the whole formula.
 */
#include "formula/formulaparser.h"

#include <charconv>
#include <cmath>
#include <string>

#include "formula/xlsextbook.h"
#include "formula/xlsextern.h"

namespace rz {

namespace {

bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Folds only a to z and passes other characters through, so the result does not depend on a
// locale.
char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

WideString AsciiUpper(const WideString& s) {
  WideString r(s);
  for (auto& c : r) c = AsciiUpper(c);
  return r;
}

struct TErrorConstant {
  int32_t Code;
  const char16_t* Text;
};
constexpr TErrorConstant kErrorConstants[] = {{0, u"#NULL!"}, {7, u"#DIV/0!"}, {15, u"#VALUE!"}, {23, u"#REF!"},
                                              {29, u"#NAME?"}, {36, u"#NUM!"},  {42, u"#N/A"}};

// Length of the error constant at Pos of Source (case-insensitive), 0 when none.
size_t ErrorConstantAt(const WideString& Source, size_t Pos, WideString& Text) {
  for (const auto& e : kErrorConstants) {
    const std::u16string_view text(e.Text);
    // Pos must lie within Source, or this unsigned subtraction would wrap.
    if (Source.size() - Pos < text.size()) continue;
    bool same = true;
    for (size_t i = 0; i < text.size() && same; ++i) same = AsciiUpper(Source[Pos + i]) == text[i];
    if (same) {
      Text = WideString(text);
      return text.size();
    }
  }
  return 0;
}

// Characters that close a name. Those not handled here or in the name state, such as letters
// outside ASCII, stay part of the name.
bool EndsName(char16_t c, char16_t ListSeparator) {
  return c == ListSeparator || std::u16string_view(u" \",;()+-/*^=&%><").find(c) != std::u16string_view::npos;
}

bool IsReferenceChar(char16_t c) {
  return IsLetter(c) || IsDigit(c) || c == u'_' || c == u'$' || c == u':' || c == u'!';
}

// The list separator is tested first, so it wins over an operator with the same character. 0 means
// no token; < and > are left to Analyse because they may take two characters.
int32_t SingleCharToken(char16_t c, char16_t ListSeparator) {
  if (c == ListSeparator) return ttListSeparator;
  switch (c) {
    case u'(': return ttLeftParen;
    case u')': return ttRightParen;
    case u'+': return ttPlus;
    case u'-': return ttMinus;
    case u'/': return ttDivide;
    case u'*': return ttMultiply;
    case u'^': return ttPower;
    case u'=': return ttEqual;
    case u'&': return ttConcat;
    case u'%': return ttPercent;
    default: return 0;
  }
}

}  // namespace

int32_t ErrorCodeOfText(const WideString& Text) {
  for (const auto& e : kErrorConstants)
    if (AsciiUpper(Text) == e.Text) return e.Code;
  return -1;
}

WideString ErrorTextOfCode(int32_t Code) {
  for (const auto& e : kErrorConstants)
    if (e.Code == Code) return e.Text;
  return {};
}

void TXLSTokens::AddToken(int32_t TokenType, WideString Value) {
  if (FArr.empty()) FCur = 0;
  FArr.push_back({TokenType, std::move(Value)});
}

void TXLSTokens::Clear() {
  FArr.clear();
  FCur = 0;
}

const TXLSToken* TXLSTokens::GetToken(int32_t Offset) const {
  // The sum is made in 64 bits, so a large offset cannot overflow before the range check.
  const int64_t i = static_cast<int64_t>(FCur) + Offset;
  if (i < 0 || i >= Count()) return nullptr;
  return &FArr[static_cast<size_t>(i)];
}

int32_t TXLSLexer::Analyse() {
  enum State { sBetween, sName, sString, sNumber, sReference, sSheetReference, sQuotedSheet, sExponent, sExpDigits };
  FTokens.Clear();
  WideString run;
  State state = sBetween;
  size_t pos = 0;
  const size_t len = FSource.size();
  auto keep = [&](State next) {
    run.push_back(FSource[pos++]);
    state = next;
  };
  // Does not advance pos, so the character that ended a run is looked at again in sBetween: in
  // A1+2 the plus closes the name A1 and then becomes its own token.
  auto emit = [&](int32_t type) {
    FTokens.AddToken(type, run);
    run.clear();
    state = sBetween;
  };
  while (pos < len) {
    const char16_t c = FSource[pos];
    const char16_t next = pos + 1 < len ? FSource[pos + 1] : 0;
    switch (state) {
      case sBetween: {
        WideString errorText;
        if (IsLetter(c)) {
          keep(sName);
        } else if (IsDigit(c) || c == FDecimalSeparator) {
          keep(sNumber);
        } else if (c == u' ') {
          // Spaces between tokens leave no trace, so SUM (A1) reads like SUM(A1).
          ++pos;
        } else if (c == u'"') {
          run.clear();
          ++pos;
          state = sString;
        } else if (c == u'\'') {
          run.clear();
          ++pos;
          state = sQuotedSheet;
        } else if (int32_t t = SingleCharToken(c, FListSeparator)) {
          FTokens.AddToken(t, WideString(1, c));
          ++pos;
        } else if (c == u'$') {
          keep(sReference);
        } else if (c == u'>' || c == u'<') {
          // One character of lookahead joins >=, <= and <> into a single token; >< stays two.
          const bool eq = next == u'=';
          const bool ne = c == u'<' && next == u'>';
          const int32_t t = eq ? (c == u'>' ? ttGreaterEqual : ttLessEqual) : ne ? ttNotEqual : (c == u'>' ? ttGreater : ttLess);
          FTokens.AddToken(t, FSource.substr(pos, eq || ne ? 2 : 1));
          pos += eq || ne ? 2 : 1;
        } else if (size_t n = c == u'#' ? ErrorConstantAt(FSource, pos, errorText) : 0) {
          FTokens.AddToken(ttError, errorText);
          pos += n;
        } else {
          // Whatever is left starts a name, including letters outside ASCII and a # that begins no
          // error constant.
          keep(sName);
        }
        break;
      }
      case sName:
        // A run starts as a name and is promoted when a later character shows more: $ or : makes
        // it a reference, ! a sheet reference. Plain A1 therefore leaves as ttName, and
        // ReferenceOrName sorts it out.
        if (IsLetter(c) || IsDigit(c) || c == u'_') keep(sName);
        else if (c == u'$' || c == u':') keep(sReference);
        else if (c == u'!') keep(sSheetReference);
        else if (c == u'\'') { ++pos; state = sQuotedSheet; }
        else if (EndsName(c, FListSeparator)) emit(ttName);
        else keep(sName);
        break;
      case sString:
        ++pos;
        // A doubled quote stands for one quote inside the string, so "a""b" yields a"b.
        if (c == u'"' && next == u'"') { run.push_back(c); ++pos; }
        else if (c == u'"') emit(ttString);
        else run.push_back(c);
        break;
      case sNumber:
        if (IsDigit(c) || c == FDecimalSeparator) keep(sNumber);
        else if (c == u'e' || c == u'E') keep(sExponent);
        else if (c == u':') keep(sReference);
        else emit(ttNumber);
        break;
      case sReference:
      case sSheetReference:
        if (IsReferenceChar(c)) keep(state);
        else if (c == u'\'') { ++pos; state = sQuotedSheet; }
        else emit(state == sReference ? ttReference : ttSheetReference);
        break;
      case sQuotedSheet:
        ++pos;
        // The enclosing quotes are dropped and a doubled one is kept once, so 'My Sheet'!A1 is
        // stored as My Sheet!A1. After the closing quote the run continues as a sheet reference,
        // which takes in the ! and the cell.
        if (c == u'\'' && next == u'\'') { run.push_back(c); ++pos; }
        else if (c == u'\'') state = sSheetReference;
        else run.push_back(c);
        break;
      case sExponent:
        // A sign is accepted only right after the E: 1E+5 is one number, while 1E5+2 splits at the
        // plus. An exponent without digits that is emitted here is refused later by Number.
        if (IsDigit(c) || c == u'+' || c == u'-') keep(sExpDigits);
        else emit(ttNumber);
        break;
      case sExpDigits:
        if (IsDigit(c)) keep(sExpDigits);
        else emit(ttNumber);
        break;
    }
  }
  switch (state) {
    case sBetween: break;
    case sName: emit(ttName); break;
    case sNumber:
    case sExpDigits: emit(ttNumber); break;
    case sReference: emit(ttReference); break;
    case sSheetReference: emit(ttSheetReference); break;
    // The text ended inside a string, inside a quoted sheet name or right after an exponent
    // letter. The tokens gathered so far are dropped.
    default:
      FTokens.Clear();
      return -1;
  }
  FTokens.GoToFirst();
  return 1;
}

namespace {

enum TRefShape { rsNone, rsCell, rsRow, rsColumn };

struct TRefSide {
  TRefShape Shape = rsNone;
  int32_t Row = 0;
  int32_t Col = 0;
  bool RowAbs = false;
  bool ColAbs = false;
};

// Reads an optional $, letters, an optional $ and digits. Letters count in base 26 from A = 1, so
// AB is 1*26+2 = 28 and is stored as 27; $B$3 gives Col 1 and Row 2, both absolute. A refused text
// returns the side with its shape still rsNone.
TRefSide ParseRefSide(std::u16string_view s) {
  TRefSide side;
  size_t i = 0;
  const bool leadingDollar = i < s.size() && s[i] == u'$';
  if (leadingDollar) ++i;
  int64_t col = 0;
  size_t letters = 0;
  // This loop and the digit loop stop once the value passes the grid, so a long run cannot
  // overflow. The value itself or the unread rest then fails the checks below.
  while (i < s.size() && IsLetter(s[i]) && col <= XLSMaxCol + 1) {
    col = col * 26 + (AsciiUpper(s[i]) - u'A' + 1);
    ++i;
    ++letters;
  }
  bool rowDollar = false;
  if (letters > 0 && i < s.size() && s[i] == u'$') {
    rowDollar = true;
    ++i;
  }
  int64_t row = 0;
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i]) && row <= XLSMaxRow + 1) {
    row = row * 10 + (s[i] - u'0');
    ++i;
    ++digits;
  }
  if (i != s.size() || (letters == 0 && digits == 0)) return side;
  if (letters > 0 && (col < 1 || col > XLSMaxCol + 1)) return side;
  if (digits > 0 && (row < 1 || row > XLSMaxRow + 1)) return side;
  // Refuses A$, a column followed by a row marker with no row.
  if (letters > 0 && digits == 0 && rowDollar) return side;
  // A part that was not given becomes -1 here; ApplySides replaces it with the full span of the
  // grid.
  side.Col = static_cast<int32_t>(col - 1);
  side.Row = static_cast<int32_t>(row - 1);
  if (letters > 0 && digits > 0) {
    side.Shape = rsCell;
    side.ColAbs = leadingDollar;
    side.RowAbs = rowDollar;
  } else if (letters > 0) {
    side.Shape = rsColumn;
    side.ColAbs = leadingDollar;
    // The rows of a whole column count as fixed, so adding an owner cell's position to the
    // relative parts leaves the span from 0 to XLSMaxRow alone. Whole rows treat their columns the
    // same way.
    side.RowAbs = true;
  } else {
    side.Shape = rsRow;
    side.RowAbs = leadingDollar;
    side.ColAbs = true;
  }
  return side;
}

// The Rel flags receive the Abs values unchanged: true means the part is absolute and is written
// with a $.
void ApplySides(const TRefSide& a, const TRefSide& b, TXLSRangeItem& r) {
  r.FFirstRow = a.Row;
  r.FFirstRowRel = a.RowAbs;
  r.FFirstCol = a.Col;
  r.FFirstColRel = a.ColAbs;
  r.FLastRow = b.Row;
  r.FLastRowRel = b.RowAbs;
  r.FLastCol = b.Col;
  r.FLastColRel = b.ColAbs;
  if (a.Shape == rsRow) {
    r.FFirstCol = 0;
    r.FLastCol = XLSMaxCol;
  } else if (a.Shape == rsColumn) {
    r.FFirstRow = 0;
    r.FLastRow = XLSMaxRow;
  }
  // Corners may come in either order. Rows and columns are swapped separately and each flag
  // travels with its value, so $A3:B$1 becomes $A$1:B3.
  if (r.FFirstRow > r.FLastRow) {
    std::swap(r.FFirstRow, r.FLastRow);
    std::swap(r.FFirstRowRel, r.FLastRowRel);
  }
  if (r.FFirstCol > r.FLastCol) {
    std::swap(r.FFirstCol, r.FLastCol);
    std::swap(r.FFirstColRel, r.FLastColRel);
  }
}

bool EqualsNoCase(const WideString& a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

TXLSSyntaxItemPtr MakeNode(int32_t Kind) {
  auto n = std::make_unique<TXLSSyntaxItem>();
  n->FItemType = Kind;
  return n;
}

TXLSSyntaxItemPtr MakeBinary(int32_t Kind, const WideString& Op, TXLSSyntaxItemPtr Left, TXLSSyntaxItemPtr Right) {
  auto n = MakeNode(Kind);
  n->FValue = Op;
  n->AddChild(std::move(Left));
  n->AddChild(std::move(Right));
  return n;
}

int32_t ComparisonKind(int32_t TokenType) {
  switch (TokenType) {
    case ttEqual: return stEqual;
    case ttNotEqual: return stNotEqual;
    case ttGreater: return stGreater;
    case ttLess: return stLess;
    case ttGreaterEqual: return stGreaterEqual;
    case ttLessEqual: return stLessEqual;
    default: return 0;
  }
}

}  // namespace

bool ParseReferenceText(const WideString& Text, TXLSRangeItem& Range) {
  const std::u16string_view text(Text);
  const size_t colon = text.find(u':');
  const TRefSide a = ParseRefSide(text.substr(0, colon));
  // Without a colon only a full cell counts. A lone column such as ABC is refused, which lets
  // ReferenceOrName try the word as a defined name.
  if (colon == std::u16string_view::npos) {
    if (a.Shape != rsCell) return false;
    ApplySides(a, a, Range);
    Range.FRangeType = rkCell;
    return true;
  }
  const TRefSide b = ParseRefSide(text.substr(colon + 1));
  // Both sides must have the same shape: A1:B2, 1:5 and A:C pass, A1:B does not. Range is still
  // untouched when this fails.
  if (a.Shape == rsNone || a.Shape != b.Shape) return false;
  ApplySides(a, b, Range);
  Range.FRangeType = rkArea;
  return true;
}

int32_t TXLSSyntax::Parse(int32_t CurSheetID, char16_t DecimalSeparator) {
  FSyntaxTree.reset();
  FCurSheetID = CurSheetID;
  FDecimalSeparator = DecimalSeparator;
  FNesting = 0;
  FTokens.GoToFirst();
  if (FTokens.Count() == 0) return -1;
  Node tree = Comparison();
  // Leftover tokens, as in "1 2", are an error. The depth needs its own check because FNesting
  // does not see operator chains: 1+1+1 and so on is built by a loop, yet each operator adds a
  // level to the tree.
  if (!tree || !FTokens.Eof() || tree->Depth() > xlsMaxTreeDepth) return -1;
  FSyntaxTree = std::move(tree);
  return 1;
}

// The loosest level. The loop groups chains to the left, so 1=2=3 becomes (1=2)=3; the binary
// levels below work the same way, each taking its operands from the next tighter one.
TXLSSyntax::Node TXLSSyntax::Comparison() {
  Node left = Concatenation();
  while (left) {
    const int32_t kind = ComparisonKind(FTokens.TokenType());
    if (kind == 0) break;
    const WideString op = FTokens.TokenValue();
    FTokens.Next();
    Node right = Concatenation();
    if (!right) return nullptr;
    left = MakeBinary(kind, op, std::move(left), std::move(right));
  }
  return left;
}

TXLSSyntax::Node TXLSSyntax::Concatenation() {
  Node left = Additive();
  while (left && FTokens.TokenType() == ttConcat) {
    FTokens.Next();
    Node right = Additive();
    if (!right) return nullptr;
    left = MakeBinary(stConcat, u"&", std::move(left), std::move(right));
  }
  return left;
}

TXLSSyntax::Node TXLSSyntax::Additive() {
  Node left = Multiplicative();
  while (left && (FTokens.TokenType() == ttPlus || FTokens.TokenType() == ttMinus)) {
    const int32_t kind = FTokens.TokenType() == ttPlus ? stAdd : stSubtract;
    const WideString op = FTokens.TokenValue();
    FTokens.Next();
    Node right = Multiplicative();
    if (!right) return nullptr;
    left = MakeBinary(kind, op, std::move(left), std::move(right));
  }
  return left;
}

TXLSSyntax::Node TXLSSyntax::Multiplicative() {
  Node left = Power();
  while (left && (FTokens.TokenType() == ttMultiply || FTokens.TokenType() == ttDivide)) {
    const int32_t kind = FTokens.TokenType() == ttMultiply ? stMultiply : stDivide;
    const WideString op = FTokens.TokenValue();
    FTokens.Next();
    Node right = Power();
    if (!right) return nullptr;
    left = MakeBinary(kind, op, std::move(left), std::move(right));
  }
  return left;
}

// Powers group to the left as well: 2^3^2 is (2^3)^2, which is 64, not 512.
TXLSSyntax::Node TXLSSyntax::Power() {
  Node left = Percent();
  while (left && FTokens.TokenType() == ttPower) {
    FTokens.Next();
    Node right = Percent();
    if (!right) return nullptr;
    left = MakeBinary(stPower, u"^", std::move(left), std::move(right));
  }
  return left;
}

TXLSSyntax::Node TXLSSyntax::Percent() {
  Node operand = Primary();
  // A postfix operator, so every further sign wraps the node built so far: 5%% is a percent of a
  // percent.
  while (operand && FTokens.TokenType() == ttPercent) {
    FTokens.Next();
    Node percent = MakeNode(stPercent);
    percent->FValue.assign(1, u'%');
    percent->AddChild(std::move(operand));
    operand = std::move(percent);
  }
  return operand;
}

TXLSSyntax::Node TXLSSyntax::Primary() {
  // Parentheses, signs and call arguments all recurse through here, so this one counter bounds the
  // stack. The early return skips the guard and leaves the count raised; the null ends the parse,
  // and Parse starts again from 0.
  if (++FNesting > xlsMaxTextNesting) return nullptr;
  struct TNestingGuard {
    int32_t& Depth;
    ~TNestingGuard() { --Depth; }
  } guard{FNesting};
  const int32_t type = FTokens.TokenType();
  const WideString value = FTokens.TokenValue();
  const TXLSToken* following = FTokens.GetToken(1);
  // Checked before the switch, so a name shaped like a cell address becomes a call when "("
  // follows it.
  if (type == ttName && following && following->FTokenType == ttLeftParen) return FunctionCall();
  switch (type) {
    case ttNumber: return Number();
    case ttString: {
      FTokens.Next();
      Node n = MakeNode(stString);
      n->FValue = value;
      return n;
    }
    case ttError: {
      FTokens.Next();
      Node n = MakeNode(stError);
      n->FValue = value;
      n->FIntValue = ErrorCodeOfText(value);
      return n;
    }
    // The three types are treated alike and only the text decides. Sheet1:Sheet3!A1, for example,
    // arrives as ttReference although it names sheets.
    case ttName:
    case ttReference:
    case ttSheetReference:
      FTokens.Next();
      return ReferenceOrName(value);
    case ttLeftParen: {
      FTokens.Next();
      Node inner = Comparison();
      if (!inner || FTokens.TokenType() != ttRightParen) return nullptr;
      FTokens.Next();
      // Parentheses get a node of their own, so the renderer can write them back where they were
      // typed.
      Node n = MakeNode(stParentheses);
      n->AddChild(std::move(inner));
      return n;
    }
    case ttPlus:
    case ttMinus: {
      FTokens.Next();
      // The operand comes from Primary, so a sign binds tighter than % and ^: -2^2 is (-2)^2, and
      // -5% is the percent of -5.
      Node operand = Primary();
      if (!operand) return nullptr;
      Node n = MakeNode(type == ttPlus ? stUnaryPlus : stNegation);
      n->FValue = value;
      n->AddChild(std::move(operand));
      return n;
    }
    default: return nullptr;
  }
}

TXLSSyntax::Node TXLSSyntax::FunctionCall() {
  Node call = MakeNode(stFunction);
  call->FValue = FTokens.TokenValue();
  FTokens.Next();  // the name
  FTokens.Next();  // "("
  const WideString upper = AsciiUpper(call->FValue);
  // The built-in table is asked first, so an add-in function with the same name is not reached. A
  // name found in neither place fails the parse.
  if (const THashFuncEntry* entry = FFuncs.GetValue(upper)) {
    call->FIntValue = entry->FPtg;
  } else if (FExtern && FExtern->GetExtraBookIndex(upper) >= 0) {
    call->FIntValue = xlsAddinFuncPtg;
    AttachAddinName(*call, upper);
  } else {
    return nullptr;
  }
  if (!Arguments(*call)) return nullptr;
  return call;
}

// Needs a non-null FExtern and a name that GetExtraBookIndex knows, both checked by FunctionCall.
// The renderer expects this name node as child 1, with the arguments from child 2 on, and looks
// the name up again by the FExternID and FIntValue stored here.
void TXLSSyntax::AttachAddinName(TXLSSyntaxItem& Call, const WideString& UpperName) {
  const int32_t book = FExtern->GetExtraBookIndex(UpperName);
  const THashFuncEntry* entry = FExtern->GetExtraBookFunctionEntry(book, UpperName);
  const WideString registered = entry ? entry->FName : UpperName;
  const int32_t externID = FExtern->GetExtraBookExternID(book);
  Node name = MakeNode(stName);
  name->FValue = registered;
  name->FIntValue = FExtern->AddExtraFuncName(externID, registered);
  name->FRangeValue = std::make_unique<TXLSRangeItem>();
  name->FRangeValue->FExternID = externID;
  Call.PushChild(std::move(name));
}

bool TXLSSyntax::Arguments(TXLSSyntaxItem& Call) {
  if (FTokens.TokenType() == ttRightParen) {
    FTokens.Next();
    return true;
  }
  for (;;) {
    const int32_t type = FTokens.TokenType();
    // A separator or closing parenthesis where an argument should start means an empty one, and
    // the token is left for the code below. With ";" as separator, F(1;) has two arguments, F(;)
    // has two empty ones, and F() returned above with none.
    if (type == ttListSeparator || type == ttRightParen) {
      Call.AddChild(MakeNode(stMissingArg));
    } else {
      Node arg = Comparison();
      if (!arg) return false;
      Call.AddChild(std::move(arg));
    }
    if (FTokens.TokenType() == ttListSeparator) {
      FTokens.Next();
      continue;
    }
    if (FTokens.TokenType() != ttRightParen) return false;
    FTokens.Next();
    return true;
  }
}

TXLSSyntax::Node TXLSSyntax::Number() {
  WideString text = FTokens.TokenValue();
  FTokens.Next();
  std::string ascii;
  ascii.reserve(text.size());
  // The lexer lets only digits, the decimal separator, E and signs into a number, so narrowing to
  // char loses nothing. from_chars expects a dot whatever the locale, hence the swap: 1,5 becomes
  // 1.5.
  for (char16_t c : text) ascii.push_back(c == FDecimalSeparator ? '.' : static_cast<char>(c));
  double value = 0;
  const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  // The end check refuses text that is numeric only at its start. The lexer passes 1.2.3 as one
  // token, and from_chars stops after 1.2.
  if (ec != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(value)) return nullptr;
  Node n = MakeNode(stNumber);
  n->FValue = std::move(text);
  n->FDecValue = value;
  return n;
}

TXLSSyntax::Node TXLSSyntax::ReferenceOrName(const WideString& Text) {
  // Tested before any lookup, so a defined name spelled TRUE or FALSE cannot be reached without a
  // sheet prefix.
  if (EqualsNoCase(Text, u"TRUE") || EqualsNoCase(Text, u"FALSE")) {
    Node n = MakeNode(stBoolean);
    n->FValue = Text;
    n->FIntValue = EqualsNoCase(Text, u"TRUE") ? 1 : 0;
    return n;
  }
  auto range = std::make_unique<TXLSRangeItem>();
  // The last ! is the divider, because a quoted sheet name may itself contain one: A!B!C1 is cell
  // C1 on sheet A!B.
  const size_t bang = Text.rfind(u'!');
  const bool is3D = bang != WideString::npos;
  if (!ParseReferenceText(is3D ? Text.substr(bang + 1) : Text, *range)) return DefinedName(Text);
  if (is3D) {
    const WideString sheets = Text.substr(0, bang);
    // Sheet1:Sheet3 splits into first and last sheet; for a single sheet last stays empty.
    const size_t colon = sheets.find(u':');
    const WideString first = sheets.substr(0, colon);
    const WideString last = colon == WideString::npos ? WideString() : sheets.substr(colon + 1);
    range->FExternID = FExtern ? FExtern->GetExternID(first, last) : -1;
    // Covers both an unresolved sheet and a null FExtern, which gave -1.
    if (range->FExternID < 1) return nullptr;
    range->FRangeType = range->FRangeType == rkCell ? rk3DCell : rk3DArea;
  }
  Node n = MakeNode(stReference);
  n->FValue = Text;
  n->FRangeValue = std::move(range);
  return n;
}

TXLSSyntax::Node TXLSSyntax::DefinedName(const WideString& Text) {
  if (!FExtern) return nullptr;
  const size_t bang = Text.rfind(u'!');
  // 0 marks a name typed without a sheet, and the renderer then writes no prefix. Such a name is
  // looked up from the sheet passed to Parse, a prefixed one from the sheet it names.
  int32_t externID = 0;
  int32_t sheetID = FCurSheetID;
  WideString name = Text;
  if (bang != WideString::npos) {
    const WideString sheet = Text.substr(0, bang);
    name = Text.substr(bang + 1);
    externID = FExtern->GetExternID(sheet, WideString());
    sheetID = FExtern->GetSheetIDByName(sheet);
    if (externID < 1 || sheetID < 1) return nullptr;
  }
  const int32_t nameID = FExtern->GetNameIDByName(name, sheetID);
  // An unknown name yields no node, so the formula is refused rather than compiled to a #NAME?
  // constant.
  if (nameID < 1) return nullptr;
  Node n = MakeNode(stName);
  n->FValue = name;
  n->FIntValue = nameID;
  n->FRangeValue = std::make_unique<TXLSRangeItem>();
  n->FRangeValue->FExternID = externID;
  return n;
}

}  // namespace rz
