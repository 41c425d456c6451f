// Byte containers of the binary records: TXLSBlob, one growable little-endian
// buffer, and TXLSBlobList, a long byte sequence kept in parts of at most
// 4048 bytes. Also the conversion of 8-bit text in a Windows code page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sysutils.h"

namespace rz {

// A read outside a blob's data (a count or offset taken from a file that runs
// past the record).
class TStream;

class EXLSBlobError : public Exception {
 public:
  using Exception::Exception;
};

// S up to its first zero byte, converted from a Windows code page (low 16 bits
// of CodePage; an unknown code page is read as 1252).
WideString MultiByteToWideString(std::string_view S, uint32_t CodePage);

class TXLSBlob {
 public:
  // Capacity Size bytes, data length 0; the bytes are not initialised.
  explicit TXLSBlob(uint32_t Size = 0);
  TXLSBlob(const TXLSBlob&) = delete;
  TXLSBlob& operator=(const TXLSBlob&) = delete;

  uint8_t* GetBuff() noexcept { return FBuff.get(); }
  const uint8_t* GetBuff() const noexcept { return FBuff.get(); }
  uint32_t GetBuffSize() const noexcept { return FSize; }
  uint32_t GetDataSize() const noexcept { return FLength; }
  // The data length becomes the smaller of Value and the capacity.
  void SetDataSize(uint32_t Value) noexcept { FLength = Value < FSize ? Value : FSize; }

  // Appends at the data's end; the capacity grows when too small (at least
  // doubling, so appending in small pieces is amortised linear).
  void AddByte(uint8_t Value);
  void AddWord(uint16_t Value);
  void AddLong(uint32_t Value);
  void AddDouble(double Value);
  void AddString(std::string_view Value);
  void AddWideString(std::u16string_view Value);
  void Add(const TXLSBlob* Blob);

  // Writes at Pos, growing the capacity to hold it; the data length is kept.
  void SetByte(uint8_t Value, uint32_t Pos);
  void SetWord(uint16_t Value, uint32_t Pos);
  void SetLong(uint32_t Value, uint32_t Pos);
  void SetDouble(double Value, uint32_t Pos);
  void SetString(std::string_view Value, uint32_t Pos);
  void SetWideString(std::u16string_view Value, uint32_t Pos);

  // Copies Count bytes of Blob's data from Index to the data's end.
  void CopyData(const TXLSBlob& Blob, uint32_t Index, uint32_t Count);
  void CopyData(const TXLSBlob& Blob) { CopyData(Blob, 0, Blob.FLength); }
  // Copies Count bytes to DstIndex; the data length rises to DstIndex + Count
  // when that is larger.
  void CopyData(const TXLSBlob& SrcBlob, uint32_t SrcIndex, uint32_t DstIndex, uint32_t Count);
  void CopyMem(const void* SrcData, uint32_t SrcIndex, uint32_t DstIndex, uint32_t Count);
  // Sets Count bytes from StartIndex to Value; the data length is kept.
  void FillByte(uint32_t StartIndex, uint32_t Count, uint8_t Value);

  // Typed reads within the data; a read past its end raises EXLSBlobError.
  uint8_t GetByte(uint32_t Index) const;
  uint16_t GetWord(uint32_t Index) const;
  uint32_t GetLong(uint32_t Index) const;
  double GetDouble(uint32_t Index) const;
  // Count bytes as 8-bit text / as Count div 2 UTF-16 units, cut before the
  // first zero (the WithZero forms keep zeros).
  std::string GetString(uint32_t Index, uint32_t Count) const;
  WideString GetWideString(uint32_t Index, uint32_t Count) const;
  std::string GetStringWithZero(uint32_t Index, uint32_t Count) const;
  WideString GetWideStringWithZero(uint32_t Index, uint32_t Count) const;

  // One string of the binary format at Index: a character count (one byte
  // when is8bit, else a word), an option byte when iswide (bit 0: UTF-16LE
  // characters, else 8-bit code page 1252), then the characters. Index
  // advances past the whole string; the text is cut before its first zero.
  WideString GetBiffString(uint32_t& Index, bool is8bit, bool iswide) const;
  WideString GetBiffStringWithZero(uint32_t& Index, bool is8bit, bool iswide) const;

  // Writes the data to Stream: 1, or -1 when the stream fails.
  int Write(TStream& Stream) const;

  // Zeroes the whole capacity (data length kept) / empties the data.
  void Clear() noexcept;
  void Reset() noexcept { FLength = 0; }

 private:
  void Reserve(uint64_t end);
  uint8_t* WriteAt(uint64_t pos, uint64_t count);
  uint8_t* AppendRoom(uint64_t count);
  const uint8_t* ReadAt(uint64_t index, uint64_t count) const;
  WideString ReadBiffString(uint32_t& Index, bool is8bit, bool iswide, bool keepZero) const;

  std::unique_ptr<uint8_t[]> FBuff;
  uint32_t FSize = 0;
  uint32_t FLength = 0;
};

class TXLSBlobList {
 public:
  static constexpr uint16_t kPartSize = 4048;

  TXLSBlobList() = default;
  TXLSBlobList(const TXLSBlobList&) = delete;
  TXLSBlobList& operator=(const TXLSBlobList&) = delete;
  virtual ~TXLSBlobList() = default;

  // Copies Data's bytes to the sequence's end, filling parts of 4048 bytes;
  // the first form frees Data afterwards. Result 1.
  int Append(std::unique_ptr<TXLSBlob> Data);
  int Append(const TXLSBlob& Data);
  // Appends the data of every part of DataList, which keeps its parts. 1.
  int AppendList(const TXLSBlobList& DataList);

  size_t Count() const noexcept { return FParts.size(); }
  // The part at Index, nullptr past the end.
  TXLSBlob* Get(size_t Index) const noexcept;
  // Index = Count appends Value as a part of its own; a smaller Index puts
  // Value in place of that part and hands the old part back to the caller.
  std::unique_ptr<TXLSBlob> Put(size_t Index, std::unique_ptr<TXLSBlob> Value);

  // Writes the parts in order, stopping at the first failure: 1 or -1.
  int Write(TStream& Stream) const;

  uint32_t TotalSize() const noexcept { return FTotalSize; }
  // Bytes held by all parts.
  uint64_t DataSize() const noexcept;

  // Appends Length bytes from Start to Data; 1, or -1 when Start is not inside
  // the data or the bytes run past its end (Data is then unchanged).
  int CopyData(uint32_t Start, uint32_t Length, TXLSBlob& Data) const;
  // A new blob of those bytes; on failure Data is null and -1 returned.
  int GetData(uint32_t Start, uint32_t Length, std::unique_ptr<TXLSBlob>& Data) const;
  // A string body of Length characters at Start: an option byte (1: UTF-16LE,
  // else 8-bit code page 1252) and the characters, possibly across parts; cut
  // before its first zero. DataSize receives the bytes consumed. 1 or -1.
  int GetWideString(uint32_t Start, uint32_t Length, WideString& Res, uint32_t& DataSize) const;

 protected:
  virtual void AddPart(std::unique_ptr<TXLSBlob> Part);

 private:
  void AppendBytes(const uint8_t* data, uint32_t n);

  std::vector<std::unique_ptr<TXLSBlob>> FParts;
  uint16_t FMaxCurrentSize = kPartSize;
  uint32_t FTotalSize = 0;
  uint16_t FCurrentSize = kPartSize;
};

}  // namespace rz
