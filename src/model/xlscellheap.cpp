/*
 * Holds the cells of a sheet sparsely. Each tree node is a block for 64 neighbouring columns of
 * one row; its key has the row above the low 8 bits and the column divided by 64 in them. A block
 * maps its occupied slots to cell numbers, and the cells themselves lie in chunks that stay in
 * place, so a cell keeps its address while others come and go. Store and Unstore are the pair that
 * puts a cell into a block and takes it out, and they keep the cell count, column bounds, row
 * bounds and row info in step.
 */
#include "model/xlscellheap.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <type_traits>

#include "model/xlsaddress.h"
#include "model/xlsrowcolinfo.h"
#include "model/xlssst.h"
#include "formula/xlscalc.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#else
// Without the sanitizer the arguments are still evaluated, then discarded.
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace rz {

static_assert(sizeof(TXLSCellRef) <= 32, "a numeric cell must stay within 32 bytes");

// ---- TXLSPiecePool ----

size_t TXLSPiecePool::SizeClass(size_t Bytes) noexcept {
  // Rounds up to a power of two, at least 16, and numbers the classes from 0: 16 bytes give class
  // 0, while 40 bytes round to 64 and give class 2. A piece of a class has 16 << cls bytes.
  return static_cast<size_t>(std::countr_zero(std::bit_ceil(std::max<size_t>(Bytes, 16)))) - 4;
}

// Pieces given back are poisoned for the address sanitizer, so that a
// block or number array used after it went is caught as with the allocator.
TXLSPiecePool::~TXLSPiecePool() {
  for (const auto& chunk : FChunks) ASAN_UNPOISON_MEMORY_REGION(chunk.get(), kChunkBytes);
}

// Prefers a piece given back earlier in the same class and otherwise cuts one from the newest
// chunk. The contents are not initialised.
void* TXLSPiecePool::Take(size_t Bytes) {
  const size_t cls = SizeClass(Bytes);
  if (void* piece = FFree[cls]) {
    ASAN_UNPOISON_MEMORY_REGION(piece, size_t{16} << cls);
    // A free piece holds the pointer to the next free one in its first bytes, so it must be
    // unpoisoned before this read.
    std::memcpy(&FFree[cls], piece, sizeof(void*));
    return piece;
  }
  const size_t size = size_t{16} << cls;
  // A piece never spans two chunks; the rest of the old chunk stays unused.
  if (FChunkUsed + size > kChunkBytes) {
    FChunks.push_back(std::make_unique_for_overwrite<std::byte[]>(kChunkBytes));
    FChunkUsed = 0;
  }
  void* piece = FChunks.back().get() + FChunkUsed;
  FChunkUsed += size;
  return piece;
}

// Bytes must fall in the same size class as at Take, or the piece joins the wrong free list. The
// link is written before the piece is poisoned.
void TXLSPiecePool::Give(void* Piece, size_t Bytes) noexcept {
  const size_t cls = SizeClass(Bytes);
  std::memcpy(Piece, &FFree[cls], sizeof(void*));
  FFree[cls] = Piece;
  ASAN_POISON_MEMORY_REGION(Piece, size_t{16} << cls);
}

// ---- TXLSCellBlock ----

namespace {

// Bits set in a word (without a call into the runtime on plain x86-64).
constexpr int CountBits(uint64_t x) noexcept {
  // Adds neighbouring bits into pairs, then fours, then bytes; the multiplication sums the eight
  // bytes into the top one, where a total of 64 still fits.
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

}  // namespace

int TXLSCellBlock::FCnt() const noexcept { return CountBits(FMask); }

// Counts the occupied slots below Slot, which is the index of Slot's number. With slots 3, 10 and
// 20 in use, Rank(10) is 1.
int TXLSCellBlock::Rank(int Slot) const noexcept { return CountBits(FMask & ((uint64_t{1} << Slot) - 1)); }

// Slot -1 starts a walk from the lowest slot. Slot 63 has nothing above it and would need a shift
// by 64, which is undefined.
int TXLSCellBlock::NextSlot(int Slot) const noexcept {
  if (Slot >= 63) return -1;
  const uint64_t above = FMask & (~uint64_t{0} << (Slot + 1));
  return above ? std::countr_zero(above) : -1;
}

// Slot must be occupied. In a run the numbers are consecutive and only the first is stored: with
// first 100 and slots 3, 10 and 20, slot 10 holds cell 101.
uint32_t TXLSCellBlock::CellAt(int Slot) const noexcept {
  const int rank = Rank(Slot);
  return FRun ? FInline[0] + static_cast<uint32_t>(rank) : Numbers()[rank];
}

// Writes the numbers of a run out one by one so that they can be changed singly. Up to two stay in
// FInline; more go to a pool array of at least 8 entries.
void TXLSCellBlock::EndRun(TXLSPiecePool& Pool) {
  const int count = FCnt();
  const uint32_t first = FInline[0];
  uint32_t* numbers = FInline;
  if (count > 2) {
    const auto capacity = static_cast<uint8_t>(std::max(8u, std::bit_ceil(static_cast<unsigned>(count))));
    numbers = static_cast<uint32_t*>(Pool.Take(capacity * sizeof(uint32_t)));
    FSlots = numbers;
    FCapacity = capacity;
  }
  for (int i = 0; i < count; ++i) numbers[i] = first + static_cast<uint32_t>(i);
  FRun = false;
}

// Slot must be empty, since the number is inserted and not replaced.
void TXLSCellBlock::SetCell(int Slot, uint32_t Cell, TXLSPiecePool& Pool) {
  const uint64_t bit = uint64_t{1} << Slot;
  const int count = FCnt();
  // FMask < bit means that every occupied slot lies below Slot. A run of cells 100 to 102
  // therefore grows by cell 103 in a higher slot without an array; any other number or place ends
  // the run.
  if (count == 0 || (FRun && FMask < bit && Cell == FInline[0] + static_cast<uint32_t>(count))) {
    if (count == 0) FInline[0] = Cell;
    FRun = true;
    FMask |= bit;
    return;
  }
  if (FRun) EndRun(Pool);
  const int rank = Rank(Slot);
  uint32_t* numbers = Numbers();
  // A third number no longer fits in FInline, and a full array has to grow: 2 numbers move to an
  // array of 8, and 8 numbers to one of 16.
  if (count >= 2 && (count == 2 || count == FCapacity)) {
    const auto capacity = static_cast<uint8_t>(std::max(8u, std::bit_ceil(static_cast<unsigned>(count + 1))));
    auto* grown = static_cast<uint32_t*>(Pool.Take(capacity * sizeof(uint32_t)));
    std::copy_n(numbers, count, grown);
    if (count > 2) Pool.Give(numbers, FCapacity * sizeof(uint32_t));
    numbers = grown;
    FCapacity = capacity;
  }
  std::copy_backward(numbers + rank, numbers + count, numbers + count + 1);
  numbers[rank] = Cell;
  if (count + 1 > 2) FSlots = numbers;
  FMask |= bit;
}

// Slot must be occupied. Returns the cell number taken out; the cell itself is left alone, so that
// it can be freed or stored elsewhere.
uint32_t TXLSCellBlock::DeleteCell(int Slot, TXLSPiecePool& Pool) {
  const uint64_t bit = uint64_t{1} << Slot;
  const int count = FCnt();
  const int rank = Rank(Slot);
  if (FRun) {
    // The first or last number leaves a run as it is.
    const uint32_t cell = FInline[0] + static_cast<uint32_t>(rank);
    if (rank == 0 || rank == count - 1) {
      // Without the first of 100, 101 and 102, the ranks drop by one and the run starts at 101.
      if (rank == 0) ++FInline[0];
      FMask &= ~bit;
      FRun = FMask != 0;
      return cell;
    }
    EndRun(Pool);
  }
  uint32_t* numbers = Numbers();
  const uint32_t cell = numbers[rank];
  std::copy(numbers + rank + 1, numbers + count, numbers + rank);
  FMask &= ~bit;
  // Two numbers remain, so they return to FInline and the array goes back to the pool. This keeps
  // the rule that an array exists only for more than two numbers outside a run.
  if (count == 3) {
    std::copy_n(numbers, 2, FInline);
    Pool.Give(numbers, FCapacity * sizeof(uint32_t));
    FCapacity = 0;
  }
  return cell;
}

// Gives back the array, if there is one, and leaves the block empty.
void TXLSCellBlock::ReleaseSlots(TXLSPiecePool& Pool) noexcept {
  if (!FRun && FCnt() > 2) Pool.Give(FSlots, FCapacity * sizeof(uint32_t));
  FMask = 0;
  FCapacity = 0;
  FRun = false;
}

// ---- TXLSCellHeap ----

TXLSCellHeap::TXLSCellHeap(TXLSCellHost& WorkSheet) : FWorkSheet(WorkSheet) {}

// The blocks are trivially destructible pieces of FPieces, which frees them.
TXLSCellHeap::~TXLSCellHeap() {
  Abandon();
  // Freed cells are included, because FreeCell leaves a new blank cell in their place; each number
  // below FFresh thus holds exactly one live object.
  for (uint32_t n = 0; n < FFresh; ++n) Cell(n).~TXLSCellRef();
}

static_assert(sizeof(TXLSCellBlock) <= TXLSPiecePool::kMaxPiece);
static_assert(std::is_trivially_destructible_v<TXLSCellBlock>, "blocks go with the pool's memory");

TAVLNode* TXLSCellHeap::NodeCreate(int32_t AKey) { return new (FPieces.Take(sizeof(TXLSCellBlock))) TXLSCellBlock(AKey); }

// The number array goes back first, while the block can still tell where it is.
void TXLSCellHeap::NodeFree(TAVLNode* ANode) {
  auto* b = static_cast<TXLSCellBlock*>(ANode);
  b->ReleaseSlots(FPieces);
  FPieces.Give(b, sizeof(TXLSCellBlock));
}

// Reuses the number freed last, or else takes the next unused one. Cells made one after another
// without reuse get consecutive numbers, which lets a block keep them as a run.
uint32_t TXLSCellHeap::NewCell(int32_t Row, int32_t Col) {
  uint32_t n;
  if (!FFree.empty()) {
    n = FFree.back();
    FFree.pop_back();
  } else {
    if (FFresh == FChunks.size() * kChunkCells) FChunks.push_back(std::make_unique_for_overwrite<Chunk>());
    n = FFresh;
    new (CellRoom(n)) TXLSCellRef();
    ++FFresh;
  }
  TXLSCellRef& c = Cell(n);
  c.FRow = Row;
  c.FCol = static_cast<uint16_t>(Col);
  return n;
}

// The cell must already be out of its block, because its number may be handed out again by the
// next NewCell.
void TXLSCellHeap::FreeCell(uint32_t n) {
  TXLSCellRef& c = Cell(n);
  c.~TXLSCellRef();
  new (&c) TXLSCellRef();
  FFree.push_back(n);
}

TXLSCellBlock* TXLSCellHeap::Block(int32_t Row, int32_t Col) {
  return static_cast<TXLSCellBlock*>(GetNode(BlockKey(Row, Col)));
}

// B must hold at least one cell, as an empty mask has no lowest slot.
TXLSCellRef* TXLSCellHeap::FirstCell(const TXLSCellBlock* B) const {
  return &Cell(B->CellAt(std::countr_zero(B->FMask)));
}

TXLSCellRef* TXLSCellHeap::GetValue(int32_t Row, int32_t Col) {
  if (!IsInsideGrid(Row, Col)) return nullptr;
  TXLSCellBlock* b = Block(Row, Col);
  // Column 130 lies in the block for columns 128 to 191, at slot 2.
  return b && b->Has(Col & 63) ? &Cell(b->CellAt(Col & 63)) : nullptr;
}

// A row format wins over a column format, and an index of 0 or below counts as none.
int32_t TXLSCellHeap::InheritedXFIndex(int32_t Row, int32_t Col) const {
  const int32_t rowXF = FWorkSheet.GetRowInfoList().GetXF(Row);
  if (rowXF > 0) return rowXF;
  const int32_t colXF = FWorkSheet.GetColumnInfoList().GetXF(Col);
  return colXF > 0 ? colXF : DefaultXFIndex;
}

TXLSCellRef* TXLSCellHeap::GetOrCreateValue(int32_t Row, int32_t Col) {
  if (!IsInsideGrid(Row, Col)) throw EXLSCellPosition("Cell position outside the sheet");
  if (TXLSCellRef* existing = GetValue(Row, Col)) return existing;
  return CreateValue(Row, Col, InheritedXFIndex(Row, Col));
}

// Unlike the form without XF, this also sets the format of a cell that already exists.
TXLSCellRef* TXLSCellHeap::GetOrCreateValue(int32_t Row, int32_t Col, int32_t XF) {
  if (!IsInsideGrid(Row, Col)) throw EXLSCellPosition("Cell position outside the sheet");
  TXLSCellRef* existing = GetValue(Row, Col);
  if (!existing) return CreateValue(Row, Col, XF);
  existing->SetXFIndex(FWorkSheet, XF);
  return existing;
}

TXLSCellRef* TXLSCellHeap::CreateValue(int32_t Row, int32_t Col, int32_t XF) {
  const uint32_t n = NewCell(Row, Col);
  TXLSCellRef& c = Cell(n);
  // Moves a format reference from index 0 to XF; DeleteValue makes the opposite move, and the two
  // must stay paired.
  FWorkSheet.GetFormatRefs().ReplaceIndex(0, XF);
  c.FXFIndex = XF;
  Store(n, Row, Col);
  return &c;
}

// The position must be free. The cell's own row and column are set as well, since MoveCell stores
// a cell that still carries its old ones.
void TXLSCellHeap::Store(uint32_t n, int32_t Row, int32_t Col) {
  auto* b = static_cast<TXLSCellBlock*>(GetOrCreateNode(BlockKey(Row, Col)));
  b->SetCell(Col & 63, n, FPieces);
  TXLSCellRef& c = Cell(n);
  c.FRow = Row;
  c.FCol = static_cast<uint16_t>(Col);
  // Must come before CountColumn, which works out the earlier count from the new one.
  ++FCellCount;
  CountColumn(Col, +1);
  WidenRow(Row, Col);
  UpdateRowBounds();
}

// Leaves the cell and its contents intact, for DeleteValue to free or MoveCell to store again.
uint32_t TXLSCellHeap::Unstore(TXLSCellBlock* B, int32_t Row, int32_t Col) {
  const uint32_t n = B->DeleteCell(Col & 63, FPieces);
  // Empty blocks must not stay in the tree, because UpdateRowBounds reads the row bounds from its
  // first and last node. B is invalid from here on.
  if (B->IsEmpty()) NodeFree(DeleteNode(B->FKey));
  --FCellCount;
  CountColumn(Col, -1);
  NarrowRow(Row, Col);
  UpdateRowBounds();
  return n;
}

void TXLSCellHeap::DeleteValue(int32_t Row, int32_t Col) {
  if (!IsInsideGrid(Row, Col)) return;
  TXLSCellBlock* b = Block(Row, Col);
  if (!b || !b->Has(Col & 63)) return;
  TXLSCellRef& c = Cell(b->CellAt(Col & 63));
  // Deleting the head cell dissolves the whole merged area first, while the head is still in
  // place.
  if (c.FMerge && c.FMerge->FMergeCell == &c) UnmergeCells(&c);
  c.ReleaseValue(FWorkSheet);
  FWorkSheet.GetFormatRefs().ReplaceIndex(c.FXFIndex, 0);
  c.FXFIndex = 0;
  FreeCell(Unstore(b, Row, Col));
}

TXLSCellRef* TXLSCellHeap::GetFirstRowCell(int32_t Row) {
  if (Row < 0 || Row > XLSMaxRow) return nullptr;
  const int32_t key = Row << 8;
  // Walking rows in order: the cached block is usually the one just before.
  TAVLNode* cached = CachedNode();
  // When the cached key is below key and its successor is not, that successor is what GetNodeGE
  // would find, so the search is saved.
  TAVLNode* b = cached && cached->FKey < key && (!cached->FNext || cached->FNext->FKey >= key) ? cached->FNext
                                                                                                  : GetNodeGE(key);
  if (!b || b->FKey >> 8 != Row) return nullptr;
  CacheNode(b);
  return FirstCell(static_cast<TXLSCellBlock*>(b));
}

// Current must still be stored, since its own row and column lead to its block. When deleting
// during a walk, fetch the next cell first.
TXLSCellRef* TXLSCellHeap::GetNextRowCell(const TXLSCellRef* Current) {
  if (!Current) return nullptr;
  TXLSCellBlock* b = Block(Current->FRow, Current->FCol);
  if (!b) return nullptr;
  const int slot = b->NextSlot(Current->FCol & 63);
  if (slot >= 0) return &Cell(b->CellAt(slot));
  TAVLNode* next = b->FNext;
  if (!next || next->FKey >> 8 != Current->FRow) return nullptr;
  CacheNode(next);
  return FirstCell(static_cast<TXLSCellBlock*>(next));
}

// ---- bounds ----

// Keeps the cells per column and, from them, the column bounds: a scan of the
// column bit map happens only when an end column loses its last cell.
void TXLSCellHeap::CountColumn(int32_t Col, int delta) {
  if (FColumnCells.empty()) FColumnCells.assign(XLSMaxCol + 1, 0);
  uint32_t& count = FColumnCells[static_cast<size_t>(Col)];
  uint64_t& word = FColumnsUsed[static_cast<size_t>(Col >> 6)];
  const uint64_t bit = uint64_t{1} << (Col & 63);
  // FCellCount already includes this change, so taking delta off gives the count before it.
  const bool wasEmpty = FCellCount - delta == 0;
  // The cast of -1 wraps to the largest unsigned value, and adding that lowers the count by one.
  count += static_cast<uint32_t>(delta);
  if (delta > 0) {
    word |= bit;
    if (wasEmpty || Col < FMinCol) FMinCol = Col;
    if (wasEmpty || Col > FMaxCol) FMaxCol = Col;
  } else if (count == 0) {
    word &= ~bit;
    if (FCellCount == 0) {
      FMinCol = FMaxCol = 0;
    } else {
      if (Col == FMinCol) FMinCol = FirstUsedColumn();
      if (Col == FMaxCol) FMaxCol = LastUsedColumn();
    }
  }
  FColCount = FCellCount ? FMaxCol - FMinCol + 1 : 0;
}

// At least one column must be in use, or the search would not stop inside the map. Word 2 with
// lowest bit 5 gives column 133.
int32_t TXLSCellHeap::FirstUsedColumn() const {
  size_t w = 0;
  while (FColumnsUsed[w] == 0) ++w;
  return static_cast<int32_t>(w * 64) + std::countr_zero(FColumnsUsed[w]);
}

int32_t TXLSCellHeap::LastUsedColumn() const {
  size_t w = FColumnsUsed.size() - 1;
  while (FColumnsUsed[w] == 0) --w;
  return static_cast<int32_t>(w * 64) + 63 - std::countl_zero(FColumnsUsed[w]);
}

// Nodes are ordered by row first, so the end nodes hold the lowest and highest row in use.
void TXLSCellHeap::UpdateRowBounds() {
  const TAVLNode* first = GetFirstNode();
  FMinRow = first ? first->FKey >> 8 : 0;
  FMaxRow = first ? GetLastNode()->FKey >> 8 : 0;
  FRowCount = first ? FMaxRow - FMinRow + 1 : 0;
}

// A bound of -1 means that the row has no cells yet.
void TXLSCellHeap::WidenRow(int32_t Row, int32_t Col) {
  TXLSRowInfo* r = FWorkSheet.GetRowInfoList().GetOrCreateRowInfo(Row);
  if (r->FMinCol == -1 || r->FMinCol > Col) r->FMinCol = Col;
  if (Col > r->FMaxCol) r->FMaxCol = Col;
}

// First used column strictly to the right of Col, or -1. A block that starts after Col is searched
// from its first slot; for Col 70 in its own block, from slot 7.
int32_t TXLSCellHeap::NextUsedColumn(int32_t Row, int32_t Col) const {
  for (TAVLNode* n = GetNodeGE(BlockKey(Row, Col)); n && n->FKey >> 8 == Row; n = n->FNext) {
    const auto* b = static_cast<TXLSCellBlock*>(n);
    const int base = (n->FKey & 255) << 6;
    const int slot = b->NextSlot(base > Col ? -1 : Col - base);
    if (slot >= 0) return base + slot;
  }
  return -1;
}

// Mirror of NextUsedColumn: last used column strictly to the left of Col, or -1.
int32_t TXLSCellHeap::PrevUsedColumn(int32_t Row, int32_t Col) const {
  for (TAVLNode* n = GetNodeLE(BlockKey(Row, Col)); n && n->FKey >> 8 == Row; n = n->FPrev) {
    const auto* b = static_cast<TXLSCellBlock*>(n);
    const int base = (n->FKey & 255) << 6;
    // A block wholly before Col counts in full; in Col's own block only the lower slots do.
    const uint64_t below = base + 63 < Col ? b->FMask : b->FMask & ((uint64_t{1} << (Col - base)) - 1);
    if (below) return base + 63 - std::countl_zero(below);
  }
  return -1;
}

// Only the loss of an end column calls for a search; a cell taken from between leaves the bounds
// as they are.
void TXLSCellHeap::NarrowRow(int32_t Row, int32_t Col) {
  TXLSRowInfoList& rows = FWorkSheet.GetRowInfoList();
  TXLSRowInfo* r = rows.GetRowInfo(Row);
  if (!r) return;
  if (r->FMinCol == Col && r->FMaxCol == Col) {
    r->FMinCol = r->FMaxCol = -1;
    // The last cell is gone, so a row info that says nothing beyond the defaults can go too.
    if (rows.IsEqualsToDefault(*r)) rows.DeleteRow(Row);
  } else if (Col == r->FMinCol) {
    r->FMinCol = NextUsedColumn(Row, Col);
  } else if (Col == r->FMaxCol) {
    r->FMaxCol = PrevUsedColumn(Row, Col);
  }
}

// ---- moving and merging ----

void TXLSCellHeap::MoveCell(int32_t srcrow, int32_t srccol, int32_t dstrow, int32_t dstcol, bool keepformat,
                            int32_t row1, int32_t col1, int32_t row2, int32_t col2, int32_t drow, int32_t dcol) {
  if (srcrow == dstrow && srccol == dstcol) return;
  if (!IsInsideGrid(dstrow, dstcol)) throw EXLSCellPosition("Cell position outside the sheet");
  // What stood at the destination is lost, even when the source turns out to be empty.
  DeleteValue(dstrow, dstcol);
  TXLSCellRef* c = GetValue(srcrow, srccol);
  if (!c) {
    const int32_t srcXF = InheritedXFIndex(srcrow, srccol);
    // With no source cell, a blank cell is created only if the destination would otherwise show a
    // different inherited format.
    if (keepformat && srcXF != InheritedXFIndex(dstrow, dstcol)) GetOrCreateValue(dstrow, dstcol)->SetXFIndex(FWorkSheet, srcXF);
    return;
  }
  // Fixes the inherited format in the cell before it leaves the row and column that supplied it.
  if (keepformat && c->FXFIndex == 0) c->SetXFIndex(FWorkSheet, InheritedXFIndex(srcrow, srccol));
  if (TXLSCompiledFormula* f = c->GetCompiledFormula()) {
    // The old formula is deleted only once its copy exists.
    std::unique_ptr<TXLSCompiledFormula> moved = f->GetCopy(row1, col1, row2, col2, drow, dcol);
    delete f;
    c->FCompiledFormula = moved.release();
  }
  // An empty cell that would look the same as no cell at the destination is dropped instead of
  // moved.
  if (c->FValueType == xlEmpty && !c->IsMerged() && c->FXFIndex == InheritedXFIndex(dstrow, dstcol)) {
    DeleteValue(srcrow, srccol);
    return;
  }
  // The cell keeps its number and address and only changes block, so pointers to it stay valid.
  const uint32_t n = Unstore(Block(srcrow, srccol), srcrow, srccol);
  Store(n, dstrow, dstcol);
}

// Corners may come in either order. A single cell or an area reaching outside the grid gives false
// and changes nothing.
bool TXLSCellHeap::MergeCells(int32_t Row1, int32_t Col1, int32_t Row2, int32_t Col2) {
  if (Row1 > Row2) SwapInt(Row1, Row2);
  if (Col1 > Col2) SwapInt(Col1, Col2);
  if (!IsInsideGrid(Row1, Col1) || !IsInsideGrid(Row2, Col2) || (Row1 == Row2 && Col1 == Col2)) return false;
  // An area overlapping the new one is dissolved first.
  for (int32_t r = Row1; r <= Row2; ++r) {
    for (int32_t col = Col1; col <= Col2; ++col) {
      TXLSCellRef* c = GetValue(r, col);
      if (c && c->IsMerged()) UnmergeCells(c->GetMergeCell());
    }
  }
  TXLSCellRef* head = GetOrCreateValue(Row1, Col1);
  auto* info = new TXLSMergeInfo{head, Row2 - Row1 + 1, Col2 - Col1 + 1, 0};
  for (int32_t r = Row1; r <= Row2; ++r) {
    for (int32_t col = Col1; col <= Col2; ++col) {
      // Every cell of the area must exist to carry the shared merge info. FRefs counts them, head
      // included: A1:B2 ends with 4.
      TXLSCellRef* c = GetOrCreateValue(r, col);
      c->FMerge = info;
      ++info->FRefs;
    }
  }
  return true;
}

// Does nothing unless Head is the head cell of its area.
void TXLSCellHeap::UnmergeCells(TXLSCellRef* Head) {
  if (!Head || !Head->FMerge || Head->FMerge->FMergeCell != Head) return;
  TXLSMergeInfo* info = Head->FMerge;
  const int32_t lastRow = Head->FRow + info->FMergeRowCount - 1;
  const int32_t firstCol = Head->FCol, lastCol = firstCol + info->FMergeColCount - 1;
  for (int32_t r = Head->FRow; r <= lastRow; ++r) {
    for (TAVLNode* n = GetNodeGE(BlockKey(r, firstCol)); n && n->FKey <= BlockKey(r, lastCol); n = n->FNext) {
      auto* b = static_cast<TXLSCellBlock*>(n);
      for (int slot = b->NextSlot(-1); slot >= 0; slot = b->NextSlot(slot)) {
        TXLSCellRef& c = Cell(b->CellAt(slot));
        // A block may reach beyond the area's columns, so cells are matched by their merge info.
        // The head is skipped here and detached last.
        if (c.FMerge != info || &c == Head) continue;
        c.FMerge = nullptr;
        --info->FRefs;
      }
    }
  }
  Head->FMerge = nullptr;
  // Removes the head's own reference; the info is freed once no cell refers to it.
  if (--info->FRefs == 0) delete info;
}

}  // namespace rz
