/*
 * Builds, copies and measures formula trees and moves the cell references inside them. The public
 * deep copies share one recursive copier, CopyWith, and differ in the range function they pass to
 * it: an offset for a formula placed elsewhere, a shift for inserted or deleted cells, or the
 * resolution of stored offsets at an owning cell. The source tree stays unchanged, and a copy owns
 * new nodes and range items. The methods that add or take children keep FParent in step with
 * ownership. Deletion and counting use an explicit stack, whereas copying recurses as deep as the
 * tree.
 */
#include "formula/formulatree.h"

#include <algorithm>
#include <utility>

namespace rz {

namespace {

// A reference such as A:C already spans the full height of the sheet, so a row shift must skip it
// or it would stop covering whole columns.
bool IsWholeColumns(const TXLSRangeItem& R) { return R.FFirstRow == 0 && R.FLastRow == XLSMaxRow; }
bool IsWholeRows(const TXLSRangeItem& R) { return R.FFirstCol == 0 && R.FLastCol == XLSMaxCol; }

// Moves a coordinate by Delta; a deletion never carries it above Start.
int32_t Shifted(int32_t Value, int32_t Delta, int32_t Start) {
  const int64_t moved = static_cast<int64_t>(Value) + Delta;
  // With Start 4 and Delta -5, row 12 moves to 7, while row 7 would land on 2 and is held at 4.
  if (Delta < 0 && moved < Start) return Start;
  return static_cast<int32_t>(std::clamp<int64_t>(moved, INT32_MIN, INT32_MAX));
}

// An absolute coordinate stays by definition, and a relative item already holds offsets, which
// remain right wherever the formula goes.
int32_t Offset(int32_t Value, bool Fixed, bool Relative, int32_t By) {
  if (Fixed || Relative) return Value;
  return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(Value) + By, INT32_MIN, INT32_MAX));
}

}  // namespace

std::unique_ptr<TXLSRangeItem> TXLSRangeItem::CopyObject(int32_t RowOffset, int32_t ColOffset) const {
  auto r = std::make_unique<TXLSRangeItem>(*this);
  r->FFirstRow = Offset(FFirstRow, FFirstRowRel, FRelative, RowOffset);
  r->FFirstCol = Offset(FFirstCol, FFirstColRel, FRelative, ColOffset);
  if (IsArea()) {
    r->FLastRow = Offset(FLastRow, FLastRowRel, FRelative, RowOffset);
    r->FLastCol = Offset(FLastCol, FLastColRel, FRelative, ColOffset);
  } else {
    r->FLastRow = r->FFirstRow;
    r->FLastCol = r->FFirstCol;
  }
  // Moving a half-absolute area can cross its corners: rows 5 (absolute) to 7 moved by -4 become 5
  // and 3, and are swapped to 3 and 5 with their flags, so 5 stays absolute. Stored offsets have
  // no order until they are resolved, hence the test.
  if (!FRelative) {
    if (r->FFirstRow > r->FLastRow) {
      std::swap(r->FFirstRow, r->FLastRow);
      std::swap(r->FFirstRowRel, r->FLastRowRel);
    }
    if (r->FFirstCol > r->FLastCol) {
      std::swap(r->FFirstCol, r->FLastCol);
      std::swap(r->FFirstColRel, r->FLastColRel);
    }
  }
  return r;
}

std::unique_ptr<TXLSRangeItem> TXLSRangeItem::ResolvedAt(int32_t Row, int32_t Col, int32_t GridRows,
                                                         int32_t GridCols) const {
  auto r = std::make_unique<TXLSRangeItem>(*this);
  if (!FRelative || IsInvalid()) return r;
  auto place = [](int32_t v, bool fixed, int32_t owner, int32_t grid) {
    if (fixed) return v;
    const int64_t sum = static_cast<int64_t>(owner) + v;
    // The remainder of a negative sum is negative in C++, so the grid is added once more: owner
    // row 2 with offset -5 on 65536 rows gives 65533.
    return static_cast<int32_t>(((sum % grid) + grid) % grid);
  };
  r->FRelative = false;
  r->FFirstRow = place(FFirstRow, FFirstRowRel, Row, GridRows);
  r->FLastRow = place(FLastRow, FLastRowRel, Row, GridRows);
  r->FFirstCol = place(FFirstCol, FFirstColRel, Col, GridCols);
  r->FLastCol = place(FLastCol, FLastColRel, Col, GridCols);
  if (!IsArea()) {
    r->FLastRow = r->FFirstRow;
    r->FLastCol = r->FFirstCol;
  }
  return r;
}

