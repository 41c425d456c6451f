// The command-line host running reports from a SQLite bank: on a terminal
// (a pseudo-terminal here) and from an answers file.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "runnerbank_support.h"

namespace rz {
namespace {

namespace fs = std::filesystem;

// Status stays -1 when the fork fails or a signal ends the host, so neither can pass for an exit
// code.
struct TRun {
  int Status = -1;
  std::string Output;
};

// Runs the host with args on a new pseudo-terminal as stdin, stdout and stderr.
TRun RunOnTerminal(const std::vector<std::string>& args) {
  // execv wants pointers to non-const char but leaves the strings alone. The pointers borrow from
  // args, which outlives the call, and the list must end in a null pointer.
  std::vector<char*> argv{const_cast<char*>(RZ_CLI_PROGRAM)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and stream flushing inherited
    // from the test process.
    _exit(127);
  }
  TRun run;
  if (pid < 0) return run;
  char buf[4096];
  // Output is drained before waitpid, so a talkative host can't block on a full terminal buffer.
  // On Linux the end arrives as an EIO error once the host has closed its side, not as a zero
  // read, so EINTR alone is retried.
  for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR);)
    if (n > 0) run.Output.append(buf, static_cast<std::size_t>(n));
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class CommandLineReport : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = fs::temp_directory_path() / ("rz_cli_" + test::UniqueSuffix());
    fs::create_directories(FDir);
  }
  void TearDown() override { fs::remove_all(FDir); }

  std::vector<std::string> ReportArgs() const {
    // Templates and output share the temporary folder, which holds no template, so a run that gets
    // as far as the template ends with status 1.
    const std::string dir = FDir.string() + "/";
    return {"table", "--database", WideToUtf8(FBank.Path()), "--user", "tester", "--report", "loop",
            "--templates", dir, "--output", dir, "--progress"};
  }

  fs::path FDir;
  test::TRunnerBank FBank;
};

TEST_F(CommandLineReport, TerminalShowsAProgressBarThatRedrawsInPlace) {
  const TRun run = RunOnTerminal(ReportArgs());
  EXPECT_EQ(run.Status, 1) << run.Output;  // there is no template file
  EXPECT_NE(run.Output.find("   Формируется отчет: Отчет по циклу"), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find("\r\033[K[##############################]  3/3  Формируется файл: c.xls"),
            std::string::npos)
      << run.Output;
  EXPECT_NE(run.Output.find("\r\033[KОшибка: "), std::string::npos) << run.Output;  // clears the bar first
}

TEST_F(CommandLineReport, AnswersFileReplacesTheTerminal) {
  const fs::path answers = FDir / "answers.txt";
  std::ofstream(answers) << "# nothing to ask\nok\n";
  auto args = ReportArgs();
  args.insert(args.end(), {"--answers", answers.string()});
  const TRun run = RunOnTerminal(args);
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Output.find("Ошибка: "), std::string::npos) << run.Output;
  EXPECT_EQ(run.Output.find("[#"), std::string::npos) << run.Output;  // no progress bar drawn

  std::ofstream(answers) << "no equals sign\n";
  const TRun bad = RunOnTerminal(args);
  EXPECT_EQ(bad.Status, 1);
  EXPECT_NE(bad.Output.find("answers line 1"), std::string::npos) << bad.Output;
}

}  // namespace
}  // namespace rz
