// rozevuzizo-run: a command-line host for the report library. It calls the
// exports as a host application does, with strings made by the public
// header's helpers, and exits with 1 when the call failed.
#include <rozevuzizo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Goes to stdout when help is asked for and to stderr, after the error line, on wrong usage. The
// text is kept by hand, so a new option has to be added here as well as in Parse or IsValueOption.
const char* const kUsage =
    "Usage:\n"
    "  rozevuzizo-run convert-to-utf8 FILE\n"
    "      Rewrites FILE from the ANSI code page to UTF-8.\n"
    "  rozevuzizo-run convert-utf8-to-ansi SOURCE DEST\n"
    "      Writes the text of the UTF-8 file SOURCE to DEST in the ANSI code page.\n"
    "  rozevuzizo-run table OPTIONS [--progress] [--open]\n"
    "      Builds a report for each stored loop row of the user.\n"
    "  rozevuzizo-run string OPTIONS --file NAME [--param TEXT] [--open]\n"
    "      Builds one report file NAME; TEXT is bound to the parameter \"str\".\n"
    "\n"
    "Report options:\n"
    "  --database NAME --report NAME\n"
    "  --server NAME        server of the report bank; without it, --database is\n"
    "                       the path of a SQLite report bank file\n"
    "  --templates PREFIX   prefix of the template file name (ends with /)\n"
    "  --output PREFIX      prefix of the output file names (ends with /)\n"
    "  --user NAME          login; without --user and a password the server's own\n"
    "                       authentication is used\n"
    "  --password-file F    read the password from the first line of file F\n"
    "  --password-env VAR   read the password from environment variable VAR\n"
    "  --handle N           window handle of the host (default 0)\n"
    "  --answers FILE       answer the library's windows from FILE (lines name=value\n"
    "                       for the parameter dialog, then ok or cancel)\n"
    "\n"
    "The ANSI code page follows the locale (LC_ALL, LC_CTYPE, LANG): Russian\n"
    "locales use 1251, others 1252. Exit status: 0 success, 1 the call failed,\n"
    "2 wrong usage.\n";

constexpr int kFailed = 1;
constexpr int kUsageError = 2;

// A string of the library's ABI, released when it goes out of scope.
class HostString {
 public:
  explicit HostString(const std::string& utf8) : FChars(RzStringFromUtf8(utf8.c_str())) {}
  ~HostString() { RzStringRelease(FChars); }
  HostString(const HostString&) = delete;
  HostString& operator=(const HostString&) = delete;
  // The pointer stays owned by this object, so it must not be released by the caller or used after
  // the object is gone.
  RzChar* get() const { return FChars; }

 private:
  RzChar* FChars;
};

// The command line after Parse. Values is keyed by the full option name with its dashes, for
// example "--user", and holds only options that take a value; the two switches have their own
// flags.
struct Options {
  std::string Command;
  std::vector<std::string> Positional;
  std::map<std::string, std::string> Values;
  bool Progress = false;
  bool Open = false;
};

// Decides whether Parse consumes the next argument as well. A name that starts with "--" and is
// neither listed here nor one of the two switches is rejected as unknown.
bool IsValueOption(const std::string& name) {
  static const char* const kNames[] = {"--server", "--database", "--report",       "--templates",    "--output",
                                       "--user",   "--file",     "--param",        "--password-file", "--password-env",
                                       "--handle", "--answers"};
  for (const char* n : kNames) {
    if (name == n) return true;
  }
  return false;
}

// Splits the arguments without checking whether they suit the command; RunReport and RunConversion
// do that. The comma expressions set the message and return false in one statement.
bool Parse(int argc, char** argv, Options& o, std::string& error) {
  if (argc < 2) return error = "no command given", false;
  o.Command = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--progress") {
      o.Progress = true;
    } else if (arg == "--open") {
      o.Open = true;
    } else if (IsValueOption(arg)) {
      if (i + 1 >= argc) return error = arg + " needs a value", false;
      // The next argument is taken whatever it looks like, so "--user --open" stores "--open" as
      // the user and leaves Open false. A repeated option keeps its last value.
      o.Values[arg] = argv[++i];
    } else if (arg.rfind("--", 0) == 0) {
      return error = "unknown option " + arg, false;
    } else {
      o.Positional.push_back(arg);
    }
  }
  return true;
}

// An option that was not given and one given as an empty string both come back empty, so callers
// cannot tell them apart.
std::string Value(const Options& o, const char* name) {
  const auto it = o.Values.find(name);
  return it == o.Values.end() ? std::string() : it->second;
}

