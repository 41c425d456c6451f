// The command-line host's own behaviour: help, usage errors, exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct Result {
  int Status = -1;
  std::string Output;
};

Result RunHost(const std::string& args) {
  Result r;
  // The program path is quoted for the shell, while args is left bare so that the shell splits it
  // into words. Standard error joins the pipe because the usage messages are checked in the same
  // text.
  FILE* p = ::popen(("'" RZ_CLI_PROGRAM "' " + args + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf{};
  // Read to the end before pclose, or the host could block on a full pipe.
  for (size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;) r.Output.append(buf.data(), n);
  const int status = ::pclose(p);
  r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(CommandLineHost, HelpAndUsageErrors) {
  struct Case { const char* args; int status; const char* shows; };
  // Status 2 means the command line itself was refused; status 1, as in the last case, means an
  // accepted command failed while running. The handle 4294967296 is 2^32, the first value that no
  // longer fits in 32 bits.
  const Case cases[] = {
      {"--help", 0, "Usage:"},
      {"", 2, "no command given"},
      {"frobnicate", 2, "unknown command frobnicate"},
      {"convert-to-utf8", 2, "takes one file name"},
      {"convert-utf8-to-ansi a", 2, "takes two file names"},
      {"table --server s --database d", 2, "--report is required"},
      {"string --server s --database d --report r", 2, "--file is required"},
      {"table --bogus", 2, "unknown option --bogus"},
      {"table --server", 2, "--server needs a value"},
      {"table --server s --database d --report r --password-env RZ_NO_SUCH_VARIABLE", 2, "is not set"},
      {"table --server s --database d --report r --handle 4294967296", 2, "32-bit"},
      {"convert-to-utf8 /nonexistent/file", 1, "Cannot open file"},
  };
  for (const auto& c : cases) {
    const Result r = RunHost(c.args);
    EXPECT_EQ(r.Status, c.status) << c.args;
    EXPECT_NE(r.Output.find(c.shows), std::string::npos) << c.args << "\n" << r.Output;
  }
}

TEST(CommandLineHost, ReportCallsReachTheLibrary) {
  // Without --server the database is a SQLite bank file, which must exist.
  for (const char* args : {"table --database /nonexistent/bank.sqlite --report r --progress --open --handle 0x10",
                           "string --database /nonexistent/bank.sqlite --report r --file out.xls --param 5"}) {
    // Status 1 instead of 2 shows that the options, including a hexadecimal handle, were accepted
    // and that the failure came from connecting.
    const Result r = RunHost(args);
    EXPECT_EQ(r.Status, 1) << args;
    EXPECT_NE(r.Output.find("Не удалось подключиться к базе /nonexistent/bank.sqlite"), std::string::npos) << r.Output;
  }
  EXPECT_EQ(RunHost("table --database d --report r --answers /nonexistent/answers").Status, 1);
}

}  // namespace
