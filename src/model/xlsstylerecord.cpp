/*
 * Builds binary records in steps: NewRecord writes the header with a zero length, the caller
 * appends its data, and FinishRecord then fills in the length. Texts are cut to the limit of their
 * length field before they are appended. OrRecordLong instead adds bits to a record whose bytes
 * are already there.
 */
#include "model/xlsstylerecord.h"

#include "platform/codepages.h"

namespace rz {

namespace {

std::u16string_view CutText(std::u16string_view Text, size_t Max) {
  if (Text.size() <= Max) return Text;
  size_t n = Max;
  // With Max 255 and a high surrogate as the 255th unit, 254 units remain.
  if (n > 0 && Text[n - 1] >= 0xD800 && Text[n - 1] <= 0xDBFF) --n;  // keep pairs whole
  return Text.substr(0, n);
}

// 8-bit text of at most Max bytes, cut at a character boundary.
RawByteString EncodeCut(std::u16string_view Text, int CodePage, size_t Max) {
  std::u16string_view t = CutText(Text, Max);
  RawByteString bytes = WideToCodePage(t, CodePage);
  // Code pages may need several bytes per character, so the text is shortened by a character and
  // encoded again until it fits.
  while (bytes.size() > Max) {
    t = CutText(t, t.size() - 1);
    bytes = WideToCodePage(t, CodePage);
  }
  return bytes;
}

}  // namespace

std::unique_ptr<TXLSBlob> NewRecord(uint16_t Id, uint32_t Capacity) {
  auto record = std::make_unique<TXLSBlob>(Capacity);
  record->AddWord(Id);
  record->AddWord(0);
  return record;
}

void FinishRecord(TXLSBlob& Record) {
  // The length field follows the 2-byte id and leaves out the 4 header bytes.
  Record.SetWord(static_cast<uint16_t>(Record.GetDataSize() - RecordHeaderSize), 2);
}

void AddRecordText(TXLSBlob& Record, std::u16string_view Text, int FileFormat, int CodePage, int Biff8LengthBytes) {
  if (FileFormat == FileFormatBIFF5) {
    const RawByteString bytes = EncodeCut(Text, CodePage, MaxRecordTextLength);
    Record.AddByte(static_cast<uint8_t>(bytes.size()));
    Record.AddString(bytes);
    return;
  }
  const std::u16string_view t = CutText(Text, MaxRecordTextLength);
  if (Biff8LengthBytes == 1)
    Record.AddByte(static_cast<uint8_t>(t.size()));
  else
    Record.AddWord(static_cast<uint16_t>(t.size()));
  Record.AddByte(1);
  Record.AddWideString(t);
}

void OrRecordLong(TXLSBlob& Record, uint32_t DataOffset, uint32_t Bits) {
  const uint32_t at = RecordHeaderSize + DataOffset;
  Record.SetLong(Record.GetLong(at) | Bits, at);
}

}  // namespace rz
