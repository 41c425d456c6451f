/*
 * Turns the bytes of one record body into numbers and text. The text readers cut the requested
 * length to what the body holds; the two string readers take a length first, then the characters,
 * and move the caller's position on. For 8-bit text the code page is settled by the mapping at the
 * end before either the ASCII shortcut or the converter is chosen.
 */
#include "biff/xlsrecordbody.h"

#include <algorithm>

namespace rz {

double TXLSRecordBody::Double(uint32_t Pos) const noexcept {
  if (!Has(Pos, 8)) return 0;
  // A field may start at any address, so the bytes are copied instead of read through a double
  // pointer.
  double value;
  std::memcpy(&value, FData + Pos, 8);
  return value;
}

std::unique_ptr<TXLSBlob> TXLSRecordBody::Copy() const {
  auto blob = std::make_unique<TXLSBlob>(FSize);
  if (FSize) blob->CopyMem(FData, 0, 0, FSize);
  return blob;
}

namespace {

// The Windows code pages 1250 to 1258 read bytes below 0x80 as ASCII.
bool HasAsciiLowerHalf(uint32_t CodePage) { return CodePage >= 1250 && CodePage <= 1258; }

bool IsAscii(std::string_view Bytes) {
  return std::all_of(Bytes.begin(), Bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

WideString TXLSRecordBody::Text8(uint32_t Pos, uint32_t Count, uint32_t CodePage) const {
  if (Pos >= FSize) return {};
  const std::string_view bytes(reinterpret_cast<const char*>(FData + Pos), std::min(Count, FSize - Pos));
  const uint32_t page = EffectiveCodePage(CodePage);
  // Plain ASCII needs no converter; the text ends at a zero byte either way.
  const std::string_view text = bytes.substr(0, bytes.find('\0'));
  if (HasAsciiLowerHalf(page) && IsAscii(text)) return WideString(text.begin(), text.end());
  return MultiByteToWideString(bytes, page);
}

WideString TXLSRecordBody::Text16(uint32_t Pos, uint32_t Count) const {
  if (Pos >= FSize) return {};
  // A trailing half character is dropped: with 5 bytes left and a Count of 4, n is 2.
  const uint32_t n = std::min(Count, (FSize - Pos) / 2);
  WideString text(n, u'\0');
  for (uint32_t i = 0; i < n; ++i) text[i] = static_cast<char16_t>(Word(Pos + 2 * i));
  return text;
}

WideString TXLSRecordBody::ByteString(uint32_t& Pos, uint32_t CodePage) const {
  const uint32_t count = Byte(Pos);
  WideString text = Text8(Pos + 1, count, CodePage);
  // Pos moves by the announced count even when the text was cut, so it can end beyond the body,
  // where later reads give 0 or an empty text.
  Pos += 1 + count;
  return text;
}

WideString TXLSRecordBody::BiffString(uint32_t& Pos, int LengthBytes, bool Biff8, uint32_t CodePage) const {
  const uint32_t count = LengthBytes == 1 ? Byte(Pos) : Word(Pos);
  Pos += static_cast<uint32_t>(LengthBytes);
  bool wide = false;
  if (Biff8) {
    wide = (Byte(Pos) & 1) != 0;
    ++Pos;
  }
  WideString text = Chars(Pos, count, wide, CodePage);
  Pos += count * (wide ? 2 : 1);
  return text;
}

uint32_t EffectiveCodePage(uint32_t CodePage) noexcept {
  switch (CodePage) {
    case 0:
    // 1200 stands for UTF-16, which cannot describe 8-bit characters, so it falls back like an
    // absent page.
    case 1200:
      return 1252;
    case 367:  // US-ASCII
      return 20127;
    case 0x8000:  // Apple Roman
      return 10000;
    case 0x8001:  // the BIFF5 value for Windows Latin 1
      return 1252;
    default:
      return CodePage;
  }
}

}  // namespace rz
