/*
 * Stores the width or height, format index, hidden flag and outline level of a sheet's columns and
 * rows sparsely, so that an index without an entry reads as the default. Entries sit in blocks of
 * 256 slots with a bitmap of the used ones; columns reach their block in one step, rows through a
 * middle table. Creating or deleting an entry also updates the list's lowest and highest index and
 * its count. Where a format list was given, a change of format index is passed to it as an old and
 * new pair, with 0 standing for an entry that does not exist.
 */
#include "model/xlsrowcolinfo.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace rz {

// Finds the first used slot at or after from, which must lie in 0..255, or -1. The bitmap is read
// 64 slots at a time, so an empty block costs four tests.
template <class Entry>
int32_t TXLSInfoBlock<Entry>::Next(int32_t from) const {
  for (int32_t w = from >> 6; w < 4; ++w) {
    uint64_t bits = Used[static_cast<size_t>(w)];
    // Only the first word is masked, to drop the slots below from; later words count in full.
    if (w == from >> 6) bits &= ~uint64_t{0} << (from & 63);
    if (bits) return w * 64 + std::countr_zero(bits);
  }
  return -1;
}

// Mirror of Next: the last used slot at or before from, or -1.
template <class Entry>
int32_t TXLSInfoBlock<Entry>::Prev(int32_t from) const {
  for (int32_t w = from >> 6; w >= 0; --w) {
    uint64_t bits = Used[static_cast<size_t>(w)];
    // Bit 63 needs no mask, and building one would shift a 64-bit value by 64, which is undefined.
    if (w == from >> 6 && (from & 63) != 63) bits &= (uint64_t{1} << ((from & 63) + 1)) - 1;
    if (bits) return w * 64 + 63 - std::countl_zero(bits);
  }
  return -1;
}

// The templates are defined in this source file, so both block types are instantiated here for
// other sources to link against.
template struct TXLSInfoBlock<TXLSColumnInfo>;
template struct TXLSInfoBlock<TXLSRowInfo>;

namespace {

// Keeps first..last and count over a set of indexes when Index joins it.
void WidenBounds(int32_t Index, int32_t& first, int32_t& last, int32_t& count) {
  // With count at 0 the old bounds mean nothing, so the first index sets both of them.
  if (count == 0 || Index < first) first = Index;
  if (count == 0 || Index > last) last = Index;
  ++count;
}

// Index has left the set; next/prev find the remaining neighbours.
template <class FindNext, class FindPrev>
void NarrowBounds(int32_t Index, int32_t& first, int32_t& last, int32_t& count, FindNext next, FindPrev prev) {
  // The caller must already have cleared the slot of Index; otherwise next and prev would find
  // Index itself and the bounds would stay put. With members left, a removed first always has a
  // successor and a removed last a predecessor.
  if (--count == 0) {
    first = last = 0;
    return;
  }
  if (Index == first) first = next(Index);
  if (Index == last) last = prev(Index);
}

}  // namespace

// ---- unit conversions (Round: to nearest, halves to even) ----

namespace {
// nearbyint follows the current rounding mode, which by default sends halves to the even
// neighbour.
double RoundEven(double x) { return std::nearbyint(x); }
}  // namespace

// Widths from one character up take 256 units per character plus a fixed 182; below that the scale
// is 460.8 units per character. So 8.43 gives 8 * 256 + 182 + 110 = 2340, and 0.5 gives 230.
uint16_t CharsToColWidth(float Chars) {
  const float whole = std::trunc(Chars);
  const float fraction = Chars - whole;
  if (whole == 0) return static_cast<uint16_t>(RoundEven(static_cast<double>(fraction) * 256 * 1.8));
  const double width = static_cast<double>(whole) * 256 + 182 + RoundEven(static_cast<double>(fraction) * 256);
  return static_cast<uint16_t>(static_cast<int64_t>(width) & 0xFFFF);
}

float ColWidthToChars(uint16_t Width) {
  // 438 is one whole character (256 + 182), the point where CharsToColWidth changes scale. 2340
  // gives 2158 / 256 = 8.4297, rounded to 8.43.
  const double chars = Width >= 438 ? (Width - 182) / 256.0 : Width / 460.8;
  return static_cast<float>(RoundEven(chars * 100) / 100);
}

