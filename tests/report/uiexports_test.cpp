// The host callbacks installed through the shared library's C interface,
// during a real report call on a SQLite bank.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <rozevuzizo.h>

#include <string>
#include <vector>

#include "platform/launcher.h"
#include "runnerbank_support.h"

namespace rz {
namespace {

using ReportTableFn = void (*)(uint32_t, RzChar*, RzChar*, RzChar*, RzChar*, RzChar*, RzChar*, RzChar*, uint32_t,
                               uint32_t);
using SetCallbacksFn = void (*)(const RzUiCallbacks*);
using SetAnswersFn = int (*)(const char*);

// Reached through the context pointer that the library hands back to each callback; it must
// outlive the time the callbacks are installed.
struct THostLog {
  std::vector<std::string> Messages;
  std::vector<std::string> Progress;
  int Pumps = 0;
};

// Logs "owner type first-button text". With no buttons it logs -1 and does not touch the array.
// The answer is Close whatever was offered.
int OnMessage(void* context, uint32_t owner, int type, const char* text, const int* buttons, int count) {
  static_cast<THostLog*>(context)->Messages.push_back(std::to_string(owner) + " " + std::to_string(type) + " " +
                                                     std::to_string(count ? buttons[0] : -1) + " " + text);
  return RZ_BTN_CLOSE;
}

// Logs "owner event report file position/max"; an empty report or file still leaves its separating
// space, which the expected strings depend on.
void OnProgress(void* context, uint32_t owner, int event, const char*, const char* report, const char* file, int,
                int max, int position) {
  static_cast<THostLog*>(context)->Progress.push_back(std::to_string(owner) + " " + std::to_string(event) + " " +
                                                     report + " " + file + " " + std::to_string(position) + "/" +
                                                     std::to_string(max));
}

void OnPump(void* context) { ++static_cast<THostLog*>(context)->Pumps; }

class HostString {
 public:
  explicit HostString(const WideString& text)
      : FChars(RzStringFromUtf16(text.data(), static_cast<int32_t>(text.size()))) {}
  ~HostString() { RzStringRelease(FChars); }
  RzChar* get() const { return FChars; }

 private:
  RzChar* FChars;
};

class UiExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The exports are reached through dlsym, as a host would do it. RTLD_NOW makes an unresolved
    // symbol fail here and not in the middle of a call.
    FLibrary = dlopen(RZ_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(FLibrary, nullptr) << dlerror();
    Table = reinterpret_cast<ReportTableFn>(dlsym(FLibrary, "ReportExcelTable"));
    SetCallbacks = reinterpret_cast<SetCallbacksFn>(dlsym(FLibrary, "RzSetUiCallbacks"));
    SetAnswers = reinterpret_cast<SetAnswersFn>(dlsym(FLibrary, "RzSetAnswersFile"));
    ASSERT_TRUE(Table && SetCallbacks && SetAnswers);
  }
  // Runs even when an assertion in SetUp failed, so each pointer may still be null. The callbacks
  // are removed before the library is unloaded, and by then the test's log is already gone.
  void TearDown() override {
    if (SetCallbacks) SetCallbacks(nullptr);
    if (FLibrary) dlclose(FLibrary);
  }

  // User and report match the rows stored in the bank. Server and password are null, and the
  // template folder does not exist, so the report runs into an error after its parameters are
  // loaded.
  void RunLoopReport(uint32_t handle) {
    const HostString database(FBank.Path()), user(u"tester"), path(u"/nonexistent/"), report(u"loop");
    Table(handle, nullptr, database.get(), user.get(), nullptr, path.get(), path.get(), report.get(), 1, 0);
  }

  void* FLibrary = nullptr;
  ReportTableFn Table = nullptr;
  SetCallbacksFn SetCallbacks = nullptr;
  SetAnswersFn SetAnswers = nullptr;
  test::TRunnerBank FBank;
};

TEST_F(UiExportsTest, CallbacksShowTheCallsWindowsOwnedByTheHost) {
  THostLog log;
  const RzUiCallbacks callbacks{&log, OnMessage, OnProgress, OnPump, nullptr};
  SetCallbacks(&callbacks);
  // 0x51 is 81 in decimal, the owner at the start of each logged line.
  RunLoopReport(0x51);
  // There is no template: the first file fails, later rows fill nothing.
  ASSERT_EQ(log.Messages.size(), 1u);
  // rfind from position 0 tests for a prefix, since the error text after it is not fixed.
  EXPECT_EQ(log.Messages[0].rfind("81 0 4 ", 0), 0u) << log.Messages[0];  // owner, error, one button Close
  ASSERT_FALSE(log.Progress.empty());
  // The bank holds three loop rows, A, B and C, hence a maximum of 3. No file is named yet, which
  // gives the double space.
  EXPECT_EQ(log.Progress.front(), "81 0 Отчет по циклу  0/3");
  // The row C reaches 3/3 even though the first file failed; its stored name c.xlsx is shown as
  // c.xls.
  EXPECT_EQ(log.Progress[log.Progress.size() - 2], "81 1 Отчет по циклу Формируется файл: c.xls 3/3");
  EXPECT_EQ(log.Progress.back(), "81 2   0/0");
  EXPECT_EQ(log.Pumps, 6);

  SetCallbacks(nullptr);  // back to the library's own windows: the host hears nothing more
  ::testing::internal::CaptureStderr();
  RunLoopReport(0x51);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Ошибка: "), std::string::npos);
  EXPECT_EQ(log.Messages.size(), 1u);
}

TEST_F(UiExportsTest, UnreadableAnswersFileIsRefused) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(SetAnswers("/nonexistent/answers"), 0);
  EXPECT_EQ(SetAnswers(nullptr), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("cannot read the answers file"), std::string::npos);
}

// Setting one kind and reading it back through the matching TOpenKind catches a mix-up between the
// C constants and the enum. Null restores xdg-open, so no setting leaks into the next case.
TEST(OpenPrograms, SetPerKindThroughTheCInterface) {
  struct Case { int kind; TOpenKind open; };
  const Case cases[] = {{RZ_OPEN_SPREADSHEET, TOpenKind::okSpreadsheet},
                        {RZ_OPEN_WORD_PROCESSOR, TOpenKind::okWordProcessor},
                        {RZ_OPEN_SHELL, TOpenKind::okShell},
                        {RZ_OPEN_EDITOR, TOpenKind::okEditor}};
  for (const auto& c : cases) {
    RzSetOpenProgram(c.kind, "/opt/viewer");
    EXPECT_EQ(LaunchProgram(c.open), "/opt/viewer");
    RzSetOpenProgram(c.kind, nullptr);
    EXPECT_EQ(LaunchProgram(c.open), "xdg-open");
  }
  // One below the first kind and one above the last: both must be ignored, and the loop after them
  // confirms that no kind has changed to "x".
  RzSetOpenProgram(-1, "x");
  RzSetOpenProgram(RZ_OPEN_EDITOR + 1, "x");
  for (const auto& c : cases) EXPECT_EQ(LaunchProgram(c.open), "xdg-open");
}

}  // namespace
}  // namespace rz
