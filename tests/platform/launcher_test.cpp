/*
 * Checks how files are handed to outside programs: which program is set for each kind, how
 * TSpawnLauncher starts it, and how the global launcher can be swapped for a recording one. The
 * spawned script runs on its own and reports through a file named args in FDir, so the tests wait
 * for that file before they read it.
 */
#include "platform/launcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "../spawn_support.h"

namespace rz {
namespace {

namespace fs = std::filesystem;
using test::AppearsWithin;
using test::OwnChildren;
using test::ReadAll;

class SpawnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's directory.
    FDir = fs::temp_directory_path() / ("rz-launch-" + std::to_string(getpid()));
    fs::create_directories(FDir);
    FScript = test::WriteArgsScript(FDir);
  }
  void TearDown() override {
    // Program choices outlive a test, so each kind is reset; an empty name brings back xdg-open.
    for (auto kind : {TOpenKind::okSpreadsheet, TOpenKind::okWordProcessor, TOpenKind::okShell, TOpenKind::okEditor})
      SetLaunchProgram(kind, "");
    fs::remove_all(FDir);
  }
  fs::path FDir, FScript;
};

TEST_F(SpawnTest, PathWithBlanksAndQuotesArrivesAsOneArgument) {
  SetLaunchProgram(TOpenKind::okEditor, FScript.string());
  // A shell would split this at the blanks, expand $HOME and * and end the command at the
  // semicolon, so the path arrives unchanged only as a direct argument.
  const WideString path = u"/tmp/отчёт с пробелом/\"q\" 'x' $HOME;*.txt";
  TSpawnLauncher().Launch(TOpenKind::okEditor, path);
  ASSERT_TRUE(AppearsWithin(FDir / "args", std::chrono::seconds(10)));
  EXPECT_EQ(ReadAll(FDir / "args"), "1\n" + WideToUtf8(path));
}

TEST_F(SpawnTest, LeavesNoChildBehind) {
  SpawnDetached({FScript.string(), "x"});
  // No child may remain once the call returns, nor after the program has ended, so the caller has
  // nothing to wait for and no zombie builds up.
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
  // An empty list names no program to start, and a failed start must not leave a child either.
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
  // SetLauncher takes ownership, so this raw pointer is good only while the launcher stays
  // installed; Launches is therefore read before the previous one goes back.
  auto* recording = new TRecordingLauncher;
  recording->Fails = {TOpenKind::okWordProcessor};
  auto previous = SetLauncher(std::unique_ptr<TLauncher>(recording));
  Launcher().Launch(TOpenKind::okShell, u"/r/a.html");
  EXPECT_THROW(Launcher().Launch(TOpenKind::okWordProcessor, u"/r/a.rtf"), Exception);
  // The launch that threw is not in the record.
  EXPECT_EQ(recording->Launches, (std::vector<TRecordingLauncher::TLaunch>{{TOpenKind::okShell, u"/r/a.html"}}));
  SetLauncher(std::move(previous));
}

}  // namespace
}  // namespace rz
