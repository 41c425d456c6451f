/*
 * Turns a formula's syntax tree into the binary token stream of a spreadsheet cell and back, in
 * the BIFF5 layout or the other one, as the context's Biff5 flag says. The stream is postfix: the
 * writer walks the tree depth first and emits an operator after its operands, while the reader
 * pushes operands on a stack from which operators and functions take them, so a good stream leaves
 * one node. Both directions share the operator tables. Values of array constants lie outside the
 * tokens: decoding yields a list of trailing data kinds in token order, and the array parser needs
 * that list to walk their bytes.
 */
#include "formula/formulatokens.h"

#include <algorithm>
#include <cmath>

#include "formula/formulaparser.h"
#include "formula/xlsextbook.h"
#include "formula/xlsextern.h"
#include "platform/codepages.h"

namespace rz {

namespace {

// Base ids (reference class) of the class-bearing tokens.
constexpr uint8_t tArray = 0x20, tFunc = 0x21, tFuncVar = 0x22, tName = 0x23, tRef = 0x24, tArea = 0x25,
                  tMemArea = 0x26, tMemErr = 0x27, tMemNoMem = 0x28, tMemFunc = 0x29, tRefErr = 0x2A,
                  tAreaErr = 0x2B, tRefN = 0x2C, tAreaN = 0x2D, tNameX = 0x39, tRef3d = 0x3A, tArea3d = 0x3B,
                  tRefErr3d = 0x3C, tAreaErr3d = 0x3D;
constexpr uint8_t tIsect = 0x0F, tUnion = 0x10, tRange = 0x11, tUplus = 0x12, tUminus = 0x13, tPercent = 0x14,
                  tParen = 0x15, tMissArg = 0x16, tStr = 0x17, tAttr = 0x19, tErr = 0x1C, tBool = 0x1D,
                  tInt = 0x1E, tNum = 0x1F;
// Bits of the option byte after tAttr. These two change how the reader proceeds; with neither set
// it just skips a word.
constexpr uint8_t kAttrChoose = 0x04, kAttrSum = 0x10;
// Expression calls itself for each tMemFunc inside another, so the depth of the data is the depth
// of the call stack. This limit stops the recursion.
constexpr int32_t kMaxMemFuncNesting = 64;

// Pairs a tree node kind with its token id. The writer searches by Kind and the reader by Ptg, so
// an entry added to a table works in both directions at once.
struct TOperator {
  int32_t Kind;
  uint8_t Ptg;
};
constexpr TOperator kBinaryOperators[] = {
    {stAdd, 0x03},     {stSubtract, 0x04},     {stMultiply, 0x05}, {stDivide, 0x06},
    {stPower, 0x07},   {stConcat, 0x08},       {stLess, 0x09},     {stLessEqual, 0x0A},
    {stEqual, 0x0B},   {stGreaterEqual, 0x0C}, {stGreater, 0x0D},  {stNotEqual, 0x0E},
    {stIntersect, tIsect}, {stUnion, tUnion},  {stRangeOp, tRange}};
constexpr TOperator kUnaryOperators[] = {
    {stUnaryPlus, tUplus}, {stNegation, tUminus}, {stPercent, tPercent}, {stParentheses, tParen}};

// Moves a reference class id to the wanted class in steps of 32: tRef 0x24 becomes 0x44 for class
// 1 and 0x64 for class 2. The reader undoes this by masking.
uint8_t ClassPtg(uint8_t Base, int32_t Class) { return static_cast<uint8_t>(Base + (Class & 3) * 32); }

// Makes the key for the function table. Letters outside a to z stay as they are, so the result
// does not depend on the locale.
WideString AsciiUpper(const WideString& s) {
  WideString r(s);
  for (auto& c : r)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return r;
}

// A row or column on its way into a token. The value is 64 bits wide so that adding the owning
// cell's position cannot overflow before Corner checks the range. Fixed marks an absolute
// coordinate.
struct TCoord {
  int64_t Value;
  bool Fixed;
};

// Recursive writer for one formula. A false result can leave half a token in FOut, since ids are
// often added before their operands are checked; the whole buffer must then be dropped.
class TTokenWriter {
 public:
  TTokenWriter(const TXLSTokenContext& Context, int32_t Row, int32_t Col) : C(Context), FRow(Row), FCol(Col) {}

  // An array formula starts with the value class at its root. The array class comes in further
  // down, where WriteArgument finds an argument that calls for it, and this flag is what lets it
  // do so.
  bool WriteRoot(const TXLSSyntaxItem& Tree, int32_t Class) {
    FIsArrayFormula = Class == ocArray;
    return Write(Tree, FIsArrayFormula ? ocValue : Class);
  }

  TXLSBlob FOut;

 private:
  bool Write(const TXLSSyntaxItem& N, int32_t Class);
  bool WriteOperator(const TXLSSyntaxItem& N, int32_t Class);
  bool WriteFunction(const TXLSSyntaxItem& N, int32_t Class);
  bool WriteArgument(const TXLSSyntaxItem* Arg, int32_t ArgClass, int32_t RetClass);
  bool WriteName(const TXLSSyntaxItem& N, int32_t Class);
  bool WriteBiff5NameX(const TXLSSyntaxItem& N, int32_t Class, int32_t Index);
  bool WriteReference(const TXLSRangeItem& R, int32_t Class);
  bool WriteSheetPart(const TXLSRangeItem& R);
  bool WriteString(const WideString& Text);
  bool Corner(TCoord Row, TCoord Col, bool First, bool OffsetForm, uint16_t& RowWord, uint16_t& ColWord) const;
  int32_t FunctionClass(int32_t RetClass, int32_t Parent) const;
  // Inside a transformed argument a reference or name wanted as a value is written with the array
  // class, so that it delivers all its cells and not one.
  int32_t RefClass(int32_t Class) const { return FIsArrayTransform && Class == ocValue ? ocArray : Class; }
  void Zeros(int n) {
    for (int i = 0; i < n; ++i) FOut.AddByte(0);
  }

