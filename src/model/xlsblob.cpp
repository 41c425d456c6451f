/*
 * Keeps binary records as raw bytes and reads them back as little-endian numbers and text. Writes
 * into a blob go through WriteAt, which lets Reserve grow the buffer; the typed reads go through
 * ReadAt, which checks against the data length and not the capacity. Bytes that a Set method puts
 * beyond the data length are therefore unreadable until the length covers them. The list builds on
 * the blob: AppendBytes cuts its input into parts, and CopyData gathers a range that may cross
 * parts into one blob for GetData and GetWideString.
 */
#include "model/xlsblob.h"

#include "platform/codepages.h"
#include "platform/streams.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace rz {

namespace {

// Only the low 16 bits choose the page, so 0x104E4 is taken as 0x04E4, which is 1252. An
// unsupported page falls back to 1252 instead of failing.
WideString CodePageText(std::string_view bytes, uint32_t codePage) {
  const int page = static_cast<uint16_t>(codePage);
  return CodePageToWide(bytes, IsCodePageSupported(page) ? page : 1252);
}

// Text without a zero comes back whole; a zero in first place gives empty text.
template <class Ch>
std::basic_string<Ch> CutAtZero(std::basic_string<Ch> s) {
  const size_t zero = s.find(Ch{0});
  if (zero != s.npos) s.resize(zero);
  return s;
}

[[noreturn]] void ReadOverflow() { throw EXLSBlobError("XLSBlob read past the end of the data"); }

}  // namespace

// Without a zero byte find gives npos, and substr then takes the whole of S.
WideString MultiByteToWideString(std::string_view S, uint32_t CodePage) {
  return CodePageText(S.substr(0, S.find('\0')), CodePage);
}

// ---- TXLSBlob ----

TXLSBlob::TXLSBlob(uint32_t Size) : FBuff(Size ? new uint8_t[Size] : nullptr), FSize(Size) {}

// Grows the buffer to at least end bytes and never shrinks it. The new size is the larger of end
// and twice the old size, held to 32 bits: from 100 bytes, end 101 gives 200 and end 500 gives
// 500. Pointers into the buffer are invalid after a growth.
void TXLSBlob::Reserve(uint64_t end) {
  if (end <= FSize) return;
  if (end > std::numeric_limits<uint32_t>::max()) throw EXLSBlobError("XLSBlob larger than 4 GB");
  const uint64_t doubled = std::min<uint64_t>(uint64_t{FSize} * 2, std::numeric_limits<uint32_t>::max());
  const auto size = static_cast<uint32_t>(std::max(end, doubled));
  // The new buffer is complete before the old one goes, so a failed allocation leaves the blob as
  // it was.
  std::unique_ptr<uint8_t[]> buff(new uint8_t[size]);
  // Copies the old capacity and not just FLength bytes, because the Set methods may have written
  // past the data length.
  if (FSize) std::memcpy(buff.get(), FBuff.get(), FSize);
  FBuff = std::move(buff);
  FSize = size;
}

// The sum is formed in 64 bits, so it cannot wrap before Reserve compares it with the limit.
// FLength is left to the callers.
uint8_t* TXLSBlob::WriteAt(uint64_t pos, uint64_t count) {
  Reserve(pos + count);
  return FBuff.get() + pos;
}

// FLength rises only after WriteAt returns, so a growth that throws leaves the length unchanged.
// The room already counts as data, and the caller has to fill it.
uint8_t* TXLSBlob::AppendRoom(uint64_t count) {
  uint8_t* p = WriteAt(FLength, count);
  FLength += static_cast<uint32_t>(count);
  return p;
}

// The limit is FLength: with 10 data bytes a word at 8 passes and a word at 9 throws. A count of 0
// right at the end passes.
const uint8_t* TXLSBlob::ReadAt(uint64_t index, uint64_t count) const {
  if (index + count > FLength) ReadOverflow();
  return FBuff.get() + index;
}

