/*
 * Turns row and column entries, and the defaults of both lists, into binary records for saving. A
 * common helper writes the record header, then each builder appends the body. Format indexes go
 * through one conversion that reads save indexes, so those must be assigned before a builder runs.
 * The entry builders also pass outline levels back, into the list and into the caller's running
 * maximum.
 */
#include "model/xlsrowcolrecords.h"

#include <algorithm>

#include "model/xlsaddress.h"
#include "model/xlslist2.h"
#include "model/xlsstylexf.h"

namespace rz {

namespace {

// Size counts the body alone, so callers must append exactly that many bytes: 12 means six words.
std::unique_ptr<TXLSBlob> Record(uint16_t Id, uint16_t Size) {
  auto blob = std::make_unique<TXLSBlob>(Size + 4u);
  blob->AddWord(Id);
  blob->AddWord(Size);
  return blob;
}

// The height of DEFAULTROWHEIGHT, which rows without their own take too.
uint16_t DefaultRowHeight(TXLSRowInfoList& Rows) {
  const TXLSRowInfo& def = Rows.GetDefaultRowInfo();
  return def.FHeightSet ? def.FHeight : 255;
}

// Whether the previous or the next row has another outline level; the first
// row has no previous one.
bool OutlineLevelChanges(const TXLSRowInfoList& Rows, int32_t Index, int32_t Level) {
  // A neighbour without an entry answers with the default entry's level.
  return (Index > 0 && Rows.GetOutlineLevel(Index - 1) != Level) || Rows.GetOutlineLevel(Index + 1) != Level;
}

}  // namespace

uint16_t SavedXFIndex(const TXLSObjectKeyList& XFs, int32_t XF) {
  // Save index 16 is stored as 15; without the clamp a save index of 0 would wrap to 65535 in the
  // cast.
  return static_cast<uint16_t>(std::max(XFs.GetSaveIndex(XF == 0 ? DefaultCellXF : XF) - 1, 0));
}

std::unique_ptr<TXLSBlob> GetColInfoBlob(TXLSColumnInfoList& Cols, const TXLSObjectKeyList& XFs, int32_t Index,
                                         int32_t, int32_t Count, int32_t& MaxLevel) {
  const TXLSColumnInfo* c = Cols.GetColumnInfo(Index);
  if (!c || Count < 1) return nullptr;
  const int32_t last = Index + Count - 1;
  auto blob = Record(0x007D, 12);
  blob->AddWord(static_cast<uint16_t>(Index));
  // A single column at BiffMaxCol stores its own index, while a longer run ending there stores
  // 256.
  blob->AddWord(static_cast<uint16_t>(Count >= 2 && last == BiffMaxCol ? 256 : last));
  blob->AddWord(c->FWidth);
  blob->AddWord(c->FXFIndex >= 1 ? SavedXFIndex(XFs, c->FXFIndex) : 0);
  // Bit 0 is the hidden flag, bit 1 is set in each record, and level - 1 sits in bits 8 to 10:
  // hidden at level 3 gives 0x0203.
  blob->AddWord(static_cast<uint16_t>((c->FHidden ? 1 : 0) | 2 | (c->FOutlineLevel & 7) << 8));
  blob->AddWord(2);
  Cols.NoteOutlineLevel(c->GetOutlineLevel());
  MaxLevel = std::max<int32_t>(MaxLevel, c->FOutlineLevel & 7);
  return blob;
}

std::unique_ptr<TXLSBlob> GetDefColInfoBlob(TXLSColumnInfoList& Cols) {
  const uint16_t width = Cols.GetDefaultColInfo().FWidth;
  if (width == 2340) return nullptr;
  auto blob = Record(0x0099, 2);
  blob->AddWord(width);
  return blob;
}

std::unique_ptr<TXLSBlob> GetDefColWidthBlob() {
  auto blob = Record(0x0055, 2);
  blob->AddWord(8);
  return blob;
}

std::unique_ptr<TXLSBlob> GetRowInfoBlob(TXLSRowInfoList& Rows, const TXLSObjectKeyList& XFs, int32_t Index,
                                         int32_t& MaxLevel) {
  auto blob = Record(0x0208, 16);
  blob->AddWord(static_cast<uint16_t>(Index & 0xFFFF));
  const TXLSRowInfo* r = Rows.GetRowInfo(Index);
  if (!r) {
    const uint16_t words[] = {0, 0, DefaultRowHeight(Rows), 0, 0, 0x0100, 15};
    for (uint16_t word : words) blob->AddWord(word);
    return blob;
  }
  blob->AddWord(static_cast<uint16_t>(std::clamp(r->FMinCol, 0, BiffMaxCol)));
  // One past the last cell column: cells in columns 2 to 5 give 2 and 6, a row without cells gives
  // 0 and 0.
  blob->AddWord(static_cast<uint16_t>(r->FMaxCol < 0 ? 0 : std::min(r->FMaxCol, BiffMaxCol) + 1));
  blob->AddWord(r->FHeightSet ? r->FHeight : DefaultRowHeight(Rows));
  blob->AddWord(0);
  blob->AddWord(0);
  uint16_t options = 0x0100 | (r->FOutlineLevel & 7);
  if (r->FXFIndexSet) options |= 0x0080;
  if (r->FHidden) options |= 0x0020;
  if (r->FHeightSet && !r->FHidden && r->FUnsynced) options |= 0x0040;
  if (OutlineLevelChanges(Rows, Index, r->GetOutlineLevel())) options |= 0x0010;
  blob->AddWord(options);
  blob->AddWord(r->FXFIndexSet ? SavedXFIndex(XFs, r->FXFIndex) : 15);
  Rows.NoteOutlineLevel(r->GetOutlineLevel());
  MaxLevel = std::max<int32_t>(MaxLevel, r->FOutlineLevel & 7);
  return blob;
}

std::unique_ptr<TXLSBlob> GetDefRowInfoBlob(TXLSRowInfoList& Rows) {
  auto blob = Record(0x0225, 4);
  blob->AddWord(0);
  blob->AddWord(DefaultRowHeight(Rows));
  return blob;
}

}  // namespace rz