std::unique_ptr<TXLSRangeItem> TXLSRangeItem::CopyObject(int32_t Row1, int32_t Col1, int32_t Row2, int32_t Col2,
                                                         int32_t RowDelta, int32_t ColDelta) const {
  auto r = std::make_unique<TXLSRangeItem>(*this);
  if (FRelative || IsInvalid()) return r;
  const bool rowsMove = RowDelta != 0 && !IsWholeColumns(*this);
  const bool colsMove = ColDelta != 0 && !IsWholeRows(*this);
  // A corner moves only when the block spans the full width of the reference; a partial overlap
  // leaves the rows as they are.
  if (rowsMove && Row1 <= FFirstRow && Col1 <= FFirstCol && Col2 >= FLastCol)
    r->FFirstRow = Shifted(FFirstRow, RowDelta, Row1);
  if (colsMove && Col1 <= FFirstCol && Row1 <= FFirstRow && Row2 >= FLastRow)
    r->FFirstCol = Shifted(FFirstCol, ColDelta, Col1);
  if (IsArea()) {
    // The last row is tested apart from the first: inserting 2 rows at row 5 turns rows 3 to 8
    // into 3 to 10. The cap lets an area lose its tail at the sheet's edge, where a single cell
    // becomes invalid.
    if (rowsMove && Row1 <= FLastRow && Col1 <= FFirstCol && Col2 >= FLastCol)
      r->FLastRow = std::min(Shifted(FLastRow, RowDelta, Row1), XLSMaxRow);
    if (colsMove && Col1 <= FLastCol && Row1 <= FFirstRow && Row2 >= FLastRow)
      r->FLastCol = std::min(Shifted(FLastCol, ColDelta, Col1), XLSMaxCol);
    if (r->FFirstRow == r->FLastRow && r->FFirstCol == r->FLastCol) {
      r->FRangeType = FRangeType == rkArea ? rkCell : rk3DCell;
      r->FLastRowRel = r->FFirstRowRel;
      r->FLastColRel = r->FFirstColRel;
    }
  } else {
    r->FLastRow = r->FFirstRow;
    r->FLastCol = r->FFirstCol;
  }
  const bool outside = r->FFirstRow < 0 || r->FLastRow > XLSMaxRow || r->FFirstCol < 0 || r->FLastCol > XLSMaxCol ||
                       r->FLastRow < 0 || r->FFirstRow > XLSMaxRow || r->FLastCol < 0 || r->FFirstCol > XLSMaxCol;
  // The kind stays readable in the low three bits, so IsArea and Is3D still answer. Invalid items
  // returned early above, so the mark is added once.
  if (r->FFirstRow > r->FLastRow || r->FLastCol < r->FFirstCol || outside) r->FRangeType += rkInvalid;
  return r;
}

TXLSSyntaxItem::~TXLSSyntaxItem() {
  std::vector<std::unique_ptr<TXLSSyntaxItem>> pending = std::move(FChild);
  while (!pending.empty()) {
    std::unique_ptr<TXLSSyntaxItem> node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->FChild) pending.push_back(std::move(child));
    // Emptied before it dies, the node leaves its own destructor nothing to walk, which keeps the
    // calls from nesting.
    node->FChild.clear();
  }
}

TXLSSyntaxItem* TXLSSyntaxItem::GetChild(int32_t Index) const {
  if (Index < 1 || Index > ChildCount()) return nullptr;
  return FChild[static_cast<size_t>(Index - 1)].get();
}

void TXLSSyntaxItem::AddChild(std::unique_ptr<TXLSSyntaxItem> Child) {
  // Child must not be null, and the parent is set before the move empties the pointer.
  Child->FParent = this;
  FChild.push_back(std::move(Child));
}

void TXLSSyntaxItem::PushChild(std::unique_ptr<TXLSSyntaxItem> Child) {
  Child->FParent = this;
  FChild.insert(FChild.begin(), std::move(Child));
}

std::unique_ptr<TXLSSyntaxItem> TXLSSyntaxItem::TakeChild(int32_t Index) {
  if (Index < 1 || Index > ChildCount()) return nullptr;
  auto it = FChild.begin() + (Index - 1);
  std::unique_ptr<TXLSSyntaxItem> child = std::move(*it);
  FChild.erase(it);
  // The evaluator takes a node without a parent for the root, and the old pointer could outlive
  // its node.
  child->FParent = nullptr;
  return child;
}

template <class MoveRange>
std::unique_ptr<TXLSSyntaxItem> TXLSSyntaxItem::CopyWith(const MoveRange& Move) const {
  auto copy = std::make_unique<TXLSSyntaxItem>();
  copy->FItemType = FItemType;
  copy->FValue = FValue;
  copy->FDecValue = FDecValue;
  copy->FIntValue = FIntValue;
  if (FRangeValue) copy->FRangeValue = Move(*FRangeValue);
  copy->FChild.reserve(FChild.size());
  for (const auto& child : FChild) copy->AddChild(child->CopyWith(Move));
  return copy;
}

std::unique_ptr<TXLSSyntaxItem> TXLSSyntaxItem::CopyObject(int32_t RowOffset, int32_t ColOffset) const {
  return CopyWith([&](const TXLSRangeItem& r) { return r.CopyObject(RowOffset, ColOffset); });
}

std::unique_ptr<TXLSSyntaxItem> TXLSSyntaxItem::CopyObject(int32_t Row1, int32_t Col1, int32_t Row2, int32_t Col2,
                                                           int32_t RowDelta, int32_t ColDelta) const {
  return CopyWith([&](const TXLSRangeItem& r) { return r.CopyObject(Row1, Col1, Row2, Col2, RowDelta, ColDelta); });
}

std::unique_ptr<TXLSSyntaxItem> TXLSSyntaxItem::CopyResolved(int32_t Row, int32_t Col, int32_t GridRows,
                                                             int32_t GridCols) const {
  return CopyWith([&](const TXLSRangeItem& r) { return r.ResolvedAt(Row, Col, GridRows, GridCols); });
}

int32_t TXLSSyntaxItem::Depth() const {
  int32_t deepest = 0;
  std::vector<std::pair<const TXLSSyntaxItem*, int32_t>> pending{{this, 1}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    for (const auto& child : node->FChild) pending.emplace_back(child.get(), depth + 1);
  }
  return deepest;
}

int32_t TXLSSyntaxItem::CountOfKind(int32_t Kind) const {
  int32_t count = 0;
  std::vector<const TXLSSyntaxItem*> pending{this};
  while (!pending.empty()) {
    const TXLSSyntaxItem* node = pending.back();
    pending.pop_back();
    if (node->FItemType == Kind) ++count;
    for (const auto& child : node->FChild) pending.push_back(child.get());
  }
  return count;
}

}  // namespace rz