namespace {

// Shifting fixes the byte order whatever the host uses: the word 0x1234 is stored as 34 12.
template <class T>
void PutLE(uint8_t* p, T value) {
  for (size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The byte is widened to T before the shift, so the upper bytes of a 64-bit value are not lost.
template <class T>
T GetLE(const uint8_t* p) {
  T value = 0;
  for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(T{p[i]} << (8 * i));
  return value;
}

// Takes the bit pattern unchanged, so a double can be stored by PutLE like any integer.
uint64_t DoubleBits(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

void PutWide(uint8_t* p, std::u16string_view s) {
  for (char16_t c : s) {
    PutLE<uint16_t>(p, c);
    p += 2;
  }
}

}  // namespace

void TXLSBlob::AddByte(uint8_t Value) { *AppendRoom(1) = Value; }
void TXLSBlob::AddWord(uint16_t Value) { PutLE(AppendRoom(2), Value); }
void TXLSBlob::AddLong(uint32_t Value) { PutLE(AppendRoom(4), Value); }
void TXLSBlob::AddDouble(double Value) { PutLE(AppendRoom(8), DoubleBits(Value)); }
// An empty view may hold a null pointer, which must not reach memcpy.
void TXLSBlob::AddString(std::string_view Value) {
  if (!Value.empty()) std::memcpy(AppendRoom(Value.size()), Value.data(), Value.size());
}
void TXLSBlob::AddWideString(std::u16string_view Value) { PutWide(AppendRoom(Value.size() * 2), Value); }
void TXLSBlob::Add(const TXLSBlob* Blob) {
  if (Blob && Blob->FLength) CopyData(*Blob);
}

void TXLSBlob::SetByte(uint8_t Value, uint32_t Pos) { *WriteAt(Pos, 1) = Value; }
void TXLSBlob::SetWord(uint16_t Value, uint32_t Pos) { PutLE(WriteAt(Pos, 2), Value); }
void TXLSBlob::SetLong(uint32_t Value, uint32_t Pos) { PutLE(WriteAt(Pos, 4), Value); }
void TXLSBlob::SetDouble(double Value, uint32_t Pos) { PutLE(WriteAt(Pos, 8), DoubleBits(Value)); }
void TXLSBlob::SetString(std::string_view Value, uint32_t Pos) {
  if (!Value.empty()) std::memcpy(WriteAt(Pos, Value.size()), Value.data(), Value.size());
}
void TXLSBlob::SetWideString(std::u16string_view Value, uint32_t Pos) {
  PutWide(WriteAt(Pos, Value.size() * 2), Value);
}

void TXLSBlob::CopyData(const TXLSBlob& Blob, uint32_t Index, uint32_t Count) {
  CopyData(Blob, Index, FLength, Count);
}

// The source range is checked before the destination is touched. ReadAt has already added
// SrcIndex, hence the 0 passed on.
void TXLSBlob::CopyData(const TXLSBlob& SrcBlob, uint32_t SrcIndex, uint32_t DstIndex, uint32_t Count) {
  if (Count == 0) return;
  CopyMem(SrcBlob.ReadAt(SrcIndex, Count), 0, DstIndex, Count);
}

void TXLSBlob::CopyMem(const void* SrcData, uint32_t SrcIndex, uint32_t DstIndex, uint32_t Count) {
  if (Count == 0) return;
  // memmove: the source may be this blob's own buffer (before any growth).
  const auto* src = static_cast<const uint8_t*>(SrcData) + SrcIndex;
  // Growing would free the buffer src points into, so bytes of this blob are first copied aside.
  // The repeated call cannot come here again, since the copy lies outside FBuff.
  if (uint64_t{DstIndex} + Count > FSize && src >= FBuff.get() && src < FBuff.get() + FSize) {
    const std::vector<uint8_t> copy(src, src + Count);
    CopyMem(copy.data(), 0, DstIndex, Count);
    return;
  }
  std::memmove(WriteAt(DstIndex, Count), src, Count);
  // With 10 data bytes, 4 bytes copied to index 2 keep the length at 10, and 4 copied to index 8
  // raise it to 12.
  FLength = std::max(FLength, DstIndex + Count);
}

void TXLSBlob::FillByte(uint32_t StartIndex, uint32_t Count, uint8_t Value) {
  if (Count) std::memset(WriteAt(StartIndex, Count), Value, Count);
}

uint8_t TXLSBlob::GetByte(uint32_t Index) const { return *ReadAt(Index, 1); }
uint16_t TXLSBlob::GetWord(uint32_t Index) const { return GetLE<uint16_t>(ReadAt(Index, 2)); }
uint32_t TXLSBlob::GetLong(uint32_t Index) const { return GetLE<uint32_t>(ReadAt(Index, 4)); }
double TXLSBlob::GetDouble(uint32_t Index) const {
  const uint64_t bits = GetLE<uint64_t>(ReadAt(Index, 8));
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

std::string TXLSBlob::GetStringWithZero(uint32_t Index, uint32_t Count) const {
  if (Count == 0) return std::string();
  const auto* p = reinterpret_cast<const char*>(ReadAt(Index, Count));
  return std::string(p, Count);
}

// An odd last byte is ignored: Count 5 reads 2 units from 4 bytes.
WideString TXLSBlob::GetWideStringWithZero(uint32_t Index, uint32_t Count) const {
  const uint32_t units = Count / 2;
  if (units == 0) return WideString();
  const uint8_t* p = ReadAt(Index, uint64_t{units} * 2);
  WideString s(units, u'\0');
  for (uint32_t i = 0; i < units; ++i) s[i] = GetLE<uint16_t>(p + 2 * i);
  return s;
}

std::string TXLSBlob::GetString(uint32_t Index, uint32_t Count) const {
  return CutAtZero(GetStringWithZero(Index, Count));
}

WideString TXLSBlob::GetWideString(uint32_t Index, uint32_t Count) const {
  return CutAtZero(GetWideStringWithZero(Index, Count));
}

// Example with is8bit and iswide: the bytes 02 01 41 00 42 00 hold count 2, option 1 and the text
// AB, and Index moves on by 6. Without iswide no option byte is read and the characters are 8-bit.
WideString TXLSBlob::ReadBiffString(uint32_t& Index, bool is8bit, bool iswide, bool keepZero) const {
  uint64_t pos = Index;
  const uint32_t count = is8bit ? GetByte(Index) : GetWord(Index);
  pos += is8bit ? 1 : 2;
  uint8_t options = 0;
  if (iswide) options = *ReadAt(pos++, 1);
  const bool unicode = options & 1;
  const uint64_t bytes = unicode ? uint64_t{count} * 2 : count;
  ReadAt(pos, bytes);  // the whole body must lie inside the data
  const auto at = static_cast<uint32_t>(pos);
  WideString text = unicode ? GetWideStringWithZero(at, static_cast<uint32_t>(bytes))
                            : CodePageText(GetStringWithZero(at, count), 1252);
  // Set only after the reads have succeeded, so Index still marks the string's start when one
  // throws. It passes the full stored body even if the text is then cut at a zero.
  Index = static_cast<uint32_t>(pos + bytes);
  return keepZero ? text : CutAtZero(std::move(text));
}

WideString TXLSBlob::GetBiffString(uint32_t& Index, bool is8bit, bool iswide) const {
  return ReadBiffString(Index, is8bit, iswide, false);
}

WideString TXLSBlob::GetBiffStringWithZero(uint32_t& Index, bool is8bit, bool iswide) const {
  return ReadBiffString(Index, is8bit, iswide, true);
}

// An empty blob counts as written without touching Stream. Exceptions other than EStreamError pass
// through to the caller.
int TXLSBlob::Write(TStream& Stream) const {
  if (FLength == 0) return 1;
  try {
    Stream.Write(FBuff.get(), FLength);
  } catch (const EStreamError&) {
    return -1;
  }
  return 1;
}

void TXLSBlob::Clear() noexcept {
  if (FSize) std::memset(FBuff.get(), 0, FSize);
}

// ---- TXLSBlobList ----

void TXLSBlobList::AddPart(std::unique_ptr<TXLSBlob> Part) { FParts.push_back(std::move(Part)); }

// Fills the last part before opening another. FCurrentSize starts at the maximum, so the first
// byte already opens a part: 5000 bytes put into a new list make parts of 4048 and 952 bytes.
void TXLSBlobList::AppendBytes(const uint8_t* data, uint32_t n) {
  while (n > 0) {
    if (FCurrentSize == FMaxCurrentSize) {
      AddPart(std::make_unique<TXLSBlob>(FMaxCurrentSize));
      FCurrentSize = 0;
    }
    const uint32_t k = std::min<uint32_t>(n, FMaxCurrentSize - FCurrentSize);
    TXLSBlob& part = *FParts.back();
    part.CopyMem(data, 0, part.GetDataSize(), k);
    FCurrentSize = static_cast<uint16_t>(FCurrentSize + k);
    FTotalSize += k;
    data += k;
    n -= k;
  }
}

int TXLSBlobList::Append(const TXLSBlob& Data) {
  AppendBytes(Data.GetBuff(), Data.GetDataSize());
  return 1;
}

int TXLSBlobList::Append(std::unique_ptr<TXLSBlob> Data) { return Data ? Append(*Data) : 1; }

int TXLSBlobList::AppendList(const TXLSBlobList& DataList) {
  // Snapshot the count: appending a list to itself copies its data once.
  const size_t parts = DataList.FParts.size();
  for (size_t i = 0; i < parts; ++i) {
    if (const TXLSBlob* part = DataList.FParts[i].get()) Append(*part);
  }
  return 1;
}

TXLSBlob* TXLSBlobList::Get(size_t Index) const noexcept {
  return Index < FParts.size() ? FParts[Index].get() : nullptr;
}

// The result can be the replaced part or, for an Index beyond the end, the refused Value itself.
std::unique_ptr<TXLSBlob> TXLSBlobList::Put(size_t Index, std::unique_ptr<TXLSBlob> Value) {
  if (Index < FParts.size()) return std::exchange(FParts[Index], std::move(Value));
  if (Index == FParts.size()) {
    if (Value) FTotalSize += Value->GetDataSize();
    AddPart(std::move(Value));
    FCurrentSize = FMaxCurrentSize;  // a later Append starts a part of its own
    return nullptr;
  }
  return Value;  // beyond the end: not taken
}

int TXLSBlobList::Write(TStream& Stream) const {
  for (const auto& part : FParts) {
    if (part && part->Write(Stream) != 1) return -1;
  }
  return 1;
}

// Adds up the parts afresh, a null part counting as 0 bytes. The range checks of CopyData and
// GetData rest on this sum.
uint64_t TXLSBlobList::DataSize() const noexcept {
  uint64_t n = 0;
  for (const auto& part : FParts) n += part ? part->GetDataSize() : 0;
  return n;
}

// A Start equal to the data size fails even for Length 0. With full parts of 4048 bytes, Start
// 4000 and Length 100 take 48 bytes from offset 4000 of the first part and 52 from the start of
// the second.
int TXLSBlobList::CopyData(uint32_t Start, uint32_t Length, TXLSBlob& Data) const {
  if (uint64_t{Start} >= DataSize() || uint64_t{Start} + Length > DataSize()) return -1;
  uint64_t partStart = 0;
  uint32_t wanted = Length;
  uint64_t at = Start;
  for (const auto& part : FParts) {
    if (wanted == 0) break;
    const uint32_t len = part ? part->GetDataSize() : 0;
    if (at < partStart + len) {
      const auto offset = static_cast<uint32_t>(at - partStart);
      const uint32_t k = std::min(len - offset, wanted);
      Data.CopyData(*part, offset, k);
      wanted -= k;
      at += k;
    }
    partStart += len;
  }
  return 1;
}

int TXLSBlobList::GetData(uint32_t Start, uint32_t Length, std::unique_ptr<TXLSBlob>& Data) const {
  Data.reset();
  if (uint64_t{Start} >= DataSize() || uint64_t{Start} + Length > DataSize()) return -1;
  auto blob = std::make_unique<TXLSBlob>(Length);
  const int rc = CopyData(Start, Length, *blob);
  if (rc == 1) Data = std::move(blob);
  return rc;
}

// DataSize includes the option byte: 10 UTF-16 characters give 21, 10 8-bit ones give 11, and
// Length 0 gives 1 with empty text. On failure Res and DataSize keep their old values.
int TXLSBlobList::GetWideString(uint32_t Start, uint32_t Length, WideString& Res, uint32_t& DataSize) const {
  std::unique_ptr<TXLSBlob> option;
  if (GetData(Start, 1, option) != 1) return -1;
  const bool unicode = option->GetByte(0) == 1;
  const uint64_t bytes = unicode ? uint64_t{Length} * 2 : Length;
  // Leaves room for the option byte, so that n + 1 still fits in 32 bits.
  if (bytes > std::numeric_limits<uint32_t>::max() - 1) return -1;
  std::unique_ptr<TXLSBlob> body;
  if (bytes > 0 && GetData(Start + 1, static_cast<uint32_t>(bytes), body) != 1) return -1;
  const auto n = static_cast<uint32_t>(bytes);
  if (!body) {
    Res.clear();
  } else if (unicode) {
    Res = body->GetWideString(0, n);
  } else {
    // The zeros are kept in this read because MultiByteToWideString does the cutting.
    Res = MultiByteToWideString(body->GetStringWithZero(0, n), 1252);
  }
  DataSize = n + 1;
  return 1;
}

}  // namespace rz
