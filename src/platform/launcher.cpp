#include "platform/launcher.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace rz {

namespace {

constexpr const char* kDefaultProgram = "xdg-open";

std::array<std::string, 4>& Programs() {
  static std::array<std::string, 4> programs;
  return programs;
}

std::unique_ptr<TLauncher>& CurrentLauncher() {
  static std::unique_ptr<TLauncher> current;
  return current;
}

// Attributes that give the program a clean start: its own session (it is not
// stopped or killed with the host's terminal), no blocked signals, default
// dispositions.
class TSpawnAttributes {
 public:
  TSpawnAttributes() {
    posix_spawnattr_init(&FAttr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&FAttr, &none);
    posix_spawnattr_setsigdefault(&FAttr, &all);
    posix_spawnattr_setflags(&FAttr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~TSpawnAttributes() { posix_spawnattr_destroy(&FAttr); }
  TSpawnAttributes(const TSpawnAttributes&) = delete;
  TSpawnAttributes& operator=(const TSpawnAttributes&) = delete;
  const posix_spawnattr_t* get() const { return &FAttr; }

 private:
  posix_spawnattr_t FAttr;
};

// Waits for the short-lived intermediate process; its exit code is the
// result of posix_spawnp. Returns 0 when the host reaps children itself.
int IntermediateResult(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 0;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : ECHILD;
}

Exception StartFailure(const std::string& program, int error) {
  return Exception("cannot start \"" + program + "\": " + std::strerror(error));
}

}  // namespace

void SpawnDetached(const std::vector<std::string>& args) {
  if (args.empty() || args.front().empty()) throw Exception("no program to start");
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const TSpawnAttributes attributes;
  // The program is spawned from an intermediate child that exits at once, so
  // the program is handed to init and never becomes our zombie. Everything
  // the child needs is prepared before the fork.
  const pid_t intermediate = fork();
  if (intermediate < 0) throw StartFailure(args.front(), errno);
  if (intermediate == 0) {
    pid_t program;
    const int rc = posix_spawnp(&program, argv[0], nullptr, attributes.get(), argv.data(), environ);
    _exit(rc);
  }
  const int rc = IntermediateResult(intermediate);
  if (rc != 0) throw StartFailure(args.front(), rc);
}

void SetLaunchProgram(TOpenKind kind, std::string program) {
  Programs()[static_cast<std::size_t>(kind)] = std::move(program);
}

std::string LaunchProgram(TOpenKind kind) {
  const std::string& program = Programs()[static_cast<std::size_t>(kind)];
  return program.empty() ? kDefaultProgram : program;
}

void TSpawnLauncher::Launch(TOpenKind kind, const WideString& path) {
  SpawnDetached({LaunchProgram(kind), WideToUtf8(path)});
}

void TRecordingLauncher::Launch(TOpenKind kind, const WideString& path) {
  if (std::find(Fails.begin(), Fails.end(), kind) != Fails.end())
    throw Exception("cannot start the program for " + WideToUtf8(path));
  Launches.push_back({kind, path});
}

TLauncher& Launcher() {
  auto& current = CurrentLauncher();
  if (!current) current = std::make_unique<TSpawnLauncher>();
  return *current;
}

std::unique_ptr<TLauncher> SetLauncher(std::unique_ptr<TLauncher> launcher) {
  std::swap(CurrentLauncher(), launcher);
  return launcher;
}

}  // namespace rz