// Heights snap to quarter points and are stored at 20 units per point: 12.8 becomes 12.75 and is
// stored as 255. Results outside 0..65535 are clamped.
uint16_t PointsToRowHeight(float Points) {
  const double whole = std::trunc(static_cast<double>(Points));
  const double quarter = RoundEven((static_cast<double>(Points) - whole) * 4) / 4;
  return static_cast<uint16_t>(std::clamp(RoundEven((whole + quarter) * 20), 0.0, 65535.0));
}

// A quarter point is 5 units, so 255 gives 51 quarters, or 12.75 points.
float RowHeightToPoints(uint16_t Twips) { return static_cast<float>(RoundEven(Twips / 5.0) / 4); }

void TXLSColumnInfo::SetOutlineLevel(int32_t Level) {
  // Levels are passed in counted from 1 but stored from 0; a level that IsOutlineLevel rejects
  // leaves the old one in place.
  if (IsOutlineLevel(Level)) FOutlineLevel = static_cast<uint8_t>(Level - 1);
}

// Giving a row a height also makes it visible again and flags the height as set, unlike
// _SetRowInfo, which takes each flag from its caller.
void TXLSRowInfo::SetHeight(float Points) {
  FHidden = false;
  FHeight = PointsToRowHeight(Points);
  FHeightSet = true;
  FUnsynced = true;
}

void TXLSRowInfo::SetOutlineLevel(int32_t Level) {
  if (IsOutlineLevel(Level)) FOutlineLevel = static_cast<uint8_t>(Level - 1);
}

// A null Other is unequal, which lets FindNextColToStore end a run at a column without an entry.
bool TXLSColumnInfo::isEqual(const TXLSColumnInfo* Other) const {
  return Other && FWidth == Other->FWidth && FXFIndex == Other->FXFIndex && FOutlineLevel == Other->FOutlineLevel &&
         FHidden == Other->FHidden;
}

// ---- columns ----

TXLSColumnInfoList::TXLSColumnInfoList(TXLSFormatRefs* XFList) : FXFList(XFList) {}
TXLSColumnInfoList::~TXLSColumnInfoList() = default;

// Answers null both for an index outside the sheet and for a column without an entry. The high
// bits of the index choose the block, the low eight the slot.
TXLSColumnInfo* TXLSColumnInfoList::GetColumnInfo(int32_t Index) const {
  if (Index < 0 || Index > MaxIndex) return nullptr;
  Block* b = FColumns[static_cast<size_t>(Index >> 8)].get();
  return b && b->Test(Index & 255) ? &b->Entries[static_cast<size_t>(Index & 255)] : nullptr;
}

const TXLSColumnInfo& TXLSColumnInfoList::GetOrDefaultColumnInfo(int32_t Index) const {
  const TXLSColumnInfo* c = GetColumnInfo(Index);
  return c ? *c : FDefaultColInfo;
}

// Null comes back only for an index out of range. A new entry starts with the default width and
// format.
TXLSColumnInfo* TXLSColumnInfoList::GetOrCreateColumnInfo(int32_t Index) {
  if (Index < 0 || Index > MaxIndex) return nullptr;
  if (TXLSColumnInfo* c = GetColumnInfo(Index)) return c;
  auto& b = FColumns[static_cast<size_t>(Index >> 8)];
  if (!b) b = std::make_unique<Block>();
  b->Set(Index & 255);
  TXLSColumnInfo& c = b->Entries[static_cast<size_t>(Index & 255)];
  // The slot may have held an entry before, so it is reset before the defaults go in.
  c = TXLSColumnInfo{};
  c.FWidth = FDefaultColInfo.FWidth;
  c.FXFIndex = FDefaultColInfo.FXFIndex;
  // The column had no entry until now, which counts as format 0, so the list is told of a move
  // from 0 to the default format.
  if (FXFList) FXFList->ReplaceIndex(0, c.FXFIndex);
  Widen(Index);
  return &c;
}

void TXLSColumnInfoList::Widen(int32_t Index) { WidenBounds(Index, FMinCol, FMaxCol, FColCount); }

void TXLSColumnInfoList::Narrow(int32_t Index) {
  NarrowBounds(
      Index, FMinCol, FMaxCol, FColCount, [this](int32_t i) { return FindNextCol(i); },
      [this](int32_t i) { return FindPrevCol(i); });
}

