#include "model/xlsrowcolinfo.h"

#include <bit>

namespace rz {

template <class Entry>
int32_t TXLSInfoBlock<Entry>::Next(int32_t from) const {
  for (int32_t w = from >> 6; w < 4; ++w) {
    uint64_t bits = Used[static_cast<size_t>(w)];
    if (w == from >> 6) bits &= ~uint64_t{0} << (from & 63);
    if (bits) return w * 64 + std::countr_zero(bits);
  }
  return -1;
}

template <class Entry>
int32_t TXLSInfoBlock<Entry>::Prev(int32_t from) const {
  for (int32_t w = from >> 6; w >= 0; --w) {
    uint64_t bits = Used[static_cast<size_t>(w)];
    if (w == from >> 6 && (from & 63) != 63) bits &= (uint64_t{1} << ((from & 63) + 1)) - 1;
    if (bits) return w * 64 + 63 - std::countl_zero(bits);
  }
  return -1;
}

template struct TXLSInfoBlock<TXLSColumnInfo>;
template struct TXLSInfoBlock<TXLSRowInfo>;

namespace {

// Keeps first..last and count over a set of indexes when Index joins it.
void WidenBounds(int32_t Index, int32_t& first, int32_t& last, int32_t& count) {
  if (count == 0 || Index < first) first = Index;
  if (count == 0 || Index > last) last = Index;
  ++count;
}

// Index has left the set; next/prev find the remaining neighbours.
template <class FindNext, class FindPrev>
void NarrowBounds(int32_t Index, int32_t& first, int32_t& last, int32_t& count, FindNext next, FindPrev prev) {
  if (--count == 0) {
    first = last = 0;
    return;
  }
  if (Index == first) first = next(Index);
  if (Index == last) last = prev(Index);
}

}  // namespace

bool TXLSColumnInfo::isEqual(const TXLSColumnInfo* Other) const {
  return Other && FWidth == Other->FWidth && FXFIndex == Other->FXFIndex && FOutlineLevel == Other->FOutlineLevel &&
         FHidden == Other->FHidden;
}

// ---- columns ----

TXLSColumnInfoList::TXLSColumnInfoList(TXLSFormatRefs* XFList) : FXFList(XFList) {}
TXLSColumnInfoList::~TXLSColumnInfoList() = default;

TXLSColumnInfo* TXLSColumnInfoList::GetColumnInfo(int32_t Index) const {
  if (Index < 0 || Index > MaxIndex) return nullptr;
  Block* b = FColumns[static_cast<size_t>(Index >> 8)].get();
  return b && b->Test(Index & 255) ? &b->Entries[static_cast<size_t>(Index & 255)] : nullptr;
}

const TXLSColumnInfo& TXLSColumnInfoList::GetOrDefaultColumnInfo(int32_t Index) const {
  const TXLSColumnInfo* c = GetColumnInfo(Index);
  return c ? *c : FDefaultColInfo;
}

TXLSColumnInfo* TXLSColumnInfoList::GetOrCreateColumnInfo(int32_t Index) {
  if (Index < 0 || Index > MaxIndex) return nullptr;
  if (TXLSColumnInfo* c = GetColumnInfo(Index)) return c;
  auto& b = FColumns[static_cast<size_t>(Index >> 8)];
  if (!b) b = std::make_unique<Block>();
  b->Set(Index & 255);
  TXLSColumnInfo& c = b->Entries[static_cast<size_t>(Index & 255)];
  c = TXLSColumnInfo{};
  c.FWidth = FDefaultColInfo.FWidth;
  c.FXFIndex = FDefaultColInfo.FXFIndex;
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
  if (FXFList) FXFList->ReplaceIndex(c->FXFIndex, 0);
  FColumns[static_cast<size_t>(Index >> 8)]->Reset(Index & 255);
  Narrow(Index);
}

void TXLSColumnInfoList::SetXF(int32_t Index, int32_t XF) {
  TXLSColumnInfo* c = GetOrCreateColumnInfo(Index);
  if (!c) return;
  if (FXFList) FXFList->ReplaceIndex(c->FXFIndex, XF);
  c->FXFIndex = XF;
}

int32_t TXLSColumnInfoList::FindNextCol(int32_t StartIndex) const {
  for (int32_t i = StartIndex < 0 ? 0 : StartIndex; i <= MaxIndex; i = (i | 255) + 1) {
    const Block* b = FColumns[static_cast<size_t>(i >> 8)].get();
    const int32_t slot = b ? b->Next(i & 255) : -1;
    if (slot >= 0) return (i & ~255) | slot;
  }
  return -1;
}

int32_t TXLSColumnInfoList::FindPrevCol(int32_t StartIndex) const {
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
  r.FHeight = FDefaultRowInfo.FHeight;
  Widen(Index);
  return &r;
}

void TXLSRowInfoList::Widen(int32_t Index) { WidenBounds(Index, FMinRow, FMaxRow, FRowCount); }

void TXLSRowInfoList::Narrow(int32_t Index) {
  TXLSRowInfo* unused = nullptr;
  NarrowBounds(
      Index, FMinRow, FMaxRow, FRowCount, [&](int32_t i) { return FindNextRow(i, unused); },
      [this](int32_t i) { return FindPrevRow(i); });
}

void TXLSRowInfoList::DeleteRow(int32_t Index) {
  TXLSRowInfo* r = GetRowInfo(Index);
  if (!r) return;
  if (FXFList && r->FXFIndexSet) FXFList->ReplaceIndex(r->FXFIndex, 0);
  LeafOf(Index)->Reset(Index & 255);
  Narrow(Index);
}

// Compared with what a new entry holds (the default height not flagged as
// set): such an entry carries nothing a row without an entry would not show.
bool TXLSRowInfoList::IsEqualsToDefault(const TXLSRowInfo& Entry) const {
  TXLSRowInfo fresh;
  fresh.FHeight = FDefaultRowInfo.FHeight;
  return Entry.FHeight == fresh.FHeight && Entry.FHeightSet == fresh.FHeightSet && Entry.FXFIndex == fresh.FXFIndex &&
         Entry.FXFIndexSet == fresh.FXFIndexSet && Entry.FHidden == fresh.FHidden &&
         Entry.FUnsynced == fresh.FUnsynced && Entry.FOutlineLevel == fresh.FOutlineLevel;
}

int32_t TXLSRowInfoList::GetXF(int32_t Index) const {
  if (Index < 0) return 0;
  const TXLSRowInfo& r = GetOrDefaultRowInfo(Index);
  return r.FXFIndexSet ? r.FXFIndex : 0;
}

void TXLSRowInfoList::SetXF(int32_t Index, int32_t XF) {
  TXLSRowInfo* r = GetOrCreateRowInfo(Index);
  if (!r) return;
  if (FXFList) FXFList->ReplaceIndex(r->FXFIndexSet ? r->FXFIndex : 0, XF);
  r->FXFIndex = XF;
  r->FXFIndexSet = true;
}

int32_t TXLSRowInfoList::FindNextRow(int32_t StartIndex, TXLSRowInfo*& rowinfo) const {
  if (StartIndex < 0 || StartIndex > MaxIndex) return -1;
  for (int32_t i = StartIndex; i <= MaxIndex;) {
    if (!FRows[static_cast<size_t>(i >> 16)]) {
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
