// TXLSStringTable: the workbook's shared strings with reference counts, and
// the SST/EXTSST records of a binary save. Indexes are 1-based slots; a slot
// freed in the middle is reused by the next new text, so the index of a live
// string never moves.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sysutils.h"

namespace rz {

class TXLSBlobList;

class TXLSStringTable {
 public:
  // The longest text kept: the SST character count is 16 bits.
  static constexpr size_t MaxTextLength = 32767;

  TXLSStringTable();
  TXLSStringTable(const TXLSStringTable&) = delete;
  TXLSStringTable& operator=(const TXLSStringTable&) = delete;
  ~TXLSStringTable();

  // The slot of Value (cut to MaxTextLength) with one more reference.
  int32_t Add(std::u16string_view Value);
  // Add, looking first at slot Hint (any number): when it holds Value, it
  // takes the reference without a search.
  int32_t AddAt(int32_t Hint, std::u16string_view Value);
  // Gives one reference of slot Index back; a slot reaching 0 is freed.
  // Indexes outside 1..Count and free slots are ignored.
  void Remove(int32_t Index);
  int32_t Replace(int32_t OldIndex, std::u16string_view Value);
  // Moves one reference from OldIndex to NewIndex (a slot in use; others
  // are ignored). Either may be 0 for "none".
  void ReplaceIndex(int32_t OldIndex, int32_t NewIndex);

  bool KeyExists(std::u16string_view Key) const { return GetHashValue(Key) > 0; }
  // The slot of a text, -1 when absent.
  int32_t GetHashValue(std::u16string_view Key) const;
  // The text of a slot; empty for a free slot or outside 1..Count.
  WideString GetValue(int32_t Index) const;
  int32_t GetRefCount(int32_t Index) const;

  // Gives the referenced slots their save indexes 0, 1, ... in slot order;
  // the others -1.
  void InitExtIndex();
  // The save index of a slot; -1 outside 1..Count.
  int32_t GetExtIndex(int32_t Index) const;

  // Appends the SST record with its CONTINUE records and the EXTSST record
  // (nothing when no string is referenced). Offset: the stream position at
  // which the SST record begins. Result 1.
  int AddSSTData(TXLSBlobList& DataList, uint32_t Offset) const;
  // The largest record body the builder may produce: 8224 (BIFF8), 2080 (BIFF5).
  void SetBiffSizeLimit(uint16_t Limit) { FBiffSizeLimit = Limit; }

  int32_t Count() const noexcept { return FSCount; }
  int32_t TotalCount() const noexcept { return FTotalCount; }
  int32_t UniqueCount() const noexcept { return FUniqueCount; }

 private:
  static constexpr int32_t kBlockSlots = 100;
  struct Slot {
    WideString Text;
    int32_t SaveIndex = -1;
    int32_t RefCount = 0;
    uint32_t Hash = 0;
    int32_t Next = 0;  // next slot of the same hash chain; 0 ends it
  };
  using Block = std::array<Slot, kBlockSlots>;

  Slot& At(int32_t Index) { return (*FSArray[static_cast<size_t>((Index - 1) / kBlockSlots)])[(Index - 1) % kBlockSlots]; }
  const Slot& At(int32_t Index) const { return const_cast<TXLSStringTable*>(this)->At(Index); }
  bool InUse(int32_t Index) const { return Index >= 1 && Index <= FSCount && At(Index).RefCount > 0; }
  int32_t& Head(uint32_t hash) { return FFields[hash & FieldMaxValue]; }
  int32_t NewSlot();
  void Link(int32_t Index);
  void Unlink(int32_t Index);
  void GrowIndex();
  void ReleaseSlot(int32_t Index);
  int32_t AddReference(int32_t Index);
  int32_t Find(std::u16string_view Key, uint32_t Hash) const;

  std::vector<std::unique_ptr<Block>> FSArray;
  int32_t FSCount = 0;
  std::vector<int32_t> FEArray;  // free slots, most recently freed last
  int32_t FTotalCount = 0;
  int32_t FUniqueCount = 0;
  std::vector<int32_t> FFields;  // chain heads of the text index
  uint32_t FieldMaxValue = 7;
  int32_t FieldCount = 0;
  uint16_t FBiffSizeLimit = 8224;
};

}  // namespace rz