void TXLSColumnInfoList::DeleteCol(int32_t Index) {
  TXLSColumnInfo* c = GetColumnInfo(Index);
  if (!c) return;
  // The format is handed back while the entry is still readable; the slot must then be reset
  // before Narrow looks for the remaining neighbours.
  if (FXFList) FXFList->ReplaceIndex(c->FXFIndex, 0);
  FColumns[static_cast<size_t>(Index >> 8)]->Reset(Index & 255);
  Narrow(Index);
}

void TXLSColumnInfoList::SetXF(int32_t Index, int32_t XF) {
  TXLSColumnInfo* c = GetOrCreateColumnInfo(Index);
  if (!c) return;
  // The list needs the old index, so this comes before the assignment.
  if (FXFList) FXFList->ReplaceIndex(c->FXFIndex, XF);
  c->FXFIndex = XF;
}

void TXLSColumnInfoList::SetWidth(int32_t Index, float Chars) {
  if (TXLSColumnInfo* c = GetOrCreateColumnInfo(Index)) c->SetWidth(Chars);
}

void TXLSColumnInfoList::SetHidden(int32_t Index, bool Value) {
  if (TXLSColumnInfo* c = GetOrCreateColumnInfo(Index)) c->FHidden = Value;
}

int32_t TXLSColumnInfoList::GetOutlineLevel(int32_t Index) const {
  const TXLSColumnInfo* c = GetColumnInfo(Index);
  return c ? c->GetOutlineLevel() : 1;
}

void TXLSColumnInfoList::SetOutlineLevel(int32_t Index, int32_t Level) {
  if (!IsOutlineLevel(Level)) return;
  // A column without an entry already reads as level 1, so setting level 1 does not create one.
  TXLSColumnInfo* c = Level == 1 ? GetColumnInfo(Index) : GetOrCreateColumnInfo(Index);
  if (c) c->SetOutlineLevel(Level);
}

// Tests every index from 0, since columns without an entry count too; -1 means that all are
// hidden.
int32_t TXLSColumnInfoList::GetFirstVisible() const {
  for (int32_t i = 0; i <= MaxIndex; ++i)
    if (!GetHidden(i)) return i;
  return -1;
}

// Without a source an existing column goes back to the defaults but keeps its entry, and a missing
// one is not created. The format index is taken over as it is, so Src must refer to the same
// format list.
void TXLSColumnInfoList::CopyColFormat(int32_t dstcol, const TXLSColumnInfo* Src) {
  const TXLSColumnInfo& from = Src ? *Src : FDefaultColInfo;
  TXLSColumnInfo* c = Src ? GetOrCreateColumnInfo(dstcol) : GetColumnInfo(dstcol);
  if (!c || c == Src) return;
  if (FXFList) FXFList->ReplaceIndex(c->FXFIndex, from.FXFIndex);
  c->FXFIndex = from.FXFIndex;
  c->FHidden = from.FHidden;
  c->FWidth = from.FWidth;
  c->FOutlineLevel = from.FOutlineLevel;
}

void TXLSColumnInfoList::_SetColInfo(int32_t acol, int32_t awidth, bool ahidden, int32_t axf, uint8_t aolnlevel) {
  TXLSColumnInfo* c = GetOrCreateColumnInfo(acol);
  if (!c) return;
  c->FHidden = ahidden;
  // A negative width leaves the width alone, which for a new entry is the default.
  if (awidth >= 0) c->FWidth = static_cast<uint16_t>(std::min(awidth, 0xFFFF));
  c->SetOutlineLevel(aolnlevel);
  // Going through SetXF keeps the format list informed of the change.
  SetXF(acol, axf);
}

// Recounts from the existing entries, so the maximum can also fall. The result is stored from 0,
// like the levels themselves.
void TXLSColumnInfoList::CalcMaxOutLineLevel() {
  int32_t highest = 1;
  for (int32_t i = FindNextCol(0); i >= 0; i = FindNextCol(i + 1)) highest = std::max(highest, GetOutlineLevel(i));
  FMaxOutlineLevel = static_cast<uint8_t>(highest - 1);
}

