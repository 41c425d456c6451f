// Byte streams: the interface every reader and writer works on, with file and
// memory streams. Positions and sizes are 64-bit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sysutils.h"

namespace rz {

class EStreamError : public Exception {
 public:
  using Exception::Exception;
};
class EFOpenError : public EStreamError {  // a file that cannot be opened
 public:
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {  // a file that cannot be created
 public:
  using EStreamError::EStreamError;
};
class EReadError : public EStreamError {  // a short or failed read
 public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {  // a short or failed write
 public:
  using EStreamError::EStreamError;
};

// Raises EFOpenError for a name that the system would cut short (an embedded
// zero character) or that is empty.
void RequireValidFileName(const std::string& fileName);

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to count bytes; returns how many were read (0 at the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes count bytes; raises EWriteError unless all were written.
  virtual void Write(const void* buffer, int64_t count) = 0;
  // Returns the new position; a position before the start raises EStreamError.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t GetSize();
  virtual void SetSize(int64_t size) = 0;

  int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  // Reads exactly count bytes or raises EReadError.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count) { Write(buffer, count); }
  // Copies count bytes from source's position (0: all of source from its
  // start); returns the count copied.
  int64_t CopyFrom(TStream& source, int64_t count);
  // The rest of the stream from its position.
  std::string ReadAll();
};

enum TFileMode : unsigned {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmCreate = 0xFF00,  // create or truncate, read and write
  fmShareDenyWrite = 0x0020,  // other writers are locked out while open
};

// A file on disk (UTF-8 path). Sharing is advisory: fmShareDenyWrite takes a
// shared lock, writing modes an exclusive one; a conflicting lock fails the
// open with EFOpenError.
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& fileName, unsigned mode);
  TFileStream(const WideString& fileName, unsigned mode) : TFileStream(WideToUtf8(fileName), mode) {}
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  void Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override;
  void SetSize(int64_t size) override;
  // Flushes the file to the disk; EWriteError on failure.
  void Flush();
  const std::string& FileName() const { return FFileName; }

 protected:
  // Adopts an open descriptor.
  TFileStream(int fd, std::string fileName);
  int Handle() const { return FHandle; }
  void CloseHandle();

 private:
  int FHandle = -1;
  std::string FFileName;
};

// Bytes in memory; grows as it is written. Writing past the end fills the gap
// with zeros.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes) : FData(std::move(bytes)) {}

  int64_t Read(void* buffer, int64_t count) override;
  void Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return static_cast<int64_t>(FData.size()); }
  void SetSize(int64_t size) override;

  const std::string& Bytes() const { return FData; }
  std::string TakeBytes();  // empties the stream
  const char* Memory() const { return FData.data(); }
  void Clear();
  void LoadFromStream(TStream& source);
  void LoadFromFile(const std::string& fileName);
  void SaveToStream(TStream& target) const;
  // Writes through the atomic save: the file is replaced only when complete.
  void SaveToFile(const std::string& fileName) const;

 private:
  std::string FData;
  int64_t FPosition = 0;
};

}  // namespace rz
