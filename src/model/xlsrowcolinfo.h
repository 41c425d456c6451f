// Row and column attributes of a sheet: one entry per row or column that has
// anything other than the defaults (size, hidden flag, outline level, format).
// A row entry also records the first and last column that hold a cell, kept
// by the cell heap. Lookup is by direct indexing into fixed blocks allocated
// on first use: a sheet with a few rows far apart costs a few blocks.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace rz {

// The counted references that cells, rows and columns hold on their formats
// (the workbook's XF list). Index 0 means "no format of its own".
class TXLSFormatRefs {
 public:
  // One reference moves from OldIndex to NewIndex.
  virtual void ReplaceIndex(int32_t OldIndex, int32_t NewIndex) = 0;

 protected:
  ~TXLSFormatRefs() = default;
};

// Unit conversions of the stored sizes: column widths in the binary format's
// unit (1/256 character plus fixed offsets) from and to characters, row
// heights in twips from and to points (quarter points).
uint16_t CharsToColWidth(float Chars);
float ColWidthToChars(uint16_t Width);
uint16_t PointsToRowHeight(float Points);
float RowHeightToPoints(uint16_t Twips);

constexpr int32_t XLSMaxOutlineLevel = 8;
inline bool IsOutlineLevel(int32_t Level) { return Level >= 1 && Level <= XLSMaxOutlineLevel; }

struct TXLSColumnInfo {
  uint16_t FWidth = 2340;  // 1/256 character plus the format's offsets
  int32_t FXFIndex = 15;
  bool FHidden = false;
  uint8_t FOutlineLevel = 0;  // outline level - 1

  bool isEqual(const TXLSColumnInfo* Other) const;
  float GetWidth() const { return ColWidthToChars(FWidth); }
  void SetWidth(float Chars) { FWidth = CharsToColWidth(Chars); }
  int32_t GetOutlineLevel() const { return FOutlineLevel + 1; }
  // 1..8; other levels are ignored.
  void SetOutlineLevel(int32_t Level);
};

struct TXLSRowInfo {
  uint16_t FHeight = 255;  // twips
  bool FHeightSet = false;
  bool FXFIndexSet = false;
  bool FHidden = false;
  uint8_t FOutlineLevel = 0;  // outline level - 1
  bool FUnsynced = false;
  int32_t FXFIndex = 0;
  int32_t FMinCol = -1;  // first and last column holding a cell; -1 when none
  int32_t FMaxCol = -1;

  // Points; 0 when hidden.
  float GetHeight() const { return FHidden ? 0 : RowHeightToPoints(FHeight); }
  // Unhides the row and flags the height as set.
  void SetHeight(float Points);
  int32_t GetOutlineLevel() const { return FOutlineLevel + 1; }
  void SetOutlineLevel(int32_t Level);
};

// Blocks of 256 entries stored by value, with a bit per slot telling which
// hold one.
template <class Entry>
struct TXLSInfoBlock {
  std::array<Entry, 256> Entries{};
  std::array<uint64_t, 4> Used{};

  bool Test(int32_t slot) const { return Used[static_cast<size_t>(slot >> 6)] >> (slot & 63) & 1; }
  void Set(int32_t slot) { Used[static_cast<size_t>(slot >> 6)] |= uint64_t{1} << (slot & 63); }
  void Reset(int32_t slot) { Used[static_cast<size_t>(slot >> 6)] &= ~(uint64_t{1} << (slot & 63)); }
  // The first used slot >= from (the last <= from for Prev); -1 when none.
  int32_t Next(int32_t from) const;
  int32_t Prev(int32_t from) const;
};

class TXLSColumnInfoList {
 public:
  static constexpr int32_t MaxIndex = 16383;

  explicit TXLSColumnInfoList(TXLSFormatRefs* XFList);
  TXLSColumnInfoList(const TXLSColumnInfoList&) = delete;
  TXLSColumnInfoList& operator=(const TXLSColumnInfoList&) = delete;
  ~TXLSColumnInfoList();

