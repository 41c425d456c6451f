// Opening files in other programs. A program is started with an argument
// vector (never through a shell), the caller does not wait for it, and no
// zombie process is left behind. One launcher is current for the process;
// tests install a recording one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/sysutils.h"

namespace rz {

// What kind of program a file is opened in.
enum class TOpenKind { okSpreadsheet, okWordProcessor, okShell, okEditor };

class TLauncher {
 public:
  virtual ~TLauncher() = default;
  // Starts the program of the kind with path as its one argument and returns
  // without waiting; throws rz::Exception when the program cannot be started.
  virtual void Launch(TOpenKind kind, const WideString& path) = 0;
};

// Starts the program set for the kind (xdg-open when none is set).
class TSpawnLauncher : public TLauncher {
 public:
  void Launch(TOpenKind kind, const WideString& path) override;
};

// Records what would be started; a kind listed in Fails raises instead.
class TRecordingLauncher : public TLauncher {
 public:
  struct TLaunch {
    TOpenKind Kind;
    WideString Path;
    bool operator==(const TLaunch&) const = default;
  };
  void Launch(TOpenKind kind, const WideString& path) override;
  std::vector<TLaunch> Launches;
  std::vector<TOpenKind> Fails;
};

TLauncher& Launcher();
// Makes launcher current (nullptr returns to TSpawnLauncher); returns the previous one.
std::unique_ptr<TLauncher> SetLauncher(std::unique_ptr<TLauncher> launcher);

// The program that files of a kind are opened with: a name looked up in PATH
// or a path; empty restores the default, xdg-open.
void SetLaunchProgram(TOpenKind kind, std::string program);
std::string LaunchProgram(TOpenKind kind);

// Starts argv[0] (looked up in PATH) with the arguments argv and returns once
// it is started: the program runs in a session of its own and is not a child
// of the caller, so nothing is left to reap. Throws rz::Exception when it
// cannot be started.
void SpawnDetached(const std::vector<std::string>& argv);

}  // namespace rz