  // Held by reference: the context must outlive the writer.
  const TXLSTokenContext& C;
  int32_t FRow, FCol;
  // Set once by WriteRoot for the whole formula.
  bool FIsArrayFormula = false;
  // True while WriteArgument is writing an argument of an array formula with array classes; it
  // covers everything nested in that argument.
  bool FIsArrayTransform = false;
};

bool TTokenWriter::Write(const TXLSSyntaxItem& N, int32_t Class) {
  switch (N.FItemType) {
    case stNumber:
      // Infinities and NaN are refused here, as the reader refuses them too.
      if (!std::isfinite(N.FDecValue)) return false;
      FOut.AddByte(tNum);
      FOut.AddDouble(N.FDecValue);
      return true;
    case stString: return WriteString(N.FValue);
    case stBoolean:
      FOut.AddByte(tBool);
      FOut.AddByte(N.FIntValue ? 1 : 0);
      return true;
    case stError:
      FOut.AddByte(tErr);
      FOut.AddByte(static_cast<uint8_t>(N.FIntValue));
      return true;
    case stMissingArg: FOut.AddByte(tMissArg); return true;
    case stArray:
      // An array constant has no reference form: any class but value gives the array class id
      // 0x60. The seven zero bytes are filler that the reader skips; the elements are written
      // separately by TXLSFormulatArrays::GetData.
      FOut.AddByte(Class == ocValue ? 0x40 : 0x60);
      Zeros(7);
      return true;
    case stReference: return N.FRangeValue && WriteReference(*N.FRangeValue, RefClass(Class));
    case stName: return WriteName(N, RefClass(Class));
    case stFunction: return WriteFunction(N, Class);
    case stMemArea: {
      FOut.AddByte(tMemFunc);
      // The length precedes the sub-expression but is known only after it, so a zero word holds
      // the place and is patched below.
      const uint32_t sizePos = FOut.GetDataSize();
      FOut.AddWord(0);
      if (const TXLSSyntaxItem* child = N.GetChild(1); child && !Write(*child, Class)) return false;
      // The two bytes of the length word do not count. With sizePos 1 and a child of 5 bytes the
      // buffer holds 8, and 8 - 1 - 2 gives 5.
      const uint32_t cce = FOut.GetDataSize() - sizePos - 2;
      if (cce > 0xFFFF) return false;
      FOut.SetWord(static_cast<uint16_t>(cce), sizePos);
      return true;
    }
    // Kinds without a case of their own are looked up in the operator tables; a kind found in
    // neither makes the write fail.
    default: return WriteOperator(N, Class);
  }
}

// Writes the operands first and the operator id last, so 1+2 becomes the token of 1, the token of
// 2, then 0x03. A missing operand fails the whole formula.
bool TTokenWriter::WriteOperator(const TXLSSyntaxItem& N, int32_t Class) {
  for (const auto& op : kUnaryOperators) {
    if (op.Kind != N.FItemType) continue;
    const TXLSSyntaxItem* child = N.GetChild(1);
    // Parentheses hand on the class asked of them, so a parenthesized reference keeps its class;
    // the other unary operators work on values.
    const int32_t childClass = N.FItemType == stParentheses ? Class : ocValue;
    if (!child || !Write(*child, childClass)) return false;
    FOut.AddByte(op.Ptg);
    return true;
  }
  for (const auto& op : kBinaryOperators) {
    if (op.Kind != N.FItemType) continue;
    const TXLSSyntaxItem* left = N.GetChild(1);
    const TXLSSyntaxItem* right = N.GetChild(2);
    // Intersection, union and range combine references, so their operands must not be turned into
    // values.
    const bool referenceOperands = op.Ptg == tIsect || op.Ptg == tUnion || op.Ptg == tRange;
    const int32_t childClass = referenceOperands ? ocReference : ocValue;
    if (!left || !right || !Write(*left, childClass) || !Write(*right, childClass)) return false;
    FOut.AddByte(op.Ptg);
    return true;
  }
  return false;
}

// Picks the class for a function's own token from what it returns and what its parent wants.
// Normally a reference result in a value position becomes a value. In an array transform that case
// becomes an array, and so does a value result under a value or reference parent. A reference
// under a reference parent stays as it is.
int32_t TTokenWriter::FunctionClass(int32_t RetClass, int32_t Parent) const {
  if (FIsArrayTransform) {
    if ((RetClass == ocValue && (Parent == ocReference || Parent == ocValue)) ||
        (RetClass == ocReference && Parent == ocValue))
      return ocArray;
  } else if (RetClass == ocReference && Parent == ocValue) {
    return ocValue;
  }
  return RetClass;
}

bool TTokenWriter::WriteArgument(const TXLSSyntaxItem* Arg, int32_t ArgClass, int32_t RetClass) {
  if (!Arg) return false;
  // The transform starts at the outermost argument that takes a reference, or that takes a value
  // inside a function returning a reference. Once it is on, deeper arguments do not start it
  // again, so the reset below is done by the call that set it.
  const bool transform = FIsArrayFormula && !FIsArrayTransform &&
                         (ArgClass == ocReference || (ArgClass == ocValue && RetClass == ocReference));
  if (!transform) return Write(*Arg, ArgClass);
  FIsArrayTransform = true;
  const bool ok = Write(*Arg, ArgClass);
  FIsArrayTransform = false;
  return ok;
}

// Writes the arguments from left to right, then the call. A name absent from the function table is
// taken as an add-in call, whose first child must be a name node pointing to the external entry.
bool TTokenWriter::WriteFunction(const TXLSSyntaxItem& N, int32_t Class) {
  const int32_t args = N.ChildCount();
  const THashFuncEntry* entry = C.Funcs.GetValue(AsciiUpper(N.FValue));
  const bool addin = !entry;
  // An add-in has no declared result class here, so it takes the one its parent asks for.
  int32_t retClass = entry ? entry->FRetClass : Class;
  if (addin) {
    const TXLSSyntaxItem* name = N.GetChild(1);
    if (N.FIntValue != xlsAddinFuncPtg || !name || name->FItemType != stName || !name->FRangeValue) return false;
    entry = C.Extern ? C.Extern->GetExtraFuncEntry(name->FRangeValue->FExternID, name->FIntValue) : nullptr;
    // An add-in function without a known entry (one of a book that is not
    // registered) is written with a variable argument count.
    if (entry && entry->FArgsCnt >= 0 && args != entry->FArgsCnt + 1) return false;
  } else if (entry->FArgsCnt >= 0 && args != entry->FArgsCnt) {
    return false;
  }
  for (int32_t i = 1; i <= args; ++i) {
    const int32_t argClass = addin && i == 1 ? ocReference : entry ? entry->GetArgClass(i) : ocValue;
    if (!WriteArgument(N.GetChild(i), argClass, retClass)) return false;
  }
  const int32_t cls = FunctionClass(retClass, Class);
  // The short form has no count byte: the reader gets the count from the function table by number.
  // That is why the number of arguments was matched against the table above. Add-in calls use the
  // form with a count, and the name node is included in it.
  if (!addin && entry->FArgsCnt >= 0) {
    FOut.AddByte(ClassPtg(tFunc, cls));
  } else {
    // The reader keeps the low seven bits of the count byte, so 127 is the largest count that
    // survives.
    if (args > 0x7F) return false;
    FOut.AddByte(ClassPtg(tFuncVar, cls));
    FOut.AddByte(static_cast<uint8_t>(args));
  }
  FOut.AddWord(static_cast<uint16_t>(addin ? xlsAddinFuncPtg : entry->FPtg));
  return true;
}

bool TTokenWriter::WriteName(const TXLSSyntaxItem& N, int32_t Class) {
  const int32_t externID = N.FRangeValue ? N.FRangeValue->FExternID : 0;
  int32_t storeIndex = C.Extern ? C.Extern->GetNameStoreIndexByID(N.FIntValue) : 0;
  if (storeIndex < 0) storeIndex = 0;
  // No external id means a name of the own book, written as a plain name token. The padding after
  // the index, 12 or 2 bytes, must match what the reader's Name skips.
  if (externID == 0) {
    FOut.AddByte(ClassPtg(tName, Class));
    FOut.AddWord(static_cast<uint16_t>(storeIndex));
    Zeros(C.Biff5 ? 12 : 2);
    return true;
  }
  if (!C.Extern) return false;
  // Names of the own book are numbered by their place in the store, while for another book
  // FIntValue already is the index within that book.
  const int32_t index = C.Extern->IsTheSameWorkbook(externID) ? storeIndex : N.FIntValue;
  if (C.Biff5) return WriteBiff5NameX(N, Class, index);
  FOut.AddByte(ClassPtg(tNameX, Class));
  // The sheet table index is counted from 1 in the model and from 0 in the file. An unknown id
  // gives a negative number here and fails the formula; ExternOfIxti adds the 1 back.
  const int32_t ixti = C.Extern->GetExternIndex(externID) - 1;
  if (ixti < 0) return false;
  FOut.AddWord(static_cast<uint16_t>(ixti));
  FOut.AddWord(static_cast<uint16_t>(index));
  FOut.AddWord(0);
  return true;
}

// BIFF5 external names of the own book go through its EXTERNSHEET entry
// (a negative index), add-in functions through the add-in entry (a positive
// one); other books have none.
bool TTokenWriter::WriteBiff5NameX(const TXLSSyntaxItem& N, int32_t Class, int32_t Index) {
  const int32_t externID = N.FRangeValue->FExternID;
  const bool addin = !C.Extern->IsTheSameWorkbook(externID);
  if (addin && !C.Extern->IsExternIDAddonFuncs(externID)) return false;
  const int32_t link = addin ? C.Extern->GetExcel5AddinExternID() : C.Extern->GetExcel5BookExternID();
  if (link < 1) return false;
  FOut.AddByte(ClassPtg(tNameX, Class));
  // The sign tells the reader which kind of entry follows: link 3 is written as 3 for an add-in
  // and as 0xFFFD for the own book.
  FOut.AddWord(static_cast<uint16_t>(addin ? link : -link));
  Zeros(8);
  FOut.AddWord(static_cast<uint16_t>(Index));
  Zeros(12);
  return true;
}

// Writes what stands between the id of a 3D reference and its coordinates: one index word, or 14
// bytes in BIFF5.
bool TTokenWriter::WriteSheetPart(const TXLSRangeItem& R) {
  if (!C.Extern) return false;
  if (!C.Biff5) {
    const int32_t ixti = C.Extern->GetExternIndex(R.FExternID) - 1;
    if (ixti < 0) return false;
    FOut.AddWord(static_cast<uint16_t>(ixti));
    return true;
  }
  int32_t sup = 0, first = 0, last = 0;
  // BIFF5 stores the sheets themselves, so the id must resolve to sheets of the own book.
  if (!C.Extern->IsTheSameWorkbook(R.FExternID) || C.Extern->GetSheetIndexes(R.FExternID, sup, first, last) != 1)
    return false;
  // Sheets count from 1 in the model. First 2 and last 4 give the words 0xFFFE, 1 and 3, with
  // eight zero bytes after the first; the reader adds 1 to the last two and accepts no positive
  // first word.
  FOut.AddWord(static_cast<uint16_t>(-first));
  Zeros(8);
  FOut.AddWord(static_cast<uint16_t>(first - 1));
  FOut.AddWord(static_cast<uint16_t>(last - 1));
  return true;
}

// Checks one corner of a reference and packs it into its row and column words. First is true for a
// single cell as well as for the upper left corner of an area.
bool TTokenWriter::Corner(TCoord Row, TCoord Col, bool First, bool OffsetForm, uint16_t& RowWord,
                          uint16_t& ColWord) const {
  const int64_t maxRow = C.Biff5 ? 16383 : 65535;
  // Offsets are signed within the row field: 14 bits in BIFF5 give -8192 to 8191, 16 bits give
  // -32768 to 32767.
  const int64_t minOffsetRow = C.Biff5 ? -8192 : -32768;
  auto fit = [&](TCoord& v, int64_t max, int64_t minOffset, int64_t maxOffset) {
    if (OffsetForm && !v.Fixed) return v.Value >= minOffset && v.Value <= maxOffset;
    if (v.Value < 0) return false;
    if (v.Value > max) {
      // A start beyond the grid cannot be expressed and fails, but an area's end is cut to the
      // edge: last row 70000 is written as 65535, or as 16383 in BIFF5.
      if (First) return false;
      v.Value = max;
    }
    return true;
  };
  if (!fit(Row, maxRow, minOffsetRow, -minOffsetRow - 1) || !fit(Col, 255, -128, 127)) return false;
  // In the file a set bit means relative, the reverse of Fixed.
  const uint16_t rowFlag = Row.Fixed ? 0 : 0x8000;
  const uint16_t colFlag = Col.Fixed ? 0 : 0x4000;
  const auto col = static_cast<uint16_t>(Col.Value & 0xFF);
  if (C.Biff5) {
    // BIFF5 keeps both flags above the 14 row bits, leaving one byte for the column: row 5
    // absolute with a relative column gives 0x4005.
    RowWord = static_cast<uint16_t>((Row.Value & 0x3FFF) | rowFlag | colFlag);
    ColWord = col;
  } else {
    // The other layout uses all 16 row bits and puts the flags in the column word: column 2 with
    // both parts relative gives 0xC002. An offset of -1 is stored as 0xFFFF for a row and 0xFF for
    // a column.
    RowWord = static_cast<uint16_t>(Row.Value & 0xFFFF);
    ColWord = static_cast<uint16_t>(col | rowFlag | colFlag);
  }
  return true;
}

bool TTokenWriter::WriteReference(const TXLSRangeItem& R, int32_t Class) {
  const bool invalid = R.IsInvalid();
  const bool area = R.IsArea();
  const bool is3D = R.Is3D();
  // Offsets are kept as offsets only in mode B; in other modes they are resolved against the
  // owning cell below.
  const bool offsetForm = C.Mode == u'B' && R.FRelative && !invalid;
  uint8_t base = is3D ? (area ? tArea3d : tRef3d) : (area ? tArea : tRef);
  // These steps lead to the sibling ids: tRef 0x24 plus 6 is tRefErr 0x2A, tRef3d 0x3A plus 2 is
  // tRefErr3d 0x3C, and plus 8 turns tRef into tRefN 0x2C. The area ids lie one higher in each
  // pair.
  if (invalid) base = static_cast<uint8_t>(base + (is3D ? 2 : 6));
  else if (offsetForm && !is3D) base = static_cast<uint8_t>(base + 8);
  FOut.AddByte(ClassPtg(base, Class));
  if (is3D && !WriteSheetPart(R)) return false;
  if (invalid) {
    // An invalid reference keeps the size of a valid one: 3 bytes a corner in BIFF5, 4 otherwise,
    // so an invalid area takes 8 zero bytes there.
    Zeros((area ? 2 : 1) * (C.Biff5 ? 3 : 4));
    return true;
  }
  // Turns a stored coordinate into the one to write. An offset of -2 owned by row 10 becomes row
  // 8; owned by row 1 it becomes -1, which Corner rejects. The fields ending in Rel are passed as
  // fixed because they hold true for an absolute coordinate.
  auto resolve = [&](int32_t v, bool fixed, int32_t owner) {
    const bool shift = R.FRelative && !fixed && !offsetForm;
    return TCoord{static_cast<int64_t>(v) + (shift ? owner : 0), fixed};
  };
  uint16_t row1 = 0, col1 = 0, row2 = 0, col2 = 0;
  if (!Corner(resolve(R.FFirstRow, R.FFirstRowRel, FRow), resolve(R.FFirstCol, R.FFirstColRel, FCol), true,
              offsetForm, row1, col1))
    return false;
  if (area && !Corner(resolve(R.FLastRow, R.FLastRowRel, FRow), resolve(R.FLastCol, R.FLastColRel, FCol), false,
                      offsetForm, row2, col2))
    return false;
  // Both rows come before both columns, not corner by corner; the reader relies on this order.
  FOut.AddWord(row1);
  if (area) FOut.AddWord(row2);
  if (C.Biff5) {
    FOut.AddByte(static_cast<uint8_t>(col1));
    if (area) FOut.AddByte(static_cast<uint8_t>(col2));
  } else {
    FOut.AddWord(col1);
    if (area) FOut.AddWord(col2);
  }
  return true;
}

// One token holds at most 255 characters: a longer constant is written as
// the concatenation of pieces that fit, which has the same value.
bool TTokenWriter::WriteString(const WideString& Text) {
  constexpr size_t kPiece = 255;
  size_t pos = 0;
  // The loop runs at least once, so an empty text still gives one string token.
  do {
    const WideString piece = Text.substr(pos, kPiece);
    FOut.AddByte(tStr);
    if (C.Biff5) {
      RawByteString bytes = WideToCodePage(piece, C.CodePage);
      bytes.resize(std::min(bytes.size(), kPiece));
      FOut.AddByte(static_cast<uint8_t>(bytes.size()));
      FOut.AddString(bytes);
    } else {
      FOut.AddByte(static_cast<uint8_t>(piece.size()));
      // Marks the characters as 16 bits wide; the reader tests this bit.
      FOut.AddByte(1);
      FOut.AddWideString(piece);
    }
    // The operator follows every piece but the first. A text of 600 characters becomes pieces of
    // 255, 255 and 90, in the order piece, piece, concatenate, piece, concatenate, which needs no
    // parentheses.
    if (pos > 0) FOut.AddByte(0x08);
    pos += kPiece;
  } while (pos < Text.size());
  return true;
}

// Thrown from any depth of the reader when the tokens make no sense; DecodeFormulaTokens catches
// it and returns no tree.
struct TDecodeFailure {};

// Stack machine that rebuilds the tree. It holds references to the context and the blob, which
// must outlive it.
class TTokenReader {
 public:
  TTokenReader(const TXLSTokenContext& Context, const TXLSBlob& Blob, std::vector<uint8_t>* Extras)
      : C(Context), B(Blob), FExtras(Extras) {}

