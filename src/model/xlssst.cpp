/*
 * Keeps texts with reference counts and writes the live ones as shared string records. Texts sit
 * in slots numbered from 1; a hash index chains the slots through Next, with 0 ending a chain, and
 * released slots are reused. FTotalCount counts references and FUniqueCount live texts, and both
 * go into the saved data. For a save, InitExtIndex numbers the live slots and AddSSTData writes
 * them in that same order, so the table must not change between the two.
 */
#include "model/xlssst.h"

#include <algorithm>
#include <cstring>

#include "model/xlsblob.h"
#include "model/xlshash.h"

namespace rz {

namespace {

// Adding and looking up both cut first, so an overlong text is found again under its shortened
// form.
std::u16string_view CutToMax(std::u16string_view s) {
  if (s.size() <= TXLSStringTable::MaxTextLength) return s;
  size_t n = TXLSStringTable::MaxTextLength;
  if (s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF) --n;  // keep surrogate pairs whole
  return s.substr(0, n);
}

bool SameText(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

}  // namespace

TXLSStringTable::TXLSStringTable() : FFields(8, 0) {}
TXLSStringTable::~TXLSStringTable() = default;

int32_t TXLSStringTable::GetHashValue(std::u16string_view Key) const {
  Key = CutToMax(Key);
  return Find(Key, WideStringHash(Key));
}

int32_t TXLSStringTable::Find(std::u16string_view Key, uint32_t Hash) const {
  // The mask reaches each chain only while their number is a power of two, which GrowIndex keeps
  // by doubling.
  for (int32_t i = FFields[Hash & FieldMaxValue]; i != 0; i = At(i).Next) {
    const Slot& s = At(i);
    if (s.Hash == Hash && s.Text == Key) return i;
  }
  return -1;
}

void TXLSStringTable::GrowIndex() {
  const uint32_t count = (FieldMaxValue + 1) * 2;
  FieldMaxValue = count - 1;
  // Old heads must be cleared before relinking, since Link pushes onto whatever head it finds.
  std::fill(FFields.begin(), FFields.end(), 0);
  FFields.resize(count, 0);
  for (int32_t i = 1; i <= FSCount; ++i) {
    if (At(i).RefCount > 0) Link(i);
  }
}

void TXLSStringTable::Link(int32_t Index) {
  Slot& s = At(Index);
  int32_t& head = Head(s.Hash);
  s.Next = head;
  head = Index;
}

void TXLSStringTable::Unlink(int32_t Index) {
  for (int32_t* link = &Head(At(Index).Hash); *link != 0; link = &At(*link).Next) {
    if (*link == Index) {
      *link = At(Index).Next;
      return;
    }
  }
}

int32_t TXLSStringTable::NewSlot() {
  if (!FEArray.empty()) {
    const int32_t index = FEArray.back();
    FEArray.pop_back();
    return index;
  }
  if (static_cast<size_t>(FSCount) >= FSArray.size() * kBlockSlots) FSArray.push_back(std::make_unique<Block>());
  // FSCount is the highest slot number in the range, free slots below it included, not the number
  // of texts.
  return ++FSCount;
}

int32_t TXLSStringTable::AddReference(int32_t Index) {
  ++FTotalCount;
  ++At(Index).RefCount;
  return Index;
}

int32_t TXLSStringTable::AddAt(int32_t Hint, std::u16string_view Value) {
  Value = CutToMax(Value);
  // A matching hint saves the hashing and the chain walk.
  if (InUse(Hint) && SameText(At(Hint).Text, Value)) return AddReference(Hint);
  return Add(Value);
}

int32_t TXLSStringTable::Add(std::u16string_view Value) {
  Value = CutToMax(Value);
  const uint32_t hash = WideStringHash(Value);
  const int32_t found = Find(Value, hash);
  if (found > 0) return AddReference(found);
  ++FTotalCount;
  ++FUniqueCount;
  // Growing comes before the new slot has a reference. Otherwise GrowIndex would link the slot,
  // the Link below would link it again, and it could become its own Next. With FieldMaxValue 7,
  // the ninth text doubles the 8 chains to 16.
  if (FieldCount > static_cast<int32_t>(FieldMaxValue)) GrowIndex();
  const int32_t index = NewSlot();
  Slot& s = At(index);
  s.Text = WideString(Value);
  s.RefCount = 1;
  s.SaveIndex = -1;
  s.Hash = hash;
  Link(index);
  ++FieldCount;
  return index;
}

void TXLSStringTable::ReleaseSlot(int32_t Index) {
  --FUniqueCount;
  Unlink(Index);
  --FieldCount;
  At(Index).Text.clear();
  // Only the last slot shrinks the range; one in the middle is kept for reuse, as callers hold
  // slot numbers and nothing may shift.
  if (Index != FSCount) {
    FEArray.push_back(Index);
    return;
  }
  --FSCount;
  while (FSArray.size() * kBlockSlots >= static_cast<size_t>(FSCount) + 150) FSArray.pop_back();
}

void TXLSStringTable::Remove(int32_t Index) {
  if (!InUse(Index)) return;
  --FTotalCount;
  if (--At(Index).RefCount == 0) ReleaseSlot(Index);
}

int32_t TXLSStringTable::Replace(int32_t OldIndex, std::u16string_view Value) {
  Remove(OldIndex);
  return Add(Value);
}

void TXLSStringTable::ReplaceIndex(int32_t OldIndex, int32_t NewIndex) {
  if (OldIndex == NewIndex) return;
  // A target not in use counts as no text, so the old reference is just given up.
  if (NewIndex > 0 && !InUse(NewIndex)) NewIndex = 0;
  if (NewIndex > 0) {
    ++FTotalCount;
    ++At(NewIndex).RefCount;
  }
  if (OldIndex > 0) Remove(OldIndex);
}

WideString TXLSStringTable::GetValue(int32_t Index) const {
  if (Index < 1 || Index > FSCount) return WideString();
  return At(Index).Text;
}

int32_t TXLSStringTable::GetRefCount(int32_t Index) const { return InUse(Index) ? At(Index).RefCount : 0; }

void TXLSStringTable::InitExtIndex() {
  int32_t next = 0;
  for (int32_t i = 1; i <= FSCount; ++i) {
    Slot& s = At(i);
    // With slot 2 free, slots 1 to 3 get 0, -1 and 1.
    s.SaveIndex = s.RefCount > 0 ? next++ : -1;
  }
}

int32_t TXLSStringTable::GetExtIndex(int32_t Index) const {
  if (Index < 1 || Index > FSCount) return -1;
  return At(Index).SaveIndex;
}

namespace {

constexpr uint16_t kSST = 0x00FC;
constexpr uint16_t kEXTSST = 0x00FF;
constexpr uint16_t kCONTINUE = 0x003C;

// Builds the SST with its CONTINUE records and, beside it, the EXTSST index
// of every bucket's first string.
class TSSTBuilder {
 public:
  TSSTBuilder(TXLSBlobList& out, uint32_t offset, uint16_t limit, int32_t total, int32_t unique)
      : FOut(out), FPos(offset), FLimit(limit), FTotal(total), FUnique(unique),
        FBucket(std::max<uint32_t>(static_cast<uint32_t>(unique) / 128 + 1, 8)) {}

