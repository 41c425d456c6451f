/*
 * Moves bytes to and from files and memory behind the common TStream interface. The base class
 * builds whole-buffer reads, copying and sizing out of the virtual Read, Write and Seek;
 * TFileStream maps these to POSIX calls on a descriptor it owns, and TMemoryStream to a string
 * with a position. Each stream has one position, shared by reading and writing, which moves by the
 * bytes transferred. Read may return fewer bytes than asked at the end of the data, while
 * ReadBuffer treats that as an error.
 */
#include "platform/streams.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/atomicsave.h"

namespace rz {

namespace {

// Reads errno, so it must be called before another system call can change it.
std::string SystemError() { return std::strerror(errno); }

// One mebibyte: the largest buffer CopyFrom uses. Single file reads and writes are limited to 64
// times this.
constexpr int64_t kChunk = 1 << 20;

}  // namespace

void RequireValidFileName(const std::string& fileName) {
  // The system takes the name as a C string and would stop at a null character, opening "a" for a
  // name of "a", null, "b".
  if (fileName.empty() || fileName.find('\0') != std::string::npos) {
    throw EFOpenError("Invalid file name \"" + fileName.substr(0, fileName.find('\0')) + "\"");
  }
}

// ---- TStream ----

int64_t TStream::GetSize() {
  // Finds the size by seeking to the end, then puts the position back, so callers do not notice
  // the move.
  const int64_t position = GetPosition();
  const int64_t size = Seek(0, TSeekOrigin::soEnd);
  SetPosition(position);
  return size;
}

// Repeats short reads until count bytes have arrived. If the data ends early it throws, and the
// bytes read so far are already consumed.
void TStream::ReadBuffer(void* buffer, int64_t count) {
  auto* p = static_cast<char*>(buffer);
  while (count > 0) {
    const int64_t n = Read(p, count);
    if (n <= 0) throw EReadError("Stream read error");
    p += n, count -= n;
  }
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // A count of 0 means the whole source from its start; any other count copies from the source's
  // current position. An empty source copies nothing and returns 0.
  if (count == 0) {
    source.SetPosition(0);
    count = source.GetSize();
  }
  // The buffer is no larger than needed: 10 bytes use 10, and 2.5 MiB go in pieces of 1, 1 and 0.5
  // MiB.
  std::string buffer(static_cast<size_t>(std::min(count, kChunk)), '\0');
  int64_t copied = 0;
  while (copied < count) {
    const int64_t n = std::min<int64_t>(count - copied, static_cast<int64_t>(buffer.size()));
    source.ReadBuffer(buffer.data(), n);
    Write(buffer.data(), n);
    copied += n;
  }
  return copied;
}

std::string TStream::ReadAll() {
  // Negative when the position is past the end, which then counts as nothing left to read.
  const int64_t rest = GetSize() - GetPosition();
  std::string bytes(static_cast<size_t>(std::max<int64_t>(rest, 0)), '\0');
  ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

// ---- TFileStream ----

TFileStream::TFileStream(const std::string& fileName, unsigned mode) : FFileName(fileName) {
  RequireValidFileName(fileName);
  // All the bits of fmCreate must be set. Creating always opens for reading and writing; otherwise
  // the low two bits of mode give the access.
  const bool create = (mode & fmCreate) == fmCreate;
  const unsigned access = create ? fmOpenReadWrite : (mode & 3);
  int flags = O_CLOEXEC | (access == fmOpenRead ? O_RDONLY : access == fmOpenWrite ? O_WRONLY : O_RDWR);
  if (create) flags |= O_CREAT | O_TRUNC;
  FHandle = ::open(fileName.c_str(), flags, 0666);
  if (FHandle < 0) {
    const std::string what = create ? "Cannot create file \"" : "Cannot open file \"";
    const std::string message = what + fileName + "\". " + SystemError();
    if (create) throw EFCreateError(message);
    throw EFOpenError(message);
  }
  // Writers take an exclusive lock, readers a shared one and only if they ask to deny writing.
  // LOCK_NB makes a conflict fail at once instead of waiting. These locks bind only programs that
  // also use flock.
  const bool wantsLock = access != fmOpenRead || (mode & fmShareDenyWrite);
  if (wantsLock && ::flock(FHandle, (access == fmOpenRead ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    // The destructor does not run when the constructor throws, so the descriptor is closed here.
    CloseHandle();
    throw EFOpenError("Cannot open file \"" + fileName + "\". The file is in use by another process");
  }
}

// Takes over an open descriptor and closes it in the destructor; no lock is taken. The name serves
// for messages.
TFileStream::TFileStream(int fd, std::string fileName) : FHandle(fd), FFileName(std::move(fileName)) {}

TFileStream::~TFileStream() { CloseHandle(); }

void TFileStream::CloseHandle() {
  if (FHandle >= 0) ::close(FHandle);
  // Marks the handle as closed, so a second call cannot close a descriptor number that has since
  // been reused.
  FHandle = -1;
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  auto* p = static_cast<char*>(buffer);
  int64_t total = 0;
  // Reads on until count is reached or the file ends, so a smaller result means the end. A call
  // interrupted by a signal is repeated.
  while (total < count) {
    const ssize_t n = ::read(FHandle, p + total, static_cast<size_t>(std::min(count - total, kChunk * 64)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError("Stream read error: " + SystemError());
    if (n == 0) break;
    total += n;
  }
  return total;
}

void TFileStream::Write(const void* buffer, int64_t count) {
  const auto* p = static_cast<const char*>(buffer);
  while (count > 0) {
    const ssize_t n = ::write(FHandle, p, static_cast<size_t>(std::min(count, kChunk * 64)));
    if (n < 0 && errno == EINTR) continue;
    // A write that accepts 0 bytes is an error too, or the loop would never end.
    if (n <= 0) throw EWriteError("Stream write error: " + (n < 0 ? SystemError() : std::string("no space")));
    p += n, count -= n;
  }
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  const off_t r = ::lseek(FHandle, static_cast<off_t>(offset), whence);
  if (r < 0) throw EStreamError("Stream seek error: " + SystemError());
  return r;
}

int64_t TFileStream::GetSize() {
  // Asks the system for the size, so the position is not touched as it is in the base version.
  struct stat st{};
  if (::fstat(FHandle, &st) != 0) throw EStreamError("Stream size error: " + SystemError());
  return st.st_size;
}

void TFileStream::SetSize(int64_t size) {
  if (size < 0 || ::ftruncate(FHandle, static_cast<off_t>(size)) != 0) throw EWriteError("Stream size error: " + SystemError());
  // Truncating does not move the file position. Left past the end, the next write would leave a
  // gap of zeros.
  if (GetPosition() > size) SetPosition(size);
}

// Waits until the system has passed the file's data to the storage device.
void TFileStream::Flush() {
  if (::fsync(FHandle) != 0) throw EWriteError("Cannot flush file \"" + FFileName + "\". " + SystemError());
}

// ---- TMemoryStream ----

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  const int64_t size = GetSize();
  // The position may lie past the end after a Seek; reading there returns 0.
  if (count <= 0 || FPosition >= size) return 0;
  const int64_t n = std::min(count, size - FPosition);
  std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

void TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return;
  // Tested before adding, because the sum of two int64 values could overflow.
  if (FPosition > std::numeric_limits<int64_t>::max() - count) throw EWriteError("Stream write error");
  const int64_t end = FPosition + count;
  // A gap before the position is filled with zeros: with 4 bytes of data, position 10 and count 3,
  // the size becomes 13 and bytes 4 to 9 are zero.
  if (end > GetSize()) FData.resize(static_cast<size_t>(end));
  std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
  FPosition = end;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? FPosition : GetSize();
  // Positions before the start or beyond int64 are refused, positions past the end are not. With
  // 10 bytes, -4 from the end gives 6 and -11 throws.
  if ((offset < 0 && base + offset < 0) || (offset > 0 && base > std::numeric_limits<int64_t>::max() - offset)) {
    throw EStreamError("Stream seek error: position out of range");
  }
  FPosition = base + offset;
  return FPosition;
}

// Growing adds zero bytes; shrinking pulls the position back to the new end if it lay beyond.
void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) throw EWriteError("Stream size error");
  FData.resize(static_cast<size_t>(size));
  FPosition = std::min(FPosition, size);
}

std::string TMemoryStream::TakeBytes() {
  FPosition = 0;
  // Hands the bytes over without copying them and leaves the stream empty.
  return std::exchange(FData, std::string());
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
  source.SetPosition(0);
  // Everything is read before FData is replaced, so a failed read leaves the old contents in
  // place.
  FData = source.ReadAll();
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  // The shared lock lasts until file goes out of scope, and opening fails while another process
  // holds the file locked for writing.
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

// Writes all the data whatever the current position, which stays as it is.
void TMemoryStream::SaveToStream(TStream& target) const { target.WriteBuffer(FData.data(), static_cast<int64_t>(FData.size())); }

void TMemoryStream::SaveToFile(const std::string& fileName) const {
  AtomicSave(fileName, [this](TStream& target) { SaveToStream(target); });
}

}  // namespace rz