// The file wins when both sources are named. With neither, password keeps the empty string that
// the caller passed in and the call succeeds.
bool ReadPassword(const Options& o, std::string& password, std::string& error) {
  const std::string file = Value(o, "--password-file");
  const std::string env = Value(o, "--password-env");
  if (!file.empty()) {
    std::ifstream in(file);
    if (!in) return error = "cannot read the password file " + file, false;
    std::getline(in, password);
    // getline drops only the line feed, so a file with CRLF line ends would otherwise leave a
    // carriage return in the password.
    if (!password.empty() && password.back() == '\r') password.pop_back();
  } else if (!env.empty()) {
    const char* value = std::getenv(env.c_str());
    // Only an unset variable is an error; one set to an empty string gives an empty password.
    if (!value) return error = "environment variable " + env + " is not set", false;
    password = value;
  }
  return true;
}

bool ParseHandle(const Options& o, uint32_t& handle, std::string& error) {
  const std::string text = Value(o, "--handle");
  if (text.empty()) return handle = 0, true;
  char* end = nullptr;
  // Base 0 lets the prefix choose the radix: "0x10" gives 16, "010" gives 8 and "10" gives 10.
  const unsigned long v = std::strtoul(text.c_str(), &end, 0);
  // A character left after the number, as in "12ab", makes *end nonzero and is refused.
  if (*end || v > 0xFFFFFFFFul) return error = "--handle takes a 32-bit number", false;
  handle = static_cast<uint32_t>(v);
  return true;
}

// Checks everything that counts as wrong usage before the library is first called. A kUsageError
// return comes with a message in error; kFailed leaves error empty.
int RunReport(const Options& o, std::string& error) {
  for (const char* required : {"--database", "--report"}) {
    if (Value(o, required).empty()) return error = std::string(required) + " is required", kUsageError;
  }
  const bool table = o.Command == "table";
  if (!table && Value(o, "--file").empty()) return error = "--file is required", kUsageError;
  std::string password;
  uint32_t handle = 0;
  if (!ReadPassword(o, password, error) || !ParseHandle(o, handle, error)) return kUsageError;
  const std::string answers = Value(o, "--answers");
  // The answers have to be in place before the report call below, which may open the windows they
  // reply to.
  if (!answers.empty() && !RzSetAnswersFile(answers.c_str())) return kFailed;
  const HostString server(Value(o, "--server")), database(Value(o, "--database")), user(Value(o, "--user")),
      pass(password), templates(Value(o, "--templates")), output(Value(o, "--output")), report(Value(o, "--report"));
  if (table) {
    ReportExcelTable(handle, server.get(), database.get(), user.get(), pass.get(), templates.get(), output.get(),
                     report.get(), o.Progress, o.Open);
  } else {
    // These two are released at the end of this block, before the status is read, while the
    // strings above live until the function returns.
    const HostString file(Value(o, "--file")), param(Value(o, "--param"));
    ReportExcelString(handle, server.get(), database.get(), user.get(), pass.get(), templates.get(), output.get(),
                      report.get(), file.get(), param.get(), o.Open);
  }
  // The outcome is asked for separately, so no other export that could change it should be put
  // between the report call and this line.
  return RozevuzizoLastCallSucceeded() ? 0 : kFailed;
}

int RunConversion(const Options& o, std::string& error) {
  const bool toUtf8 = o.Command == "convert-to-utf8";
  const size_t wanted = toUtf8 ? 1 : 2;
  // Any option with a value is refused too, with the same message as a wrong count:
  // "convert-to-utf8 a b" has 2 names where 1 is wanted.
  if (o.Positional.size() != wanted || !o.Values.empty()) {
    return error = o.Command + " takes " + (toUtf8 ? "one file name" : "two file names"), kUsageError;
  }
  const HostString first(o.Positional[0]);
  if (toUtf8) {
    ConvertToUTF8(0, 0, first.get());
  } else {
    const HostString second(o.Positional[1]);
    ConvertUTF8toAnsi(0, 0, first.get(), second.get());
  }
  return RozevuzizoLastCallSucceeded() ? 0 : kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  // Help is recognised only as the first argument; "table --help" reaches Parse and ends as an
  // unknown option with status 2.
  if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  Options options;
  std::string error;
  // Starting from the usage error means that a failed Parse and an unknown command only have to
  // set the message.
  int status = kUsageError;
  if (Parse(argc, argv, options, error)) {
    if (options.Command == "convert-to-utf8" || options.Command == "convert-utf8-to-ansi") {
      status = RunConversion(options, error);
    } else if (options.Command == "table" || options.Command == "string") {
      status = RunReport(options, error);
    } else {
      error = "unknown command " + options.Command;
    }
  }
  // A failed library call prints nothing here and shows only in the exit status.
  if (status == kUsageError) std::fprintf(stderr, "rozevuzizo-run: %s\n\n%s", error.c_str(), kUsage);
  return status;
}