namespace {
// Only ever raises the maximum; after levels have been lowered or entries deleted, only a recount
// brings it down.
void RaiseLevel(uint8_t& Max, int32_t Level) {
  if (IsOutlineLevel(Level) && Level - 1 > Max) Max = static_cast<uint8_t>(Level - 1);
}
}  // namespace

void TXLSColumnInfoList::NoteOutlineLevel(int32_t Level) { RaiseLevel(FMaxOutlineLevel, Level); }
void TXLSRowInfoList::NoteOutlineLevel(int32_t Level) { RaiseLevel(FMaxOutlineLevel, Level); }

// Finds the next run of adjacent columns with equal attributes. If columns 2 to 4 are alike and 5
// differs, a start of 0 gives 2..4 and a start of 5 begins the next run. When it answers false,
// both bounds are -1.
bool TXLSColumnInfoList::FindNextColToStore(int32_t StartIndex, int32_t& MinCol, int32_t& MaxCol) const {
  MinCol = MaxCol = -1;
  if (StartIndex < 0 || StartIndex >> 8 > 63) return false;
  const int32_t first = FindNextCol(StartIndex);
  if (first < 0) return false;
  const TXLSColumnInfo* head = GetColumnInfo(first);
  MinCol = MaxCol = first;
  while (MaxCol < MaxIndex && head->isEqual(GetColumnInfo(MaxCol + 1))) ++MaxCol;
  return true;
}

int32_t TXLSColumnInfoList::FindNextCol(int32_t StartIndex) const {
  // A block without a match is skipped whole: from 300 the search goes on at 512. A negative start
  // counts as 0.
  for (int32_t i = StartIndex < 0 ? 0 : StartIndex; i <= MaxIndex; i = (i | 255) + 1) {
    const Block* b = FColumns[static_cast<size_t>(i >> 8)].get();
    const int32_t slot = b ? b->Next(i & 255) : -1;
    if (slot >= 0) return (i & ~255) | slot;
  }
  return -1;
}

int32_t TXLSColumnInfoList::FindPrevCol(int32_t StartIndex) const {
  // Skips downwards to the last slot of the block before: from 300 to 255.
  for (int32_t i = StartIndex > MaxIndex ? MaxIndex : StartIndex; i >= 0; i = (i & ~255) - 1) {
    const Block* b = FColumns[static_cast<size_t>(i >> 8)].get();
    const int32_t slot = b ? b->Prev(i & 255) : -1;
    if (slot >= 0) return (i & ~255) | slot;
  }
  return -1;
}

// ---- rows ----

TXLSRowInfoList::TXLSRowInfoList(TXLSFormatRefs* XFList) : FXFList(XFList) { FDefaultRowInfo.FHeightSet = true; }
TXLSRowInfoList::~TXLSRowInfoList() = default;

// Index must be in range, as it is not checked here. Row 70000 lies in middle table 1, leaf 17,
// slot 112.
TXLSRowInfoList::Leaf* TXLSRowInfoList::LeafOf(int32_t Index) const {
  const Middle* m = FRows[static_cast<size_t>(Index >> 16)].get();
  return m ? (*m)[static_cast<size_t>((Index >> 8) & 255)].get() : nullptr;
}

TXLSRowInfo* TXLSRowInfoList::GetRowInfo(int32_t Index) const {
  if (Index < 0 || Index > MaxIndex) return nullptr;
  Leaf* l = LeafOf(Index);
  return l && l->Test(Index & 255) ? &l->Entries[static_cast<size_t>(Index & 255)] : nullptr;
}

const TXLSRowInfo& TXLSRowInfoList::GetOrDefaultRowInfo(int32_t Index) const {
  const TXLSRowInfo* r = GetRowInfo(Index);
  return r ? *r : FDefaultRowInfo;
}

TXLSRowInfo* TXLSRowInfoList::GetOrCreateRowInfo(int32_t Index) {
  if (Index < 0 || Index > MaxIndex) return nullptr;
  if (TXLSRowInfo* r = GetRowInfo(Index)) return r;
  auto& m = FRows[static_cast<size_t>(Index >> 16)];
  if (!m) m = std::make_unique<Middle>();
  auto& l = (*m)[static_cast<size_t>((Index >> 8) & 255)];
  if (!l) l = std::make_unique<Leaf>();
  l->Set(Index & 255);
  TXLSRowInfo& r = l->Entries[static_cast<size_t>(Index & 255)];
  r = TXLSRowInfo{};
  // Only the height comes from the default. No format is taken over as in a new column, so the
  // format list has nothing to be told.
  r.FHeight = FDefaultRowInfo.FHeight;
  Widen(Index);
  return &r;
}

