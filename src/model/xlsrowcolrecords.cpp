#include "model/xlsrowcolrecords.h"

#include <algorithm>

#include "model/xlsaddress.h"
#include "model/xlslist2.h"

namespace rz {

namespace {

std::unique_ptr<TXLSBlob> Record(uint16_t Id, uint16_t Size) {
  auto blob = std::make_unique<TXLSBlob>(Size + 4u);
  blob->AddWord(Id);
  blob->AddWord(Size);
  return blob;
}

uint16_t SavedXF(const TXLSObjectKeyList& XFs, int32_t XF) {
  return XF >= 1 ? static_cast<uint16_t>(std::max(XFs.GetSaveIndex(XF) - 1, 0)) : 0;
}

}  // namespace

std::unique_ptr<TXLSBlob> GetColInfoBlob(TXLSColumnInfoList& Cols, const TXLSObjectKeyList& XFs, int32_t Index,
                                         int32_t, int32_t Count) {
  const TXLSColumnInfo* c = Cols.GetColumnInfo(Index);
  if (!c || Count < 1) return nullptr;
  const int32_t last = Index + Count - 1;
  auto blob = Record(0x007D, 12);
  blob->AddWord(static_cast<uint16_t>(Index));
  blob->AddWord(static_cast<uint16_t>(Count >= 2 && last == BiffMaxCol ? 256 : last));
  blob->AddWord(c->FWidth);
  blob->AddWord(SavedXF(XFs, c->FXFIndex));
  blob->AddWord(static_cast<uint16_t>((c->FHidden ? 1 : 0) | 2 | (c->FOutlineLevel & 7) << 8));
  blob->AddWord(2);
  Cols.NoteOutlineLevel(c->GetOutlineLevel());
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

std::unique_ptr<TXLSBlob> GetRowInfoBlob(TXLSRowInfoList& Rows, const TXLSObjectKeyList& XFs, int32_t Index) {
  auto blob = Record(0x0208, 16);
  blob->AddWord(static_cast<uint16_t>(Index & 0xFFFF));
  const TXLSRowInfo* r = Rows.GetRowInfo(Index);
  if (!r) {
    for (uint16_t word : {0, 0, 255, 0, 0, 0x0100, 15}) blob->AddWord(word);
    return blob;
  }
  const bool hasCells = r->FMinCol >= 0 && r->FMaxCol >= 0;
  blob->AddWord(static_cast<uint16_t>(hasCells ? std::min(r->FMinCol, 0xFFFF) : 0));
  blob->AddWord(static_cast<uint16_t>(hasCells ? std::min(r->FMaxCol, BiffMaxCol) + 1 : 0));
  blob->AddWord(r->FHeightSet ? r->FHeight : 255);
  blob->AddWord(0);
  blob->AddWord(0);
  const int32_t level = r->GetOutlineLevel();
  const bool levelChanges = Rows.GetOutlineLevel(Index - 1) != level || Rows.GetOutlineLevel(Index + 1) != level;
  uint16_t options = 0x0100 | (r->FOutlineLevel & 7);
  if (r->FXFIndexSet) options |= 0x0080;
  if (r->FHidden) options |= 0x0020;
  if (r->FHeightSet && !r->FHidden && r->FUnsynced) options |= 0x0040;
  if (levelChanges) options |= 0x0010;
  blob->AddWord(options);
  blob->AddWord(r->FXFIndexSet ? SavedXF(XFs, r->FXFIndex) : 15);
  Rows.NoteOutlineLevel(level);
  return blob;
}

std::unique_ptr<TXLSBlob> GetDefRowInfoBlob(TXLSRowInfoList& Rows) {
  const TXLSRowInfo& def = Rows.GetDefaultRowInfo();
  auto blob = Record(0x0225, 4);
  blob->AddWord(0);
  blob->AddWord(def.FHeightSet ? def.FHeight : 255);
  return blob;
}

}  // namespace rz