  // The entry or nullptr (also outside 0..16383).
  TXLSColumnInfo* GetColumnInfo(int32_t Index) const;
  // The entry, created with the default entry's width and format (taking a
  // reference on it) when missing; nullptr outside 0..16383.
  TXLSColumnInfo* GetOrCreateColumnInfo(int32_t Index);
  const TXLSColumnInfo& GetOrDefaultColumnInfo(int32_t Index) const;
  TXLSColumnInfo& GetDefaultColInfo() { return FDefaultColInfo; }
  // Removes the entry, giving up its format reference; nothing shifts.
  void DeleteCol(int32_t Index);

  int32_t GetXF(int32_t Index) const { return GetOrDefaultColumnInfo(Index).FXFIndex; }
  // Creates the entry and moves its format reference to XF.
  void SetXF(int32_t Index, int32_t XF);

  // Sizes and flags; an Index outside 0..16383 reads the default entry and
  // is ignored by the setters, which create the entry.
  float GetWidth(int32_t Index) const { return GetOrDefaultColumnInfo(Index).GetWidth(); }
  void SetWidth(int32_t Index, float Chars);
  bool GetHidden(int32_t Index) const { return Index >= 0 && GetOrDefaultColumnInfo(Index).FHidden; }
  void SetHidden(int32_t Index, bool Value);
  // 1 for a column without an entry.
  int32_t GetOutlineLevel(int32_t Index) const;
  // 1..8 only; level 1 changes an existing entry only.
  void SetOutlineLevel(int32_t Index, int32_t Level);
  int32_t GetFirstVisible() const;
  float GetDefaultWidth() const { return FDefaultColInfo.GetWidth(); }
  void SetDefaultWidth(float Chars) { FDefaultColInfo.SetWidth(Chars); }
  // The column at dstcol takes the attributes of Src (the entry is made when
  // missing); with nullptr an existing entry returns to the default's.
  void CopyColFormat(int32_t dstcol, const TXLSColumnInfo* Src);
  // The readers' entry: awidth in the stored unit (< 0 keeps the width),
  // aolnlevel 1..8 (others ignored).
  void _SetColInfo(int32_t acol, int32_t awidth, bool ahidden, int32_t axf, uint8_t aolnlevel);
  // FMaxOutlineLevel from the entries: highest level - 1, 0 without entries.
  void CalcMaxOutLineLevel();
  uint8_t GetMaxOutlineLevel() const { return FMaxOutlineLevel; }
  // Raises FMaxOutlineLevel to Level - 1 (the record builders note each
  // level they write).
  void NoteOutlineLevel(int32_t Level);
  // The next run of equal columns from StartIndex (for one COLINFO record
  // per run); false when there is none.
  bool FindNextColToStore(int32_t StartIndex, int32_t& MinCol, int32_t& MaxCol) const;

  int32_t GetMinCol() const noexcept { return FMinCol; }
  int32_t GetMaxCol() const noexcept { return FMaxCol; }
  int32_t GetColCount() const noexcept { return FColCount; }
  // The first column at or after StartIndex (or at or before, for Prev)
  // that has an entry; -1 when none.
  int32_t FindNextCol(int32_t StartIndex) const;
  int32_t FindPrevCol(int32_t StartIndex) const;

 private:
  using Block = TXLSInfoBlock<TXLSColumnInfo>;

  void Widen(int32_t Index);
  void Narrow(int32_t Index);

  TXLSFormatRefs* FXFList;
  std::array<std::unique_ptr<Block>, 64> FColumns;
  TXLSColumnInfo FDefaultColInfo;
  int32_t FMinCol = 0, FMaxCol = 0, FColCount = 0;
  uint8_t FMaxOutlineLevel = 0;
};

class TXLSRowInfoList {
 public:
  static constexpr int32_t MaxIndex = 1048575;

  explicit TXLSRowInfoList(TXLSFormatRefs* XFList);
  TXLSRowInfoList(const TXLSRowInfoList&) = delete;
  TXLSRowInfoList& operator=(const TXLSRowInfoList&) = delete;
  ~TXLSRowInfoList();