  void Store(std::u16string_view text) {
    bool isNew = true;
    // The first text of each bucket is indexed; 2000 texts give buckets of 2000 / 128 + 1 = 16.
    const bool indexed = FCount++ % FBucket == 0;
    while (true) {
      if (!FRec) OpenRecord();
      // A new text carries a length word and a flag byte, a continued piece the flag byte alone.
      const uint32_t h = isNew ? 3 : 1;
      const uint32_t room = FLimit + 4u - FRec->GetDataSize();
      const uint64_t need = 2 * uint64_t{text.size()} + h;
      if (isNew && need > room && room < h + 2) {  // not one character fits: start afresh
        CloseRecord();
        continue;
      }
      // Runs after any change of record and before the text is written, so the entry points at the
      // text's first byte.
      if (isNew && indexed) AddIndexEntry();
      // With 12 bytes of room, a 10-character text needs 23: (12 - 3) / 2 = 4 characters go here
      // and 6 into the next CONTINUE.
      const size_t k = need <= room ? text.size() : (room - h) / 2;
      WritePiece(text, k, isNew);
      if (k == text.size()) return;
      text.remove_prefix(k);
      CloseRecord();
      isNew = false;
    }
  }

  void Finish() {
    if (FRec && FRec->GetDataSize() > 4) CloseRecord();
    if (FExt) Close(FExt, FExtList);
    FOut.AppendList(FExtList);
  }