void TXLSRowInfoList::Widen(int32_t Index) { WidenBounds(Index, FMinRow, FMaxRow, FRowCount); }

void TXLSRowInfoList::Narrow(int32_t Index) {
  // FindNextRow also hands out the entry it finds, which the bounds do not need.
  TXLSRowInfo* unused = nullptr;
  NarrowBounds(
      Index, FMinRow, FMaxRow, FRowCount, [&](int32_t i) { return FindNextRow(i, unused); },
      [this](int32_t i) { return FindPrevRow(i); });
}

void TXLSRowInfoList::DeleteRow(int32_t Index) {
  TXLSRowInfo* r = GetRowInfo(Index);
  if (!r) return;
  // A row whose format is not flagged as set counts as format 0 already, so there is nothing to
  // hand back.
  if (FXFList && r->FXFIndexSet) FXFList->ReplaceIndex(r->FXFIndex, 0);
  LeafOf(Index)->Reset(Index & 255);
  Narrow(Index);
}

// Compared with what a new entry holds (the default height not flagged as
// set): such an entry carries nothing a row without an entry would not show.
bool TXLSRowInfoList::IsEqualsToDefault(const TXLSRowInfo& Entry) const {
  TXLSRowInfo fresh;
  fresh.FHeight = FDefaultRowInfo.FHeight;
  // FMinCol is not compared, so an entry equal to the default may still be needed for the row's
  // cells.
  return Entry.FHeight == fresh.FHeight && Entry.FHeightSet == fresh.FHeightSet && Entry.FXFIndex == fresh.FXFIndex &&
         Entry.FXFIndexSet == fresh.FXFIndexSet && Entry.FHidden == fresh.FHidden &&
         Entry.FUnsynced == fresh.FUnsynced && Entry.FOutlineLevel == fresh.FOutlineLevel;
}

int32_t TXLSRowInfoList::GetXF(int32_t Index) const {
  if (Index < 0) return 0;
  const TXLSRowInfo& r = GetOrDefaultRowInfo(Index);
  // The stored index counts only while its flag is set.
  return r.FXFIndexSet ? r.FXFIndex : 0;
}

void TXLSRowInfoList::SetXF(int32_t Index, int32_t XF) {
  TXLSRowInfo* r = GetOrCreateRowInfo(Index);
  if (!r) return;
  if (FXFList) FXFList->ReplaceIndex(r->FXFIndexSet ? r->FXFIndex : 0, XF);
  r->FXFIndex = XF;
  // The flag is set even for XF 0, so a row given format 0 differs from one that was never given a
  // format.
  r->FXFIndexSet = true;
}

void TXLSRowInfoList::SetHeight(int32_t Index, float Points) {
  if (TXLSRowInfo* r = GetOrCreateRowInfo(Index)) r->SetHeight(Points);
}

// Asks the row's own entry, because the default entry is flagged as set and would answer true for
// rows without one.
bool TXLSRowInfoList::IsHeightSet(int32_t Index) const {
  const TXLSRowInfo* r = GetRowInfo(Index);
  return r && r->FHeightSet;
}

void TXLSRowInfoList::SetHidden(int32_t Index, bool Value) {
  if (TXLSRowInfo* r = GetOrCreateRowInfo(Index)) r->FHidden = Value;
}

void TXLSRowInfoList::SetOutlineLevel(int32_t Index, int32_t Level) {
  if (!IsOutlineLevel(Level)) return;
  // As with columns, level 1 does not create an entry.
  TXLSRowInfo* r = Level == 1 ? GetRowInfo(Index) : GetOrCreateRowInfo(Index);
  if (r) r->SetOutlineLevel(Level);
}

int32_t TXLSRowInfoList::GetFirstVisible() const {
  for (int32_t i = 0; i <= MaxIndex; ++i)
    if (!GetHidden(i)) return i;
  return -1;
}

