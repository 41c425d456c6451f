/*
 * Drives CallReportTable and CallReportString with small stand-alone runners and checks the global
 * call state around them. The password and the application handle are put back once a call ends,
 * so a runner copies them into GSeen while it runs, and the tests compare that copy with the
 * globals and LastCallSucceeded() afterwards. SetUp resets GSeen and the application handle before
 * each test; the other globals keep what an earlier call left, which some tests use on purpose.
 * The closing tests cover byte files in a temporary folder.
 */
#include "report/rozevuzizo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <rozevuzizo.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/application.h"
#include "platform/streams.h"
#include "report/main_vars.h"

namespace rz {
namespace {

// A host string that the test owns.
class Str {
 public:
  explicit Str(const char* utf8) : FChars(RzStringFromUtf8(utf8)) {}
  ~Str() { RzStringRelease(FChars); }
  char16_t* get() const { return FChars; }

 private:
  char16_t* FChars;
};

// What a runner saw of the call state while it ran.
struct Seen {
  bool Ran = false;
  HWND ApplicationHandle = 0;
  WideString Password;
};
// Written on whichever thread makes the call, without a lock; the concurrent test reads it after
// joining both threads.
Seen GSeen;

void RecordingRunner() {
  GSeen.Ran = true;
  GSeen.ApplicationHandle = Application().GetHandle();
  GSeen.Password = Password;
  Success = true;
}

// Success is set before the throw so that a false value afterwards must come from the call's own
// handling. The text holds both the server name and the fixture's password, so one message shows
// that the error is reported and the password cut out.
void ThrowingRunner() {
  Success = true;
  throw std::runtime_error("connection to srv with password s3cret failed");
}

void FailingRunner() { Success = false; }

class ReportCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GSeen = Seen();
    // Differs from the 1234 and 4321 passed as host handles, so a handle that was not given back
    // is noticed.
    Application().SetHandle(77);
  }
  void CallTable(TRunner runner, uint32_t showProgress = 1, uint32_t openResult = 0) {
    CallReportTable(runner, 1234, server.get(), database.get(), user.get(), password.get(), templates.get(),
                    output.get(), report.get(), showProgress, openResult);
  }
  void CallString(TRunner runner, char16_t* file, char16_t* param, uint32_t openResult = 1) {
    CallReportString(runner, 4321, server.get(), database.get(), user.get(), password.get(), templates.get(),
                     output.get(), report.get(), file, param, openResult);
  }
  Str server{"srv"}, database{"db"}, user{"иван"}, password{"s3cret"}, templates{"/t/"}, output{"/o/"},
      report{"Отчет"};
};

TEST_F(ReportCallTest, TableCallFillsTheCallState) {
  // Leftovers of an earlier string call: a table call takes neither value and must clear both.
  ReportFile = u"left.xls";
  ParamString = u"left";
  // 0x101 has the low byte 1 and counts as true; 0x100 has the low byte 0 and counts as false
  // although the whole number is not zero.
  CallTable(RecordingRunner, 0x101, 0x100);  // Booleans from the low byte only
  ASSERT_TRUE(GSeen.Ran);
  EXPECT_EQ(HostHandle, 1234u);
  EXPECT_EQ(Server, u"srv");
  EXPECT_EQ(Database, u"db");
  EXPECT_EQ(UserName, u"иван");
  EXPECT_EQ(TemplatePath, u"/t/");
  EXPECT_EQ(ReportPath, u"/o/");
  EXPECT_EQ(ReportName, u"Отчет");
  EXPECT_EQ(ReportFile, u"");
  EXPECT_EQ(ParamString, u"");
  EXPECT_TRUE(ShowProgress);
  EXPECT_FALSE(OpenResult);
  EXPECT_TRUE(TableMode);
  EXPECT_TRUE(LastCallSucceeded());
}

TEST_F(ReportCallTest, StringCallFillsTheCallState) {
  // The string call has no progress argument, so it must switch this off itself.
  ShowProgress = true;
  Str file("r.xls"), param("42");
  CallString(RecordingRunner, file.get(), param.get());
  EXPECT_EQ(ReportFile, u"r.xls");
  EXPECT_EQ(ParamString, u"42");
  EXPECT_FALSE(ShowProgress);
  EXPECT_TRUE(OpenResult);
  EXPECT_FALSE(TableMode);
  EXPECT_EQ(HostHandle, 4321u);
}

TEST_F(ReportCallTest, NullPointersAreEmptyStrings) {
  CallReportString(RecordingRunner, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, 0);
  ASSERT_TRUE(GSeen.Ran);
  EXPECT_EQ(Server, u"");
  EXPECT_EQ(TemplatePath, u"");
  EXPECT_EQ(ReportFile, u"");
  EXPECT_TRUE(LastCallSucceeded());
}

TEST_F(ReportCallTest, HostWindowOwnsTheCallAndIsGivenBack) {
  CallTable(RecordingRunner);
  EXPECT_EQ(GSeen.ApplicationHandle, 1234u);
  EXPECT_EQ(Application().GetHandle(), 77u);
  // The handle has to come back on the exception path as well as after a normal return.
  CallTable(ThrowingRunner);
  EXPECT_EQ(Application().GetHandle(), 77u);
}

