// TXLSCellHeap: the cells of a sheet in an AVL tree of blocks, each block
// holding up to 64 horizontally adjacent cells of one row. The block key
// (Row shl 8) or (Col shr 6) orders the tree row by row, so writers walk a
// sheet row by row and cell by cell (GetFirstRowCell, GetNextRowCell), each
// step costing no search. The heap keeps the used bounds and, in the row
// attribute list, each row's first and last used column.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "model/avltree.h"
#include "model/xlscellref.h"

namespace rz {

class EXLSCellPosition : public Exception {
 public:
  using Exception::Exception;
};

// Memory for a heap's blocks and their number arrays: pieces of 16 to 256
// bytes (powers of two) cut from 64 KB chunks. A piece given back is kept
// for the next of its size; all of it goes with the pool.
class TXLSPiecePool {
 public:
  static constexpr size_t kMaxPiece = 256;

  TXLSPiecePool() = default;
  ~TXLSPiecePool();
  TXLSPiecePool(const TXLSPiecePool&) = delete;
  TXLSPiecePool& operator=(const TXLSPiecePool&) = delete;

  // A piece of at least Bytes (1 to kMaxPiece), aligned to 16.
  void* Take(size_t Bytes);
  // Gives back a piece that Take gave for the same Bytes.
  void Give(void* Piece, size_t Bytes) noexcept;

 private:
  static constexpr size_t kChunkBytes = 65536;
  static size_t SizeClass(size_t Bytes) noexcept;

  std::vector<std::unique_ptr<std::byte[]>> FChunks;
  size_t FChunkUsed = kChunkBytes;
  std::array<void*, 5> FFree{};  // pieces given back, by size, linked through their first bytes
};

// Up to 64 cells of one row: slot s of the block of key k holds the cell of
// row k shr 8 and column ((k and 255) shl 6) + s. Occupied slots are a bit
// mask. The cells' pool numbers, in slot order, are a run (consecutive
// numbers from a first one, as a row filled left to right gets them), else
// kept inline for up to two, else in an array from the heap's piece pool of
// 8 or more (a power of two; it grows with the count and is given back when
// two cells are left).
struct TXLSCellBlock : TAVLNode {
  explicit TXLSCellBlock(int32_t AKey) : TAVLNode(AKey) {}
  TXLSCellBlock(const TXLSCellBlock&) = delete;
  TXLSCellBlock& operator=(const TXLSCellBlock&) = delete;

  int FCnt() const noexcept;
  bool IsEmpty() const noexcept { return FMask == 0; }
  bool Has(int Slot) const noexcept { return FMask >> Slot & 1; }
  // The lowest occupied slot above Slot (from 0 when Slot is -1); -1 when none.
  int NextSlot(int Slot) const noexcept;
  uint32_t CellAt(int Slot) const noexcept;
  void SetCell(int Slot, uint32_t Cell, TXLSPiecePool& Pool);  // the slot is empty before
  uint32_t DeleteCell(int Slot, TXLSPiecePool& Pool);          // the slot is occupied before
  // Gives the number array back before the block goes.
  void ReleaseSlots(TXLSPiecePool& Pool) noexcept;

  uint64_t FMask = 0;

 private:
  int Rank(int Slot) const noexcept;
  // The numbers kept one by one (not a run).
  uint32_t* Numbers() noexcept { return FCnt() <= 2 ? FInline : FSlots; }
  const uint32_t* Numbers() const noexcept { return FCnt() <= 2 ? FInline : FSlots; }
  // Turns a run into numbers kept one by one.
  void EndRun(TXLSPiecePool& Pool);

  union {
    uint32_t FInline[2];  // a run's first number in FInline[0]
    uint32_t* FSlots;
  };
  uint8_t FCapacity = 0;  // of FSlots, in numbers
  bool FRun = false;
};

// The heap owns its cells, kept in a pool of its own: a cell's address stays
// valid until the cell is deleted (moving a cell keeps the object).
class TXLSCellHeap : public TAVLTree {
 public:
  explicit TXLSCellHeap(TXLSCellHost& WorkSheet);
  ~TXLSCellHeap() override;

  static int32_t BlockKey(int32_t Row, int32_t Col) noexcept { return (Row << 8) | (Col >> 6); }

  // The cell or nullptr (also outside the grid).
  TXLSCellRef* GetValue(int32_t Row, int32_t Col);
  // The cell, created with the format its position inherits (taking a
  // reference on it) when missing. A position outside the grid raises
  // EXLSCellPosition.
  TXLSCellRef* GetOrCreateValue(int32_t Row, int32_t Col);
  // The cell with its own format moved to XF, as GetOrCreateValue and then
  // SetXFIndex give it; a new cell is made with XF at once.
  TXLSCellRef* GetOrCreateValue(int32_t Row, int32_t Col, int32_t XF);
  // Removes and frees the cell: its merged area is unmerged first when it is
  // the area's first cell, its shared string and its format reference are
  // given back.
  void DeleteValue(int32_t Row, int32_t Col);