  // The one expression of Size bytes at Pos.
  TXLSSyntaxItemPtr Expression(uint32_t Pos, uint32_t Size, int32_t Nesting);

 private:
  // State of one expression. A nested tMemFunc gets a frame of its own, so its operators cannot
  // take operands from the outer stack or read beyond its own end.
  struct TFrame {
    uint32_t Pos;
    uint32_t End;
    std::vector<TXLSSyntaxItemPtr> Stack;
  };

  void Need(const TFrame& F, uint32_t Count) const {
    // The sum is taken in 64 bits, as a position near the 32-bit limit would otherwise wrap and
    // pass the test.
    if (static_cast<uint64_t>(F.Pos) + Count > F.End) throw TDecodeFailure();
  }
  uint8_t Byte(TFrame& F) {
    Need(F, 1);
    return B.GetByte(F.Pos++);
  }
  uint16_t Word(TFrame& F) {
    Need(F, 2);
    const uint16_t w = B.GetWord(F.Pos);
    F.Pos += 2;
    return w;
  }
  void Skip(TFrame& F, uint32_t Count) {
    Need(F, Count);
    F.Pos += Count;
  }
  TXLSSyntaxItemPtr Pop(TFrame& F) {
    // An operator with too few operands before it ends the decoding here.
    if (F.Stack.empty()) throw TDecodeFailure();
    TXLSSyntaxItemPtr n = std::move(F.Stack.back());
    F.Stack.pop_back();
    return n;
  }
  static TXLSSyntaxItemPtr Node(int32_t Kind) {
    auto n = std::make_unique<TXLSSyntaxItem>();
    n->FItemType = Kind;
    return n;
  }