TEST_F(ReportCallTest, PasswordIsWipedAfterTheCall) {
  CallTable(RecordingRunner);
  EXPECT_EQ(GSeen.Password, u"s3cret");
  EXPECT_EQ(Password, u"");
  CallTable(ThrowingRunner);
  EXPECT_EQ(Password, u"");
}

TEST_F(ReportCallTest, ExceptionClearsSuccessAndHidesThePassword) {
  ::testing::internal::CaptureStderr();
  CallTable(ThrowingRunner);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(Success);
  EXPECT_FALSE(LastCallSucceeded());
  EXPECT_NE(err.find("connection to srv"), std::string::npos);
  EXPECT_EQ(err.find("s3cret"), std::string::npos);
}

TEST_F(ReportCallTest, FailedRunnerIsTheCallsOutcome) {
  CallTable(FailingRunner);
  EXPECT_FALSE(LastCallSucceeded());
  // A failure must not stick: the next good call reports success again.
  CallTable(RecordingRunner);
  EXPECT_TRUE(LastCallSucceeded());
}

// Makes a second call from inside a running one. The refusal shows in LastCallSucceeded() at once,
// yet Success must stay true, because the outer call takes its outcome from it. This runner leaves
// GSeen.Ran alone, so a true value would mean the inner runner was started.
void NestingRunner() {
  Success = true;
  Str other("other");
  CallReportTable(RecordingRunner, 9, other.get(), other.get(), other.get(), other.get(), other.get(), other.get(),
                  other.get(), 0, 0);
  GSeen.Password = Password;  // the outer call's state is untouched
  EXPECT_FALSE(LastCallSucceeded());
}

TEST_F(ReportCallTest, NestedCallIsRefused) {
  ::testing::internal::CaptureStderr();
  CallTable(NestingRunner);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(GSeen.Ran);
  EXPECT_EQ(GSeen.Password, u"s3cret");
  EXPECT_EQ(ReportName, u"Отчет");
  EXPECT_NE(err.find("отклонен"), std::string::npos);
  EXPECT_TRUE(LastCallSucceeded());  // the outer call itself went well
}

// Handshake of the concurrent test: 0 before the first call, 1 once its runner is inside, 2 when
// that runner may finish.
std::atomic<int> GPhase{0};

void BlockingRunner() {
  GPhase = 1;
  while (GPhase != 2) std::this_thread::yield();
  Success = true;
}

TEST_F(ReportCallTest, ConcurrentCallIsRefused) {
  GPhase = 0;
  std::thread first([this] { CallTable(BlockingRunner); });
  while (GPhase != 1) std::this_thread::yield();
  ::testing::internal::CaptureStderr();
  // Starts true so that false can come only from the refused call.
  bool secondSucceeded = true;
  std::thread second([&] {
    CallTable(RecordingRunner);
    secondSucceeded = LastCallSucceeded();
  });
  // The first runner is still blocked here, so the second call must return at once; if it waited
  // for its turn, GPhase would never reach 2 and the test would hang.
  second.join();
  ::testing::internal::GetCapturedStderr();
  GPhase = 2;
  first.join();
  EXPECT_FALSE(GSeen.Ran);
  EXPECT_FALSE(secondSucceeded);
}

TEST_F(ReportCallTest, BadStringHeaderIsRefusedUnread) {
  // Lays a header directly in front of the characters, as in a host string, so bad.chars can be
  // passed as one. The length 3 fits "abc", which leaves the code page 1252 as the reason for the
  // refusal. The memory is on the stack and must not be released as a string.
  struct {
    RzStringHeader h;
    char16_t chars[4];
  } bad = {{1252, 2, 1, 3}, u"abc"};
  ::testing::internal::CaptureStderr();
  CallReportTable(RecordingRunner, 0, server.get(), bad.chars, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(GSeen.Ran);
  EXPECT_FALSE(LastCallSucceeded());
  EXPECT_NE(err.find("code page 1252"), std::string::npos);
  EXPECT_EQ(bad.h.RefCount, 1);
  EXPECT_EQ(RzStringHeaderOf(server.get())->RefCount, 1);  // the reference taken is given back
}

class FileBytesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/rz-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    Dir = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + Dir + "'").c_str()); }
  std::string Dir;
};

TEST_F(FileBytesTest, WriteAndReadBack) {
  const WideString name = Utf8ToWide(Dir + "/файл.bin");
  // The length is given because the first byte is zero and would end a C string at once. The five
  // bytes are 00, FF, 01 and two letters z.
  const RawByteString bytes("\0\xff\x01zz", 5);
  WriteFileBytes(name, bytes);
  EXPECT_EQ(ReadFileBytes(name), bytes);
  // Overwrites the five bytes with nothing; any left over would show in the next read.
  WriteFileBytes(name, "");
  EXPECT_EQ(ReadFileBytes(name), "");
}

TEST_F(FileBytesTest, FailuresRaiseAndLeaveFilesAlone) {
  EXPECT_THROW(ReadFileBytes(Utf8ToWide(Dir + "/missing")), EFOpenError);
  EXPECT_THROW(ReadFileBytes(u""), EFOpenError);
  // A folder can be opened for reading but not read, hence a read error and not an open error.
  EXPECT_THROW(ReadFileBytes(Utf8ToWide(Dir)), EReadError);  // a folder
  EXPECT_THROW(WriteFileBytes(Utf8ToWide(Dir + "/none/x"), "x"), EFCreateError);
}

}  // namespace
}  // namespace rz
