// Helpers for tests that start programs: a program that reports its
// arguments, waiting for what it writes, and this process's children.
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace rz::test {

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits for a file that a started program writes; the program runs on its own.
inline bool AppearsWithin(const std::filesystem::path& path, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Children of this process, as "pid state" texts from /proc.
inline std::vector<std::string> OwnChildren() {
  std::vector<std::string> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string stat = ReadAll(entry.path() / "stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    long ppid = 0;
    fields >> state >> ppid;
    if (ppid == getpid()) children.push_back(entry.path().filename().string() + " " + state);
  }
  return children;
}

// Writes the executable "show args" into dir: it writes its argument count
// and first argument to dir/args, then exits.
inline std::filesystem::path WriteArgsScript(const std::filesystem::path& dir) {
  const std::filesystem::path script = dir / "show args";
  std::ofstream(script) << "#!/bin/sh\n{ echo \"$#\"; printf '%s' \"$1\"; } > \"$(dirname \"$0\")/args.tmp\"\n"
                           "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args\"\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return script;
}

}  // namespace rz::test