  void Token(TFrame& F, uint8_t Id, int32_t Nesting);
  bool Operator(TFrame& F, uint8_t Id);
  void String(TFrame& F);
  void Attribute(TFrame& F);
  void Function(TFrame& F, bool Variable);
  void Reference(TFrame& F, uint8_t Base);
  void Name(TFrame& F, bool External);
  int32_t ExternOfIxti(uint16_t Ixti) const;
  int32_t ExternOfBiff5Sheets(TFrame& F);

  const TXLSTokenContext& C;
  const TXLSBlob& B;
  std::vector<uint8_t>* FExtras;
};

TXLSSyntaxItemPtr TTokenReader::Expression(uint32_t Pos, uint32_t Size, int32_t Nesting) {
  if (Nesting > kMaxMemFuncNesting) throw TDecodeFailure();
  TFrame f{Pos, Pos + Size, {}};
  // The second test catches a Pos + Size that wrapped around.
  if (f.End > B.GetDataSize() || f.End < Pos) throw TDecodeFailure();
  while (f.Pos < f.End) Token(f, Byte(f), Nesting);
  // A complete expression leaves exactly one value; none or several means operands and operators
  // do not match.
  if (f.Stack.size() != 1) throw TDecodeFailure();
  return std::move(f.Stack.back());
}

bool TTokenReader::Operator(TFrame& F, uint8_t Id) {
  for (const auto& op : kBinaryOperators) {
    if (op.Ptg != Id) continue;
    // The right operand was pushed last, so it comes off first; swapping these two pops would turn
    // 5-3 into 3-5.
    TXLSSyntaxItemPtr right = Pop(F);
    TXLSSyntaxItemPtr left = Pop(F);
    TXLSSyntaxItemPtr n = Node(op.Kind);
    n->AddChild(std::move(left));
    n->AddChild(std::move(right));
    F.Stack.push_back(std::move(n));
    return true;
  }
  for (const auto& op : kUnaryOperators) {
    if (op.Ptg != Id) continue;
    TXLSSyntaxItemPtr n = Node(op.Kind);
    n->AddChild(Pop(F));
    F.Stack.push_back(std::move(n));
    return true;
  }
  return false;
}

void TTokenReader::Token(TFrame& F, uint8_t Id, int32_t Nesting) {
  // The three classes end at 0x7F, so higher ids do not exist here.
  if (Id >= 0x80) throw TDecodeFailure();
  if (Id < 0x20) {
    if (Operator(F, Id)) return;
    switch (Id) {
      case tMissArg: F.Stack.push_back(Node(stMissingArg)); return;
      case tStr: String(F); return;
      case tAttr: Attribute(F); return;
      case tErr: {
        TXLSSyntaxItemPtr n = Node(stError);
        n->FIntValue = Byte(F);
        n->FValue = ErrorTextOfCode(n->FIntValue);
        // An error code without a text is unknown and is refused.
        if (n->FValue.empty()) throw TDecodeFailure();
        F.Stack.push_back(std::move(n));
        return;
      }
      case tBool: {
        TXLSSyntaxItemPtr n = Node(stBoolean);
        n->FIntValue = Byte(F) ? 1 : 0;
        F.Stack.push_back(std::move(n));
        return;
      }
      case tInt: {
        TXLSSyntaxItemPtr n = Node(stNumber);
        // An unsigned word, 0 to 65535. The tree does not remember the short form: the writer
        // gives back an eight byte number.
        n->FDecValue = Word(F);
        F.Stack.push_back(std::move(n));
        return;
      }
      case tNum: {
        // The frame can end before the blob does, so its bound is tested before the direct read.
        Need(F, 8);
        TXLSSyntaxItemPtr n = Node(stNumber);
        n->FDecValue = B.GetDouble(F.Pos);
        F.Pos += 8;
        if (!std::isfinite(n->FDecValue)) throw TDecodeFailure();
        F.Stack.push_back(std::move(n));
        return;
      }
      default: throw TDecodeFailure();
    }
  }
  // Folds the three classes into one id: 0x44 and 0x64 both become 0x24, and 0x5A becomes 0x3A.
  // The class is not kept; the writer works it out anew.
  const auto base = static_cast<uint8_t>(0x20 | (Id & 0x1F));
  switch (base) {
    case tArray:
      Skip(F, 7);
      F.Stack.push_back(Node(stArray));
      // The order of these entries is the order in which Parse looks for the trailing data.
      if (FExtras) FExtras->push_back(xlsExtraArray);
      return;
    case tFunc: Function(F, false); return;
    case tFuncVar: Function(F, true); return;
    case tName: Name(F, false); return;
    case tNameX: Name(F, true); return;
    case tMemArea:
    case tMemErr:
    case tMemNoMem:
      // The tokens of the sub-expression follow in line; only the header is
      // skipped.
      Skip(F, 6);
      if (base == tMemArea && FExtras) FExtras->push_back(xlsExtraMemArea);
      return;
    case tMemFunc: {
      const uint16_t cce = Word(F);
      // Checked before the recursion so that the inner expression lies within this frame.
      Need(F, cce);
      TXLSSyntaxItemPtr n = Node(stMemArea);
      if (cce > 0) n->AddChild(Expression(F.Pos, cce, Nesting + 1));
      // The nested call moved a position of its own, so this frame steps over the same bytes
      // itself.
      F.Pos += cce;
      F.Stack.push_back(std::move(n));
      return;
    }
    case tRef:
    case tArea:
    case tRefErr:
    case tAreaErr:
    case tRefN:
    case tAreaN:
    case tRef3d:
    case tArea3d:
    case tRefErr3d:
    case tAreaErr3d: Reference(F, base); return;
    default: throw TDecodeFailure();
  }
}

void TTokenReader::String(TFrame& F) {
  const uint8_t count = Byte(F);
  WideString text;
  if (C.Biff5) {
    Need(F, count);
    text = CodePageToWide(B.GetStringWithZero(F.Pos, count), C.CodePage);
    F.Pos += count;
  } else {
    const uint8_t options = Byte(F);
    // The count is in characters: 5 wide ones take 10 bytes, 5 narrow ones take 5 and are read in
    // code page 1252.
    const uint32_t bytes = (options & 1) ? 2u * count : count;
    Need(F, bytes);
    text = (options & 1) ? B.GetWideStringWithZero(F.Pos, bytes)
                         : MultiByteToWideString(B.GetStringWithZero(F.Pos, count), 1252);
    F.Pos += bytes;
  }
  TXLSSyntaxItemPtr n = Node(stString);
  n->FValue = std::move(text);
  F.Stack.push_back(std::move(n));
}

void TTokenReader::Attribute(TFrame& F) {
  const uint8_t options = Byte(F);
  if (options & kAttrChoose) {
    const uint16_t count = Word(F);
    // The jump table has one word more than the count: 3 choices take 8 bytes. The jumps serve
    // evaluation and add nothing to the tree.
    Skip(F, (static_cast<uint32_t>(count) + 1) * 2);
    return;
  }
  Skip(F, 2);
  if (!(options & kAttrSum)) return;
  // The short form of a sum over one argument becomes an ordinary SUM call, so the rest of the
  // program, the writer included, needs no special case.
  TXLSSyntaxItemPtr sum = Node(stFunction);
  sum->FIntValue = 4;
  sum->FValue = u"SUM";
  sum->AddChild(Pop(F));
  F.Stack.push_back(std::move(sum));
}

void TTokenReader::Function(TFrame& F, bool Variable) {
  int32_t args = 0;
  // The top bit of the count byte, like that of the function number below, is a flag and not part
  // of the number.
  if (Variable) args = Byte(F) & 0x7F;
  const int32_t ptg = Word(F) & 0x7FFF;
  if (!Variable) {
    args = C.Funcs.GetArgsCnt(ptg);
    if (args < 0) throw TDecodeFailure();
  }
  // Must come before the subtraction below, which would wrap if the stack held fewer values than
  // the call takes.
  if (static_cast<size_t>(args) > F.Stack.size()) throw TDecodeFailure();
  TXLSSyntaxItemPtr call = Node(stFunction);
  call->FIntValue = ptg;
  call->FValue = C.Funcs.GetName(ptg);
  // The arguments are the topmost values, already in order: with 3 values on the stack and 2
  // arguments, the call takes indexes 1 and 2 and leaves index 0.
  const size_t first = F.Stack.size() - static_cast<size_t>(args);
  for (size_t i = first; i < F.Stack.size(); ++i) call->AddChild(std::move(F.Stack[i]));
  F.Stack.resize(first);
  F.Stack.push_back(std::move(call));
}

// Converts a file index to the model's id, which is 1 higher, and refuses an unknown id or one of
// the own book whose sheets do not resolve. It also throws without an extern table, so callers may
// use C.Extern afterwards.
int32_t TTokenReader::ExternOfIxti(uint16_t Ixti) const {
  const int32_t id = Ixti + 1;
  if (!C.Extern || C.Extern->GetSupBookIndex(id) < 0) throw TDecodeFailure();
  int32_t sup = 0, first = 0, last = 0;
  if (C.Extern->IsTheSameWorkbook(id) && C.Extern->GetSheetIndexes(id, sup, first, last) != 1)
    throw TDecodeFailure();
  return id;
}

// Reads the 14 bytes that WriteSheetPart writes for BIFF5. File sheets count from 0, so both get 1
// added before the lookup, and a pair of sheets without an id fails.
int32_t TTokenReader::ExternOfBiff5Sheets(TFrame& F) {
  const auto index = static_cast<int16_t>(Word(F));
  Skip(F, 8);
  const uint16_t first = Word(F);
  const uint16_t last = Word(F);
  if (index > 0 || first > 65534 || last > 65534 || !C.Extern) throw TDecodeFailure();
  const int32_t id = C.Extern->GetExternIDByIndexes(first + 1, last + 1);
  if (id < 1) throw TDecodeFailure();
  return id;
}

void TTokenReader::Name(TFrame& F, bool External) {
  TXLSSyntaxItemPtr n = Node(stName);
  n->FRangeValue = std::make_unique<TXLSRangeItem>();
  if (!External) {
    n->FIntValue = Word(F);
    Skip(F, C.Biff5 ? 12 : 2);
  } else if (C.Biff5) {
    const auto index = static_cast<int16_t>(Word(F));
    Skip(F, 8);
    n->FIntValue = Word(F);
    Skip(F, 12);
    if (index == 0 || !C.Extern) throw TDecodeFailure();
    if (index < 0) {
      // A name with no external id of its own gets 0, which WriteName treats as a plain name of
      // the own book.
      n->FRangeValue->FExternID = std::max(C.Extern->GetExternIDByNameID(n->FIntValue), 0);
    } else {
      // A positive index names an entry of another book: only add-in functions are known.
      int32_t position = 0;
      const int32_t addin = C.Extern->TranslateExcel5AddinName(index, n->FIntValue, position);
      if (addin < 1) throw TDecodeFailure();
      n->FRangeValue->FExternID = addin;
      n->FIntValue = position;
      n->FValue = C.Extern->GetExtraFuncName(addin, position);
    }
  } else {
    n->FRangeValue->FExternID = ExternOfIxti(Word(F));
    n->FIntValue = Word(F);
    Skip(F, 2);
    // Names of another book get their text now; those of the own book carry just their number.
    if (!C.Extern->IsTheSameWorkbook(n->FRangeValue->FExternID))
      n->FValue = C.Extern->GetExtraFuncName(n->FRangeValue->FExternID, n->FIntValue);
  }
  F.Stack.push_back(std::move(n));
}

void TTokenReader::Reference(TFrame& F, uint8_t Base) {
  // The 3D ids are the highest ones that reach this method.
  const bool is3D = Base >= tRef3d;
  const bool area = Base == tArea || Base == tAreaErr || Base == tAreaN || Base == tArea3d || Base == tAreaErr3d;
  const bool invalid = Base == tRefErr || Base == tAreaErr || Base == tRefErr3d || Base == tAreaErr3d;
  const bool offset = Base == tRefN || Base == tAreaN;
  auto r = std::make_unique<TXLSRangeItem>();
  r->FRangeType = (is3D ? (area ? rk3DArea : rk3DCell) : (area ? rkArea : rkCell)) + (invalid ? rkInvalid : 0);
  if (is3D) r->FExternID = C.Biff5 ? ExternOfBiff5Sheets(F) : ExternOfIxti(Word(F));
  const int corners = area ? 2 : 1;
  uint16_t rowWords[2] = {0, 0};
  uint16_t cols[2] = {0, 0};
  for (int i = 0; i < corners; ++i) rowWords[i] = Word(F);
  for (int i = 0; i < corners; ++i) cols[i] = C.Biff5 ? Byte(F) : Word(F);
  // The coordinate bytes were read to move past them; their values mean nothing and are dropped.
  if (invalid) {
    r->FFirstRowRel = r->FLastRowRel = r->FFirstColRel = r->FLastColRel = true;
  } else {
    int32_t rows[2], colValues[2];
    bool rowFixed[2], colFixed[2];
    for (int i = 0; i < corners; ++i) {
      const uint16_t flags = C.Biff5 ? rowWords[i] : cols[i];
      rowFixed[i] = !(flags & 0x8000);
      colFixed[i] = !(flags & 0x4000);
      int32_t row = C.Biff5 ? (rowWords[i] & 0x3FFF) : rowWords[i];
      int32_t col = cols[i] & 0xFF;
      // Extends the sign of a relative part. In BIFF5 the 14-bit 0x3FFF becomes 0x1FFF after the
      // exclusive or, and minus 0x2000 gives -1. Absolute parts stay unsigned.
      if (offset && !rowFixed[i]) row = C.Biff5 ? ((row ^ 0x2000) - 0x2000) : static_cast<int16_t>(row);
      if (offset && !colFixed[i]) col = static_cast<int8_t>(col);
      rows[i] = row;
      colValues[i] = col;
    }
    // For a single cell this is 0, so the last row and column repeat the first.
    const int last = corners - 1;
    r->FFirstRow = rows[0];
    r->FFirstRowRel = rowFixed[0];
    r->FFirstCol = colValues[0];
    r->FFirstColRel = colFixed[0];
    r->FLastRow = rows[last];
    r->FLastRowRel = rowFixed[last];
    r->FLastCol = colValues[last];
    r->FLastColRel = colFixed[last];
    r->FRelative = offset;
    // An area spanning every row (column) of the file's grid spans every
    // row (column) of the model's.
    if (area && !offset) {
      // Both ends must match: rows 0 to 65535 grow to the model's last row, rows 1 to 65535 stay.
      // Corner cuts the end back when the area is written.
      if (r->FFirstRow == 0 && r->FLastRow == (C.Biff5 ? 16383 : 65535)) r->FLastRow = XLSMaxRow;
      if (r->FFirstCol == 0 && r->FLastCol == 255) r->FLastCol = XLSMaxCol;
    }
  }
  TXLSSyntaxItemPtr n = Node(stReference);
  n->FRangeValue = std::move(r);
  F.Stack.push_back(std::move(n));
}

}  // namespace

// Discards earlier elements: each one starts again as a default item.
void TXLSFormulatArray::SetSize(int32_t Rows, int32_t Cols) {
  FRowsCount = Rows;
  FColsCount = Cols;
  FItems.assign(static_cast<size_t>(Rows) * static_cast<size_t>(Cols), TXLSFormulatArrayItem());
}

// Gives null for an index out of range. The pointer leads into FArrays, so the next Parse makes it
// invalid.
const TXLSFormulatArray* TXLSFormulatArrays::Get(int32_t Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  return &FArrays[static_cast<size_t>(Index)];
}

namespace {

// Reads one element, a type byte and its value, and moves Pos behind it. Pos is shared by all
// elements, so a wrong step here would shift everything that follows.
TXLSFormulatArrayItem ReadArrayItem(const TXLSBlob& Blob, uint32_t& Pos, bool Biff5, int32_t CodePage) {
  TXLSFormulatArrayItem item;
  const uint8_t type = Blob.GetByte(Pos++);
  switch (type) {
    // An empty element still occupies eight bytes after its type.
    case xlsArrayEmpty: Blob.GetDouble(Pos); Pos += 8; break;
    case xlsArrayNumber: {
      const double d = Blob.GetDouble(Pos);
      Pos += 8;
      // A number that is not finite is kept as an error element with code 36 instead of failing
      // the array.
      item.FValueType = std::isfinite(d) ? xlsArrayNumber : xlsArrayError;
      item.FValue = std::isfinite(d) ? Variant(d) : Variant(int32_t{36});
      break;
    }
    case xlsArrayString:
      item.FValueType = xlsArrayString;
      if (Biff5) {
        const uint8_t count = Blob.GetByte(Pos++);
        item.FValue = Variant(CodePageToWide(Blob.GetString(Pos, count), CodePage));
        Pos += count;
      } else {
        item.FValue = Variant(Blob.GetBiffString(Pos, false, true));
      }
      break;
    case xlsArrayBoolean:
    case xlsArrayError:
      item.FValueType = type;
      // The value is the first of eight bytes; the other seven are passed over.
      item.FValue = type == xlsArrayBoolean ? Variant(Blob.GetByte(Pos) != 0) : Variant(int32_t{Blob.GetByte(Pos)});
      Blob.GetDouble(Pos);
      Pos += 8;
      break;
    default: break;  // an unknown type consumes only itself
  }
  return item;
}

}  // namespace

// Reads the trailing data, which carries no type marks of its own: Kinds, as collected by the
// decoder, says what comes next. Returns 1, or -1 when the data does not fit.
int32_t TXLSFormulatArrays::Parse(const TXLSBlob& Blob, uint32_t Offset, const std::vector<uint8_t>& Kinds,
                                  bool Biff5, int32_t CodePage) {
  FArrays.clear();
  try {
    uint32_t pos = Offset;
    for (uint8_t kind : Kinds) {
      if (kind == xlsExtraMemArea) {
        const uint16_t count = Blob.GetWord(pos);
        // Memory areas are skipped, not kept: a count of 3 takes 2 + 3 * 8 = 26 bytes, or 20 in
        // BIFF5.
        pos += 2 + static_cast<uint32_t>(count) * (Biff5 ? 6 : 8);
        continue;
      }
      int32_t cols = Blob.GetByte(pos);
      int32_t rows = Blob.GetWord(pos + 1);
      pos += 3;
      // BIFF5 stores the counts themselves, with 0 columns standing for 256; the other layout
      // stores each count less one. The stored pair 2 and 4 means 2 columns by 4 rows in BIFF5 and
      // 3 by 5 otherwise.
      if (Biff5) {
        if (cols == 0) cols = 256;
      } else {
        ++cols;
        ++rows;
      }
      // Every value takes at least one byte: a count beyond the data is false.
      if (rows < 1 || static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols) > Blob.GetDataSize() - pos) return -1;
      TXLSFormulatArray array;
      array.SetSize(rows, cols);
      for (auto& item : array.FItems) item = ReadArrayItem(Blob, pos, Biff5, CodePage);
      FArrays.push_back(std::move(array));
    }
  } catch (const Exception&) {
    FArrays.clear();
    return -1;
  }
  return 1;
}

