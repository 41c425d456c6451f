// A bounds-checked view of one record body: every field that lies beyond
// the body reads as 0 (texts as the characters that fit), so that the
// record handlers never read past the buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "model/xlsblob.h"
#include "platform/sysutils.h"

namespace rz {

class TXLSRecordBody {
 public:
  TXLSRecordBody() = default;
  TXLSRecordBody(const uint8_t* Data, uint32_t Size) : FData(Data), FSize(Data ? Size : 0) {}
  explicit TXLSRecordBody(const TXLSBlob* Blob)
      : TXLSRecordBody(Blob ? Blob->GetBuff() : nullptr, Blob ? Blob->GetDataSize() : 0) {}

  uint32_t Size() const noexcept { return FSize; }
  const uint8_t* Data() const noexcept { return FData; }
  bool Has(uint32_t Pos, uint32_t Count) const noexcept { return Pos <= FSize && Count <= FSize - Pos; }

  uint8_t Byte(uint32_t Pos) const noexcept { return Has(Pos, 1) ? FData[Pos] : 0; }
  uint16_t Word(uint32_t Pos) const noexcept {
    return Has(Pos, 2) ? static_cast<uint16_t>(FData[Pos] | FData[Pos + 1] << 8) : 0;
  }
  uint32_t Long(uint32_t Pos) const noexcept {
    return Has(Pos, 4) ? static_cast<uint32_t>(Word(Pos)) | static_cast<uint32_t>(Word(Pos + 2)) << 16 : 0;
  }
  double Double(uint32_t Pos) const noexcept;
  // The body's bytes in a blob of their own.
  std::unique_ptr<TXLSBlob> Copy() const;

  // Count 8-bit characters at Pos in CodePage, cut at the end of the body.
  WideString Text8(uint32_t Pos, uint32_t Count, uint32_t CodePage) const;
  // Count UTF-16LE characters at Pos, cut at the end of the body.
  WideString Text16(uint32_t Pos, uint32_t Count) const;
  // Count characters at Pos, UTF-16 when Wide.
  WideString Chars(uint32_t Pos, uint32_t Count, bool Wide, uint32_t CodePage) const {
    return Wide ? Text16(Pos, Count) : Text8(Pos, Count, CodePage);
  }

  // The string forms of the format; Pos moves past what was read.
  // Byte string (BIFF5): 8-bit length, 8-bit characters.
  WideString ByteString(uint32_t& Pos, uint32_t CodePage) const;
  // Short (LengthBytes 1) or long (2) string: length, then in BIFF8 an
  // option byte (bit 0: UTF-16) before the characters; BIFF5 has none.
  WideString BiffString(uint32_t& Pos, int LengthBytes, bool Biff8, uint32_t CodePage) const;

 private:
  const uint8_t* FData = nullptr;
  uint32_t FSize = 0;
};

// The code page that 8-bit text of a file is decoded in (0 and 1200 count as 1252).
uint32_t EffectiveCodePage(uint32_t CodePage) noexcept;

}  // namespace rz