void TXLSRowInfoList::CopyRowFormat(int32_t dstrow, const TXLSRowInfo* Src) {
  TXLSRowInfo* r = Src ? GetOrCreateRowInfo(dstrow) : GetRowInfo(dstrow);
  if (!r || r == Src) return;
  // With no source and a negative FMinCol the entry has nothing left to hold, so it goes
  // altogether. FMinCol is otherwise left alone, as it belongs to the destination row.
  if (!Src && r->FMinCol < 0) {
    DeleteRow(dstrow);
    return;
  }
  // Without a source the row keeps an entry for its cells, with what a new
  // entry holds.
  TXLSRowInfo fresh;
  fresh.FHeight = FDefaultRowInfo.FHeight;
  const TXLSRowInfo& from = Src ? *Src : fresh;
  // An index without its flag is copied as 0, so that entry and format list agree.
  const int32_t xf = from.FXFIndexSet ? from.FXFIndex : 0;
  if (FXFList) FXFList->ReplaceIndex(r->FXFIndexSet ? r->FXFIndex : 0, xf);
  r->FXFIndex = xf;
  r->FXFIndexSet = from.FXFIndexSet;
  r->FHidden = from.FHidden;
  r->FHeight = from.FHeight;
  r->FHeightSet = from.FHeightSet;
  r->FUnsynced = from.FUnsynced;
  r->FOutlineLevel = from.FOutlineLevel;
}

void TXLSRowInfoList::_SetRowInfo(int32_t arow, uint16_t aheight, bool aisheight, int32_t axf, bool aisxf,
                                  bool aisHidden, uint8_t aoutlinelevel, bool unsynced) {
  TXLSRowInfo* r = GetOrCreateRowInfo(arow);
  if (!r) return;
  r->FHeight = aheight;
  r->FHeightSet = aisheight;
  // Index 4095 is treated like aisxf false: the row ends up with index 0 and the flag clear.
  const bool hasXF = aisxf && axf != 4095;
  if (FXFList) FXFList->ReplaceIndex(r->FXFIndexSet ? r->FXFIndex : 0, hasXF ? axf : 0);
  r->FXFIndex = hasXF ? axf : 0;
  r->FXFIndexSet = hasXF;
  r->FHidden = aisHidden;
  r->SetOutlineLevel(aoutlinelevel);
  r->FUnsynced = unsynced;
}

void TXLSRowInfoList::CalcMaxOutlineLevel() {
  int32_t highest = 1;
  TXLSRowInfo* r = nullptr;
  for (int32_t i = FindNextRow(0, r); i >= 0; i = i < MaxIndex ? FindNextRow(i + 1, r) : -1)
    highest = std::max(highest, r->GetOutlineLevel());
  FMaxOutlineLevel = static_cast<uint8_t>(highest - 1);
}

// Unlike FindNextCol, a negative start answers -1. rowinfo is written only when a row is found.
int32_t TXLSRowInfoList::FindNextRow(int32_t StartIndex, TXLSRowInfo*& rowinfo) const {
  if (StartIndex < 0 || StartIndex > MaxIndex) return -1;
  for (int32_t i = StartIndex; i <= MaxIndex;) {
    if (!FRows[static_cast<size_t>(i >> 16)]) {
      // Without a middle table, 65536 rows are passed over in one step; a missing or exhausted
      // leaf passes over the rest of its 256.
      i = (i | 0xFFFF) + 1;
      continue;
    }
    const Leaf* l = LeafOf(i);
    const int32_t slot = l ? l->Next(i & 255) : -1;
    if (slot >= 0) {
      const int32_t row = (i & ~255) | slot;
      rowinfo = GetRowInfo(row);
      return row;
    }
    i = (i | 255) + 1;
  }
  return -1;
}

int32_t TXLSRowInfoList::FindPrevRow(int32_t StartIndex) const {
  for (int32_t i = StartIndex > MaxIndex ? MaxIndex : StartIndex; i >= 0;) {
    if (!FRows[static_cast<size_t>(i >> 16)]) {
      // Goes to the last row of the middle table before: from 70000 to 65535.
      i = (i & ~0xFFFF) - 1;
      continue;
    }
    const Leaf* l = LeafOf(i);
    const int32_t slot = l ? l->Prev(i & 255) : -1;
    if (slot >= 0) return (i & ~255) | slot;
    i = (i & ~255) - 1;
  }
  return -1;
}

}  // namespace rz