  // The entry or nullptr (also outside 0..1048575).
  TXLSRowInfo* GetRowInfo(int32_t Index) const;
  const TXLSRowInfo& GetOrDefaultRowInfo(int32_t Index) const;
  // The entry, created with the default height (not flagged as set) and no
  // format when missing; nullptr outside 0..1048575.
  TXLSRowInfo* GetOrCreateRowInfo(int32_t Index);
  TXLSRowInfo& GetDefaultRowInfo() { return FDefaultRowInfo; }
  // Removes the entry, giving up its format reference; nothing shifts.
  void DeleteRow(int32_t Index);
  // The attributes of a new entry (default height not flagged as set, no
  // format, not hidden, synced, outline level 1): the entry can go without loss.
  bool IsEqualsToDefault(const TXLSRowInfo& Entry) const;
  bool AssignedBlock(int32_t i) const { return i >= 0 && i < 16 && FRows[static_cast<size_t>(i)] != nullptr; }

  // The row's own format when it has one, else 0.
  int32_t GetXF(int32_t Index) const;
  // Creates the entry, moves its format reference to XF, flags it as set.
  void SetXF(int32_t Index, int32_t XF);

  // Sizes and flags; an Index outside 0..1048575 reads the default entry
  // (height 0 for a negative one) and is ignored by the setters.
  float GetHeight(int32_t Index) const { return Index < 0 ? 0 : GetOrDefaultRowInfo(Index).GetHeight(); }
  void SetHeight(int32_t Index, float Points);
  bool IsHeightSet(int32_t Index) const;
  bool GetHidden(int32_t Index) const { return Index >= 0 && GetOrDefaultRowInfo(Index).FHidden; }
  void SetHidden(int32_t Index, bool Value);
  int32_t GetOutlineLevel(int32_t Index) const { return Index < 0 ? 1 : GetOrDefaultRowInfo(Index).GetOutlineLevel(); }
  // 1..8 only; level 1 changes an existing entry only.
  void SetOutlineLevel(int32_t Index, int32_t Level);
  int32_t GetFirstVisible() const;
  float GetDefaultHeight() const { return FDefaultRowInfo.GetHeight(); }
  void SetDefaultHeight(float Points) { FDefaultRowInfo.SetHeight(Points); }
  // The row at dstrow takes the attributes of Src (format, hidden flag,
  // height, outline level); with nullptr an existing entry of a row without
  // cells goes and one of a row with cells returns to a new entry's values.
  void CopyRowFormat(int32_t dstrow, const TXLSRowInfo* Src);
  // The readers' entry: aheight in twips, axf 4095 or !aisxf for no format,
  // aoutlinelevel 1..8 (others ignored).
  void _SetRowInfo(int32_t arow, uint16_t aheight, bool aisheight, int32_t axf, bool aisxf, bool aisHidden,
                   uint8_t aoutlinelevel, bool unsynced);
  void CalcMaxOutlineLevel();
  uint8_t GetMaxOutlineLevel() const { return FMaxOutlineLevel; }
  void NoteOutlineLevel(int32_t Level);

  int32_t GetMinRow() const noexcept { return FMinRow; }
  int32_t GetMaxRow() const noexcept { return FMaxRow; }
  int32_t GetRowCount() const noexcept { return FRowCount; }
  // The first row at or after StartIndex that has an entry, with rowinfo
  // set to it; -1 when none or StartIndex is outside 0..1048575.
  int32_t FindNextRow(int32_t StartIndex, TXLSRowInfo*& rowinfo) const;
  // The last row at or before StartIndex that has an entry; -1 when none.
  int32_t FindPrevRow(int32_t StartIndex) const;

 private:
  using Leaf = TXLSInfoBlock<TXLSRowInfo>;
  using Middle = std::array<std::unique_ptr<Leaf>, 256>;

  Leaf* LeafOf(int32_t Index) const;
  void Widen(int32_t Index);
  void Narrow(int32_t Index);

  TXLSFormatRefs* FXFList;
  std::array<std::unique_ptr<Middle>, 16> FRows;
  TXLSRowInfo FDefaultRowInfo;
  int32_t FMinRow = 0, FMaxRow = 0, FRowCount = 0;
  uint8_t FMaxOutlineLevel = 0;
};

}  // namespace rz
