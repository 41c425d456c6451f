// Compound documents (structured storage): a tree of named storages and
// streams in one file, with 512-byte (version 3) or 4096-byte (version 4)
// sectors, the sector allocation table (FAT), its index (DIFAT), the mini
// stream with its own table for streams under the cutoff, and the directory
// kept as one red-black tree per storage.
//
// A document is either opened for reading (from a file, a stream or bytes;
// versions 3 and 4) or created empty for writing (version 3, on disk or in
// memory). Names match without regard to letter case. Handles (TCFStorage,
// TCFStream) keep their document alive.
//
// Malformed input (a bad header, sector numbers past the end, chains that
// loop or end early, a directory loop, a truncated file) raises
// ECompoundFileError; nothing is read outside the file's bytes and no
// allocation exceeds what the file's size allows.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/streams.h"
#include "platform/sysutils.h"

namespace rz {

class TCFDocument;

// A malformed compound document, a misuse (an invalid element name, writing
// into a document opened for reading) or a failed write to disk.
class ECompoundFileError : public Exception {
 public:
  using Exception::Exception;
};

enum class TCFElementType : uint8_t { Storage = 1, Stream = 2, Root = 5 };

struct TCFElementInfo {
  WideString Name;
  TCFElementType Type = TCFElementType::Stream;
  uint64_t Size = 0;  // stream bytes; 0 for a storage
};

// A stream inside a compound document: sequential and random access.
class TCFStream : public TStream {
 public:
  TCFStream(std::shared_ptr<TCFDocument> doc, uint32_t entry);
  ~TCFStream() override;
  TCFStream(const TCFStream&) = delete;
  TCFStream& operator=(const TCFStream&) = delete;

  // Copies up to Count bytes from the position; returns the bytes copied.
  int64_t Read(void* Buffer, int64_t Count) override;
  // Writes Count bytes at the position (a gap after the end is zero-filled);
  // raises EWriteError in a document opened for reading.
  void Write(const void* Buffer, int64_t Count) override;
  // The new position; a position before the start raises EStreamError.
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t GetSize() override;
  void SetSize(int64_t Size) override;
  WideString GetName() const;
  // In a document opened for reading, the bytes of a stream that lies in one
  // piece, where they lie (valid while the document is open); else empty.
  std::span<const uint8_t> InPlaceBytes() const noexcept;

 private:
  struct TRun;
  uint64_t Size() const noexcept;
  size_t ReadRuns(uint8_t* out, size_t count);

  std::shared_ptr<TCFDocument> FDoc;
  uint32_t FEntry;
  uint64_t FPosition = 0;
  std::vector<TRun> FRuns;  // where the bytes lie in a document opened for reading
  size_t FRunHint = 0;
};

// A storage of a compound document; a default-constructed one is none: it
// lists and opens nothing, and creating in it raises.
class TCFStorage {
 public:
  TCFStorage() = default;
  TCFStorage(std::shared_ptr<TCFDocument> doc, uint32_t entry);

  explicit operator bool() const noexcept { return FDoc != nullptr; }
  WideString GetName() const;
  // The children in the directory's name order. A stream's size never
  // exceeds what its document's file can hold.
  std::vector<TCFElementInfo> EnumElements() const;
  // The bytes of the whole document: its file for an opened document, its
  // streams for a created one. Streams that hold more between them share
  // sectors (a damaged or hostile file).
  uint64_t DocumentSize() const;

  // The child stream or storage of that name, or none when there is no such
  // element (or it is of the other kind). Opening a damaged stream raises.
  std::unique_ptr<TCFStream> OpenStream(std::u16string_view Name) const;
  TCFStorage OpenStorage(std::u16string_view Name) const;

  // A new empty stream; an element of the same name is replaced.
  std::unique_ptr<TCFStream> CreateStream(std::u16string_view Name);
  // A new empty storage; raises when an element of that name exists.
  TCFStorage CreateStorage(std::u16string_view Name);

 private:
  void CheckWritable() const;

  std::shared_ptr<TCFDocument> FDoc;
  uint32_t FEntry = 0;
};

class TCompoundFile {
 public:
  static constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

  // Opening for reading; the document's bytes are copied, so the source may
  // go away. A file or stream that cannot be read raises ECompoundFileError
  // too. A stream is read whole from its start and left at position 0.
  static TCompoundFile OpenFile(const WideString& FileName);
  static TCompoundFile OpenStream(TStream& Stream);
  static TCompoundFile OpenBytes(std::span<const uint8_t> Bytes);
  static TCompoundFile OpenBytes(std::vector<uint8_t>&& Bytes);

  // A new empty version 3 document. Nothing reaches the file until Commit,
  // which replaces it whole through an atomic save.
  static TCompoundFile CreateFile(const WideString& FileName);
  static TCompoundFile CreateInMemory();

  // True when Bytes begin with the compound-document signature.
  static bool HasSignature(std::span<const uint8_t> Bytes) noexcept;

  TCFStorage Root() const;
  bool IsReadOnly() const noexcept;
  // Lays out the document and writes it to its file, or builds its image in
  // memory (see Bytes). Raises ECompoundFileError when the file cannot be
  // written; the file is then left as it was.
  void Commit();
  // The image of an in-memory document as of the last Commit (empty before).
  const std::vector<uint8_t>& Bytes() const;

 private:
  explicit TCompoundFile(std::shared_ptr<TCFDocument> doc);
  std::shared_ptr<TCFDocument> FDoc;
};

}  // namespace rz