 private:
  void WritePiece(std::u16string_view text, size_t k, bool isNew) {
    if (isNew) FRec->AddWord(static_cast<uint16_t>(text.size()));
    FRec->AddByte(1);
    FRec->AddWideString(text.substr(0, k));
    FPos += (isNew ? 3 : 1) + 2 * static_cast<uint32_t>(k);
  }

  std::unique_ptr<TXLSBlob> Header(bool first, uint16_t id) {
    auto rec = std::make_unique<TXLSBlob>(FLimit + 4u);
    rec->AddWord(first ? id : kCONTINUE);
    // The length stays 0 until Close fills it in.
    rec->AddWord(0);
    return rec;
  }

  void OpenRecord() {
    const bool first = FFirstSST;
    FRec = Header(FFirstSST, kSST);
    FPos += 4;
    if (first) {
      FRec->AddLong(static_cast<uint32_t>(FTotal));
      FRec->AddLong(static_cast<uint32_t>(FUnique));
      FPos += 8;
      FFirstSST = false;
    }
  }

  void AddIndexEntry() {
    if (FExt && FExt->GetDataSize() + 8u > FLimit + 4u) Close(FExt, FExtList);
    if (!FExt) {
      const bool first = FFirstExt;
      FExt = Header(FFirstExt, kEXTSST);
      if (first) FExt->AddWord(static_cast<uint16_t>(FBucket));
      FFirstExt = false;
    }
    FExt->AddLong(FPos);
    FExt->AddWord(static_cast<uint16_t>(FRec->GetDataSize()));
    FExt->AddWord(0);
  }

  static void Close(std::unique_ptr<TXLSBlob>& rec, TXLSBlobList& list) {
    rec->SetWord(static_cast<uint16_t>(rec->GetDataSize() - 4), 2);
    // The pointer is given away here; finding it null is how Store and AddIndexEntry know to open
    // the next record.
    list.Append(std::move(rec));
  }
  void CloseRecord() { Close(FRec, FOut); }

  TXLSBlobList& FOut;
  uint32_t FPos;
  uint16_t FLimit;
  int32_t FTotal, FUnique;
  uint32_t FBucket;
  uint32_t FCount = 0;
  bool FFirstSST = true, FFirstExt = true;
  std::unique_ptr<TXLSBlob> FRec, FExt;
  TXLSBlobList FExtList;
};

}  // namespace

int TXLSStringTable::AddSSTData(TXLSBlobList& DataList, uint32_t Offset) const {
  // Offset must be the stream position of the first record, since the index entries are counted on
  // from it.
  TSSTBuilder builder(DataList, Offset, FBiffSizeLimit, FTotalCount, FUniqueCount);
  for (int32_t i = 1; i <= FSCount; ++i) {
    if (At(i).RefCount > 0) builder.Store(At(i).Text);
  }
  builder.Finish();
  return 1;
}

}  // namespace rz
