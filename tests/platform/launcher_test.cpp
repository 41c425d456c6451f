#include "platform/launcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace rz {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits for a file that a started program writes; the program runs on its own.
bool AppearsWithin(const fs::path& path, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Children of this process, as "pid state" texts from /proc.
std::vector<std::string> OwnChildren() {
  std::vector<std::string> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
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

class SpawnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = fs::temp_directory_path() / ("rz-launch-" + std::to_string(getpid()));
    fs::create_directories(FDir);
    // A program that writes its argument count and first argument, then exits.
    FScript = FDir / "show args";
    std::ofstream(FScript) << "#!/bin/sh\n{ echo \"$#\"; printf '%s' \"$1\"; } > \"$(dirname \"$0\")/args.tmp\"\n"
                              "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args\"\n";
    fs::permissions(FScript, fs::perms::owner_all);
  }
  void TearDown() override {
    for (auto kind : {TOpenKind::okSpreadsheet, TOpenKind::okWordProcessor, TOpenKind::okShell, TOpenKind::okEditor})
      SetLaunchProgram(kind, "");
    fs::remove_all(FDir);
  }
  fs::path FDir, FScript;
};

TEST_F(SpawnTest, PathWithBlanksAndQuotesArrivesAsOneArgument) {
  SetLaunchProgram(TOpenKind::okEditor, FScript.string());
  const WideString path = u"/tmp/отчёт с пробелом/\"q\" 'x' $HOME;*.txt";
  TSpawnLauncher().Launch(TOpenKind::okEditor, path);
  ASSERT_TRUE(AppearsWithin(FDir / "args", std::chrono::seconds(10)));
  EXPECT_EQ(ReadAll(FDir / "args"), "1\n" + WideToUtf8(path));
}

TEST_F(SpawnTest, LeavesNoChildBehind) {
  SpawnDetached({FScript.string(), "x"});
  EXPECT_TRUE(OwnChildren().empty());
  ASSERT_TRUE(AppearsWithin(FDir / "args", std::chrono::seconds(10)));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let it exit
  EXPECT_TRUE(OwnChildren().empty());
}

TEST_F(SpawnTest, MissingProgramRaises) {
  SetLaunchProgram(TOpenKind::okSpreadsheet, "/nonexistent/calc");
  try {
    TSpawnLauncher().Launch(TOpenKind::okSpreadsheet, u"/tmp/a.xls");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/calc"), std::string::npos) << e.what();
  }
  EXPECT_THROW(SpawnDetached({}), Exception);
  EXPECT_TRUE(OwnChildren().empty());
}

TEST(LaunchProgram, DefaultsToXdgOpenPerKind) {
  EXPECT_EQ(LaunchProgram(TOpenKind::okShell), "xdg-open");
  SetLaunchProgram(TOpenKind::okShell, "firefox");
  EXPECT_EQ(LaunchProgram(TOpenKind::okShell), "firefox");
  EXPECT_EQ(LaunchProgram(TOpenKind::okEditor), "xdg-open");
  SetLaunchProgram(TOpenKind::okShell, "");
  EXPECT_EQ(LaunchProgram(TOpenKind::okShell), "xdg-open");
}

TEST(RecordingLauncher, RecordsAndFailsByKind) {
  auto* recording = new TRecordingLauncher;
  recording->Fails = {TOpenKind::okWordProcessor};
  auto previous = SetLauncher(std::unique_ptr<TLauncher>(recording));
  Launcher().Launch(TOpenKind::okShell, u"/r/a.html");
  EXPECT_THROW(Launcher().Launch(TOpenKind::okWordProcessor, u"/r/a.rtf"), Exception);
  EXPECT_EQ(recording->Launches, (std::vector<TRecordingLauncher::TLaunch>{{TOpenKind::okShell, u"/r/a.html"}}));
  SetLauncher(std::move(previous));
}

}  // namespace
}  // namespace rz