  // The row walk: the leftmost cell of a row, then the next to the right;
  // nullptr at the row's end. Walking rows in order costs no search.
  TXLSCellRef* GetFirstRowCell(int32_t Row);
  TXLSCellRef* GetNextRowCell(const TXLSCellRef* Cell);

  // Moves one cell for the range operations (the cell object itself, with a
  // formula whose references into row1..row2 x col1..col2 move by drow,
  // dcol); the destination's cell is deleted first. A destination outside
  // the grid raises EXLSCellPosition.
  void MoveCell(int32_t srcrow, int32_t srccol, int32_t dstrow, int32_t dstcol, bool keepformat, int32_t row1,
                int32_t col1, int32_t row2, int32_t col2, int32_t drow, int32_t dcol);

  // Makes Row1..Row2 x Col1..Col2 one merged area, creating its cells; an
  // area of one cell or outside the grid is refused (false).
  bool MergeCells(int32_t Row1, int32_t Col1, int32_t Row2, int32_t Col2);
  // Dissolves the merged area whose first cell is Head.
  void UnmergeCells(TXLSCellRef* Head);

  // The format a position inherits: the row's, else the column's, else 15.
  int32_t InheritedXFIndex(int32_t Row, int32_t Col) const;

  int32_t GetMinRow() const noexcept { return FMinRow; }
  int32_t GetMaxRow() const noexcept { return FMaxRow; }
  int32_t GetRowCount() const noexcept { return FRowCount; }
  int32_t GetMinCol() const noexcept { return FMinCol; }
  int32_t GetMaxCol() const noexcept { return FMaxCol; }
  int32_t GetColCount() const noexcept { return FColCount; }
  int64_t GetCellCount() const noexcept { return FCellCount; }

 protected:
  TAVLNode* NodeCreate(int32_t AKey) override;
  void NodeFree(TAVLNode* ANode) override;

 private:
  static constexpr uint32_t kChunkCells = 1024;
  // Room for kChunkCells cells; a cell is made there when its number is
  // first handed out, so cells below FFresh are alive.
  struct Chunk {
    alignas(TXLSCellRef) std::byte Raw[kChunkCells * sizeof(TXLSCellRef)];
  };

  void* CellRoom(uint32_t n) const { return FChunks[n / kChunkCells]->Raw + n % kChunkCells * sizeof(TXLSCellRef); }
  TXLSCellRef& Cell(uint32_t n) const { return *std::launder(static_cast<TXLSCellRef*>(CellRoom(n))); }
  uint32_t NewCell(int32_t Row, int32_t Col);
  // Makes and stores the cell of a free position with format XF.
  TXLSCellRef* CreateValue(int32_t Row, int32_t Col, int32_t XF);
  void FreeCell(uint32_t n);
  TXLSCellBlock* Block(int32_t Row, int32_t Col);
  TXLSCellRef* FirstCell(const TXLSCellBlock* B) const;
  // Puts cell n at Row, Col (a free position inside the grid).
  void Store(uint32_t n, int32_t Row, int32_t Col);
  // Takes the cell out of its slot (it is not freed).
  uint32_t Unstore(TXLSCellBlock* B, int32_t Row, int32_t Col);
  void WidenRow(int32_t Row, int32_t Col);
  void NarrowRow(int32_t Row, int32_t Col);
  // Called after FCellCount has changed by delta.
  void CountColumn(int32_t Col, int delta);
  int32_t FirstUsedColumn() const;
  int32_t LastUsedColumn() const;
  void UpdateRowBounds();
  int32_t NextUsedColumn(int32_t Row, int32_t Col) const;
  int32_t PrevUsedColumn(int32_t Row, int32_t Col) const;

  TXLSCellHost& FWorkSheet;
  TXLSPiecePool FPieces;  // the blocks and their number arrays
  std::vector<std::unique_ptr<Chunk>> FChunks;
  std::vector<uint32_t> FFree;  // pool numbers of freed cells
  uint32_t FFresh = 0;          // pool numbers from here on were never used
  // Cells per column and a bit per column that holds any, for the column
  // bounds; made with the first cell.
  std::vector<uint32_t> FColumnCells;
  std::array<uint64_t, 256> FColumnsUsed{};
  int64_t FCellCount = 0;
  int32_t FMinRow = 0, FMaxRow = 0, FRowCount = 0;
  int32_t FMinCol = 0, FMaxCol = 0, FColCount = 0;
};

}  // namespace rz
