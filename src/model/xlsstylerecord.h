// Helpers shared by the record builders of the format lists (FONT, FORMAT,
// STYLE and XF records of the binary format).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "model/xlsblob.h"

namespace rz {

// File-format codes of the saves that build binary records.
constexpr int FileFormatBIFF5 = 1;
constexpr int FileFormatBIFF8 = 2;

constexpr uint32_t RecordHeaderSize = 4;
// Longest text that a record's length field takes (font, format and style names).
constexpr size_t MaxRecordTextLength = 255;

// A record with its id and a length to be filled in by FinishRecord.
std::unique_ptr<TXLSBlob> NewRecord(uint16_t Id, uint32_t Capacity);
// Sets the record's length field to its data length.
void FinishRecord(TXLSBlob& Record);

// Appends Text as a record string. BIFF8: the length in characters
// (Biff8LengthBytes 1 or 2), option byte 1 and UTF-16LE. BIFF5: the length in
// bytes (1 byte) and the text in CodePage. Texts are cut to 255 characters
// (BIFF5: 255 bytes), never inside a surrogate pair.
void AddRecordText(TXLSBlob& Record, std::u16string_view Text, int FileFormat, int CodePage, int Biff8LengthBytes);

// Value masked to Width bits and shifted left by Shift.
constexpr uint32_t RecordBits(uint32_t Value, uint32_t Width, uint32_t Shift) {
  return (Value & ((1u << Width) - 1)) << Shift;
}
// ORs Bits into the 32-bit word at the record data offset DataOffset.
void OrRecordLong(TXLSBlob& Record, uint32_t DataOffset, uint32_t Bits);

}  // namespace rz
