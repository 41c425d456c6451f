#include "platform/atomicsave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace rz {

namespace {

// The target itself, or what a symbolic link at its place points to.
std::string ResolveTarget(const std::string& name) {
  struct stat st{};
  if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(name.c_str(), resolved)) return resolved;
  }
  return name;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t DefaultFileMode() {
  static const mode_t mode = [] {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// The new file gets the permissions of the file it replaces, and its owner
// where the process may give it (best effort), or the default permissions.
bool TakeAttributes(int fd, const std::string& target) {
  struct stat st{};
  if (::stat(target.c_str(), &st) != 0) return ::fchmod(fd, DefaultFileMode()) == 0;
  if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) (void)!::fchown(fd, st.st_uid, st.st_gid);
  return ::fchmod(fd, st.st_mode & 07777) == 0;
}

// A file that exists must be one this process may write, as when it would be
// truncated in place: a read-only file or a folder is not replaced.
void RequireReplaceable(const std::string& target, const std::string& targetName) {
  struct stat st{};
  if (::stat(target.c_str(), &st) != 0) return;
  const bool folder = S_ISDIR(st.st_mode);
  if (folder || ::access(target.c_str(), W_OK) != 0) {
    throw EFCreateError("Cannot create file \"" + targetName + "\". " + std::strerror(folder ? EISDIR : errno));
  }
}

void SyncFolder(const std::string& path) {
  const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);  // best effort: the rename is done already
  ::close(dir);
}

}  // namespace

// The temporary file is hidden, next to the target, so the rename stays on
// one file system.
TAtomicFileStream::TempFile TAtomicFileStream::CreateTemporary(const std::string& targetName) {
  RequireValidFileName(targetName);
  std::string target = ResolveTarget(targetName);
  RequireReplaceable(target, targetName);
  std::string pattern = FolderOf(target) + "/." + BaseNameOf(target) + ".XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) throw EFCreateError("Cannot create file \"" + targetName + "\". " + std::strerror(errno));
  return {fd, std::move(pattern), std::move(target)};
}

TAtomicFileStream::TAtomicFileStream(const std::string& targetName) : TAtomicFileStream(CreateTemporary(targetName)) {}

TAtomicFileStream::TAtomicFileStream(TempFile temp)
    : TFileStream(temp.Fd, std::move(temp.Name)), FTarget(std::move(temp.Target)) {}

TAtomicFileStream::~TAtomicFileStream() {
  if (!FDone) Discard();
}

void TAtomicFileStream::Discard() noexcept {
  CloseHandle();
  ::unlink(FileName().c_str());
  FDone = true;
}

void TAtomicFileStream::Commit() {
  if (FDone) throw EWriteError("Cannot save file \"" + FTarget + "\": already finished");
  const std::string failure = "Cannot save file \"" + FTarget + "\". ";
  if (!TakeAttributes(Handle(), FTarget) || ::fsync(Handle()) != 0) {
    const std::string reason = std::strerror(errno);
    Discard();
    throw EWriteError(failure + reason);
  }
  CloseHandle();
  if (::rename(FileName().c_str(), FTarget.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    Discard();
    throw EWriteError(failure + reason);
  }
  FDone = true;
  SyncFolder(FTarget);
}

void AtomicSave(const std::string& fileName, const std::function<void(TStream&)>& write) {
  TAtomicFileStream file(fileName);
  write(file);
  file.Commit();
}

}  // namespace rz
