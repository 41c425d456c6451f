// Saving a file whole or not at all: the bytes go to a temporary file in the
// target's folder, which replaces the target only when everything was
// written. On failure the target is untouched and the temporary file removed.
#pragma once

#include <functional>
#include <string>

#include "platform/streams.h"

namespace rz {

class TAtomicFileStream : public TFileStream {
 public:
  // Creates the temporary file; EFCreateError when the folder is not
  // writable or the target exists and may not be written (or is a folder).
  explicit TAtomicFileStream(const std::string& targetName);
  // Discards the temporary file unless Commit succeeded.
  ~TAtomicFileStream() override;

  // Flushes the data and renames the temporary file over the target (a
  // symbolic link is followed; an existing target's permissions and, where
  // allowed, owner are kept).
  // EWriteError on failure, with the temporary file removed.
  void Commit();
  const std::string& TargetName() const { return FTarget; }

 private:
  struct TempFile {
    int Fd;
    std::string Name;
    std::string Target;
  };
  static TempFile CreateTemporary(const std::string& targetName);
  explicit TAtomicFileStream(TempFile temp);
  void Discard() noexcept;
  std::string FTarget;
  bool FDone = false;
};

// Opens the temporary file, lets `write` fill it and commits; any exception of
// `write` discards it and passes on.
void AtomicSave(const std::string& fileName, const std::function<void(TStream&)>& write);

}  // namespace rz