// Counterpart of Parse for the arrays alone; memory areas are not written. On -1 the blob may
// already hold part of the data.
int32_t TXLSFormulatArrays::GetData(TXLSBlob& Blob, bool Biff5, int32_t CodePage) const {
  for (const auto& array : FArrays) {
    // Reverses the mapping in Parse, so 256 columns become 0 in BIFF5 and 255 otherwise.
    const int32_t cols = Biff5 ? (array.FColsCount == 256 ? 0 : array.FColsCount) : array.FColsCount - 1;
    const int32_t rows = Biff5 ? array.FRowsCount : array.FRowsCount - 1;
    if (cols < 0 || cols > 255 || rows < 0 || rows > 0xFFFF) return -1;
    Blob.AddByte(static_cast<uint8_t>(cols));
    Blob.AddWord(static_cast<uint16_t>(rows));
    for (const auto& item : array.FItems) {
      Blob.AddByte(static_cast<uint8_t>(item.FValueType));
      switch (item.FValueType) {
        case xlsArrayNumber: Blob.AddDouble(item.FValue.AsDouble()); break;
        case xlsArrayString: {
          const WideString text = VarToStr(item.FValue);
          if (Biff5) {
            const RawByteString bytes = WideToCodePage(text, CodePage);
            // The length has one byte in BIFF5. The test is on the converted bytes, which can
            // outnumber the characters.
            if (bytes.size() > 255) return -1;
            Blob.AddByte(static_cast<uint8_t>(bytes.size()));
            Blob.AddString(bytes);
          } else {
            if (text.size() > 0xFFFF) return -1;
            Blob.AddWord(static_cast<uint16_t>(text.size()));
            Blob.AddByte(1);
            Blob.AddWideString(text);
          }
          break;
        }
        case xlsArrayBoolean:
        case xlsArrayError:
          Blob.AddByte(static_cast<uint8_t>(item.FValueType == xlsArrayBoolean ? (item.FValue.AsBoolean() ? 1 : 0)
                                                                                 : item.FValue.AsInteger()));
          // Fills the value up to the eight bytes that ReadArrayItem steps over.
          for (int i = 0; i < 7; ++i) Blob.AddByte(0);
          break;
        default:
          for (int i = 0; i < 8; ++i) Blob.AddByte(0);
          break;
      }
    }
  }
  return 1;
}

