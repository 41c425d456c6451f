// The syntax tree of a formula: nodes (TXLSSyntaxItem) and the references
// they carry (TXLSRangeItem), with the copies that move references when a
// formula is copied to another cell or cells are inserted or deleted.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/xlsaddress.h"
#include "platform/sysutils.h"

namespace rz {

// Reference kinds (TXLSRangeItem::FRangeType); adding rkInvalid marks a
// reference whose cells were deleted or that lies outside the sheet.
constexpr int32_t rkCell = 1;
constexpr int32_t rk3DCell = 2;
constexpr int32_t rkArea = 3;
constexpr int32_t rk3DArea = 4;
constexpr int32_t rkInvalid = 8;

// Node kinds (TXLSSyntaxItem::FItemType); the operator codes are the
// evaluator's dispatch keys.
constexpr int32_t stReference = 1;
constexpr int32_t stNumber = 2;
constexpr int32_t stString = 3;
constexpr int32_t stParentheses = 5;
constexpr int32_t stBoolean = 6;
constexpr int32_t stArray = 7;
constexpr int32_t stError = 8;       // error constant, FIntValue = error code
constexpr int32_t stMissingArg = 9;  // an empty argument of a call
constexpr int32_t stNegation = 1000;
constexpr int32_t stUnaryPlus = 1001;
constexpr int32_t stMultiply = 1002;
constexpr int32_t stDivide = 1003;
constexpr int32_t stAdd = 1004;
constexpr int32_t stSubtract = 1005;
constexpr int32_t stConcat = 1006;
constexpr int32_t stEqual = 1007;
constexpr int32_t stNotEqual = 1008;
constexpr int32_t stGreater = 1009;
constexpr int32_t stLess = 1010;
constexpr int32_t stGreaterEqual = 1011;
constexpr int32_t stLessEqual = 1012;
constexpr int32_t stPower = 1013;
constexpr int32_t stPercent = 1014;
constexpr int32_t stUnion = 1015;
constexpr int32_t stIntersect = 1016;  // the intersection operator (a space)
constexpr int32_t stRangeOp = 1017;    // the range operator ":" between operands
constexpr int32_t stFunction = 2000;
constexpr int32_t stMemArea = 2001;
constexpr int32_t stName = 2002;

// Function number of a call of an add-in function.
constexpr int32_t xlsAddinFuncPtg = 255;

// One reference operand. The ...Rel flags are set when the coordinate is
// absolute; with FRelative set, the coordinates whose flag is clear are
// signed offsets from the cell that owns the formula.
class TXLSRangeItem {
 public:
  int32_t FFirstRow = 0;
  bool FFirstRowRel = false;
  int32_t FLastRow = 0;
  bool FLastRowRel = false;
  int32_t FFirstCol = 0;
  bool FFirstColRel = false;
  int32_t FLastCol = 0;
  bool FLastColRel = false;
  int32_t FRangeType = rkCell;
  int32_t FExternID = 0;
  bool FRelative = false;

  bool IsArea() const { return (FRangeType & 7) == rkArea || (FRangeType & 7) == rk3DArea; }
  bool Is3D() const { return (FRangeType & 7) == rk3DCell || (FRangeType & 7) == rk3DArea; }
  bool IsInvalid() const { return FRangeType > rkInvalid; }

  // Copy moved by offsets, as when the formula is copied to another cell:
  // relative coordinates move, absolute ones stay; no bounds are tested.
  std::unique_ptr<TXLSRangeItem> CopyObject(int32_t RowOffset, int32_t ColOffset) const;
  // Copy whose offsets are turned into positions for the cell Row, Col (a
  // shared formula installed in one of its cells). Positions wrap around a
  // grid of GridRows x GridCols as the file's offsets do.
  std::unique_ptr<TXLSRangeItem> ResolvedAt(int32_t Row, int32_t Col, int32_t GridRows, int32_t GridCols) const;
  // Copy shifted for RowDelta (ColDelta) rows (columns) inserted (> 0) or
  // deleted (< 0) before the block Row1..Row2 x Col1..Col2.
  std::unique_ptr<TXLSRangeItem> CopyObject(int32_t Row1, int32_t Col1, int32_t Row2, int32_t Col2,
                                            int32_t RowDelta, int32_t ColDelta) const;
};

// One node of a syntax tree; owns its children and its range item.
class TXLSSyntaxItem {
 public:
  int32_t FItemType = 0;
  WideString FValue;
  double FDecValue = 0;
  int32_t FIntValue = 0;
  std::unique_ptr<TXLSRangeItem> FRangeValue;
  TXLSSyntaxItem* FParent = nullptr;

  TXLSSyntaxItem() = default;
  TXLSSyntaxItem(const TXLSSyntaxItem&) = delete;
  TXLSSyntaxItem& operator=(const TXLSSyntaxItem&) = delete;
  // Frees the subtree without recursion, so that a degenerate deep tree
  // cannot exhaust the stack.
  ~TXLSSyntaxItem();

  int32_t ChildCount() const { return static_cast<int32_t>(FChild.size()); }
  // Child at a 1-based index; nullptr outside 1..ChildCount().
  TXLSSyntaxItem* GetChild(int32_t Index) const;
  void AddChild(std::unique_ptr<TXLSSyntaxItem> Child);
  // Inserts as child 1.
  void PushChild(std::unique_ptr<TXLSSyntaxItem> Child);
  // Removes and returns child 1-based Index (nullptr outside the range).
  std::unique_ptr<TXLSSyntaxItem> TakeChild(int32_t Index);

  // Deep copy with references moved by offsets (formula copied to a cell).
  std::unique_ptr<TXLSSyntaxItem> CopyObject(int32_t RowOffset, int32_t ColOffset) const;
  // Deep copy with references shifted for inserted or deleted cells.
  std::unique_ptr<TXLSSyntaxItem> CopyObject(int32_t Row1, int32_t Col1, int32_t Row2, int32_t Col2,
                                             int32_t RowDelta, int32_t ColDelta) const;
  // Deep copy with references held as offsets resolved for the cell Row, Col.
  std::unique_ptr<TXLSSyntaxItem> CopyResolved(int32_t Row, int32_t Col, int32_t GridRows, int32_t GridCols) const;
  // Plain deep copy.
  std::unique_ptr<TXLSSyntaxItem> CopyObject() const { return CopyObject(0, 0); }

  // Depth of the subtree (1 for a leaf).
  int32_t Depth() const;
  // Number of nodes of a kind in the subtree.
  int32_t CountOfKind(int32_t Kind) const;

 private:
  std::vector<std::unique_ptr<TXLSSyntaxItem>> FChild;

  template <class MoveRange>
  std::unique_ptr<TXLSSyntaxItem> CopyWith(const MoveRange& Move) const;
};

using TXLSSyntaxItemPtr = std::unique_ptr<TXLSSyntaxItem>;

}  // namespace rz