// Appends a length word and the tokens to Out. The tokens are built in the writer's own buffer
// first, so on -1 Out is unchanged. Array constants need a separate GetData call.
int32_t EncodeFormulaTokens(const TXLSTokenContext& Context, const TXLSSyntaxItem& Tree, int32_t Class, int32_t Row,
                            int32_t Col, TXLSBlob& Out) {
  TTokenWriter writer(Context, Row, Col);
  if (!writer.WriteRoot(Tree, Class) || writer.FOut.GetDataSize() > 0xFFFF) return -1;
  Out.AddWord(static_cast<uint16_t>(writer.FOut.GetDataSize()));
  Out.Add(&writer.FOut);
  return 1;
}

// Reads Size bytes of tokens at Offset. Offset and Extras change only on success, when Offset
// points just behind the tokens; otherwise the result is null.
TXLSSyntaxItemPtr DecodeFormulaTokens(const TXLSTokenContext& Context, const TXLSBlob& Blob, uint32_t& Offset,
                                      uint32_t Size, std::vector<uint8_t>* Extras) {
  std::vector<uint8_t> extras;
  try {
    TTokenReader reader(Context, Blob, &extras);
    TXLSSyntaxItemPtr root = reader.Expression(Offset, Size, 0);
    // Code that walks the tree recursively depends on a bounded depth, which a long run of unary
    // operators could exceed without any tMemFunc nesting.
    if (root->Depth() > xlsMaxTreeDepth) return nullptr;
    Offset += Size;
    if (Extras) *Extras = std::move(extras);
    return root;
  } catch (const TDecodeFailure&) {
    return nullptr;
  } catch (const Exception&) {
    return nullptr;
  }
}

}  // namespace rz
