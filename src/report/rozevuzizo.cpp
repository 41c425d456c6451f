/*
 * Implements the library's C exports: two report calls, two text file conversions and a query for
 * the last outcome. Both report exports pass through CallReport, which claims the single call
 * slot, takes references on the host's strings, lets a callback fill the shared call state, hands
 * over the host's window and starts the runner. RunCatching turns exceptions into messages, shown
 * for reports and printed for conversions. The outcome is kept per thread, so the host must query
 * it on the thread that made the call.
 */
#include "report/rozevuzizo.h"

#include <rozevuzizo.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "platform/atomicsave.h"
#include "platform/codepages.h"
#include "platform/hoststring.h"
#include "platform/streams.h"
#include "report/ReportExcel.h"
#include "report/main_vars.h"

namespace rz {

namespace {

thread_local bool GLastCallSucceeded = false;
std::atomic<bool> GReportCallActive{false};

// Detail lines follow a message after a line feed and a carriage return.
const WideString kDetail = u"\n\r";

// Only the lowest byte of a flag counts: 0x100 is false and 0x101 is true.
bool LowByte(uint32_t value) { return (value & 0xFF) != 0; }

// Runs body; an exception becomes a message for onError and false.
bool RunCatching(const std::function<void()>& body, const std::function<void(const WideString&)>& onError) {
  try {
    body();
    return true;
  } catch (const Exception& e) {
    onError(e.Message());
  } catch (const std::bad_alloc&) {
    onError(u"Out of memory");
  } catch (const std::exception& e) {
    onError(Utf8ToWide(e.what()));
  } catch (...) {
    onError(u"Unknown error");
  }
  return false;
}

// A message never shows the call's password.
WideString WithoutPassword(WideString message) {
  // An empty password would be found at every position, and the loop below would insert asterisks
  // without end.
  if (Password.empty()) return message;
  // The search resumes behind the three asterisks just written, so a password made of asterisks
  // does not match its own replacement. With password "ab", "x ab y" becomes "x *** y" and the
  // search goes on at index 5.
  for (size_t at = message.find(Password); at != WideString::npos; at = message.find(Password, at + 3)) {
    message.replace(at, Password.size(), u"***");
  }
  return message;
}

// Holds the report call's one slot; a second call meanwhile (from another
// thread or from inside the running call) does not get it.
class TReportCallSlot {
 public:
  // The exchange tests and claims the slot in one atomic step, so two threads cannot both see it
  // free.
  TReportCallSlot() : FHeld(!GReportCallActive.exchange(true)) {}
  ~TReportCallSlot() {
    // A refused object must leave the flag alone, since it belongs to the call still running.
    if (FHeld) GReportCallActive.store(false);
  }
  bool Held() const { return FHeld; }

 private:
  bool FHeld;
};

// The host's window owns the library's windows while the call runs.
class THandleHandOver {
 public:
  // The previous handle is saved before the new one is set, and the destructor restores it even
  // when the runner throws.
  explicit THandleHandOver(HWND host) : FSaved(Application().GetHandle()) { Application().SetHandle(host); }
  ~THandleHandOver() { Application().SetHandle(FSaved); }

 private:
  HWND FSaved;
};

class TPasswordWipe {
 public:
  ~TPasswordWipe() { WipePassword(); }
};

// References on the call's string arguments; a refused header releases the
// ones already taken and raises.
class THostArguments {
 public:
  explicit THostArguments(std::initializer_list<char16_t*> strings) {
    for (char16_t* s : strings) FStrings.push_back(std::make_unique<THostString>(s));
  }
  WideString operator[](size_t i) const { return FStrings[i]->Value(); }

 private:
  std::vector<std::unique_ptr<THostString>> FStrings;
};

void StoreCommonArguments(HWND hostHandle, const THostArguments& args) {
  HostHandle = hostHandle;
  // The indexes follow the order of the lists built in CallReportTable and CallReportString; the
  // first seven entries must stay the same in both.
  Server = args[0];
  Database = args[1];
  UserName = args[2];
  Password = args[3];
  TemplatePath = args[4];
  ReportPath = args[5];
  ReportName = args[6];
}

// Steps shared by both report exports: refuse an overlapping call, take the
// string references, fill the call state, hand the window over and run.
void CallReport(TRunner runner, std::initializer_list<char16_t*> strings,
                const std::function<void(const THostArguments&)>& store) {
  // Cleared before the slot is tried, so a refused call reads as failed. If it was made from
  // inside a running call, the outer call sets the flag again when it ends.
  GLastCallSucceeded = false;
  TReportCallSlot slot;
  if (!slot.Held()) {
    ShowCallError(u"Отчет уже формируется: новый вызов отклонен.");
    return;
  }
  // Two levels of catching: the outer one reports strings or state that could not be taken, the
  // inner one reports the runner's errors while the host's window is still handed over.
  RunCatching(
      [&] {
        // Declared first and so destroyed last: the password is wiped on every way out, but only
        // after the inner handler has used it to mask the message.
        TPasswordWipe wipe;
        const THostArguments args(strings);
        store(args);
        {
          THandleHandOver handOver(HostHandle);
          RunCatching(runner, [](const WideString& message) {
            // The runner may have set Success to true before it threw.
            Success = false;
            ShowCallError(WithoutPassword(message));
          });
        }
        // Also reached after a runner error, because the inner RunCatching does not pass the
        // exception on.
        GLastCallSucceeded = Success;
      },
      [](const WideString& message) { ShowCallError(u"Вызов отклонен." + kDetail + message); });
}

// The conversions report a failure on the standard error stream.
void ConversionFailed(const WideString& message) {
  std::fprintf(stderr, "%s\n", WideToUtf8(message).c_str());
}

void RunConversion(const std::function<void()>& body) {
  GLastCallSucceeded = false;
  GLastCallSucceeded = RunCatching(body, ConversionFailed);
}

}  // namespace

RawByteString ReadFileBytes(const WideString& fileName) {
  // Other writers are denied while the file is open, so that the size used for the buffer still
  // fits when the bytes are read.
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  RawByteString bytes(static_cast<size_t>(file.GetSize()), '\0');
  file.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

void WriteFileBytes(const WideString& fileName, const RawByteString& bytes) {
  AtomicSave(WideToUtf8(fileName), [&](TStream& s) { s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size())); });
}

void CallReportTable(TRunner runner, HWND hostHandle, char16_t* server, char16_t* database, char16_t* userName,
                     char16_t* password, char16_t* templatePath, char16_t* reportPath, char16_t* reportName,
                     uint32_t showProgress, uint32_t openResult) {
  CallReport(runner, {server, database, userName, password, templatePath, reportPath, reportName},
             [&](const THostArguments& args) {
               StoreCommonArguments(hostHandle, args);
               // The call state outlives a call, so the values this export does not receive are
               // reset; otherwise those of an earlier ReportExcelString call would remain.
               ReportFile.clear();
               ShowProgress = LowByte(showProgress);
               OpenResult = LowByte(openResult);
               ParamString.clear();
               TableMode = true;
             });
}

void CallReportString(TRunner runner, HWND hostHandle, char16_t* server, char16_t* database, char16_t* userName,
                      char16_t* password, char16_t* templatePath, char16_t* reportPath, char16_t* reportName,
                      char16_t* reportFile, char16_t* paramString, uint32_t openResult) {
  CallReport(runner,
             {server, database, userName, password, templatePath, reportPath, reportName, reportFile, paramString},
             [&](const THostArguments& args) {
               StoreCommonArguments(hostHandle, args);
               // Entries 7 and 8 exist only in this export's list.
               ReportFile = args[7];
               ParamString = args[8];
               ShowProgress = false;
               OpenResult = LowByte(openResult);
               TableMode = false;
             });
}

bool LastCallSucceeded() { return GLastCallSucceeded; }

}  // namespace rz

extern "C" {

RZ_API void ReportExcelTable(uint32_t hostHandle, RzChar* server, RzChar* database, RzChar* userName,
                             RzChar* password, RzChar* templatePath, RzChar* reportPath, RzChar* reportName,
                             uint32_t showProgress, uint32_t openResult) {
  rz::CallReportTable(rz::RunReportTable, hostHandle, server, database, userName, password, templatePath, reportPath,
                      reportName, showProgress, openResult);
}

RZ_API void ReportExcelString(uint32_t hostHandle, RzChar* server, RzChar* database, RzChar* userName,
                              RzChar* password, RzChar* templatePath, RzChar* reportPath, RzChar* reportName,
                              RzChar* reportFile, RzChar* paramString, uint32_t openResult) {
  rz::CallReportString(rz::RunReportString, hostHandle, server, database, userName, password, templatePath,
                       reportPath, reportName, reportFile, paramString, openResult);
}

// The first two arguments are accepted and ignored.
RZ_API void ConvertToUTF8(uint32_t, uint32_t, RzChar* fileName) {
  rz::RunConversion([&] {
    const rz::THostString name(fileName);
    const rz::WideString file = name.Value();
    // Source and target are the same file: all bytes are read and the stream is closed before
    // writing starts. The content is decoded as ANSI with no check, so it must not be UTF-8
    // already.
    rz::WriteFileBytes(file, rz::WideToUtf8(rz::AnsiToWide(rz::ReadFileBytes(file))));
  });
}

RZ_API void ConvertUTF8toAnsi(uint32_t, uint32_t, RzChar* sourceFileName, RzChar* destFileName) {
  rz::RunConversion([&] {
    const rz::THostString source(sourceFileName);
    const rz::THostString dest(destFileName);
    // The source stays unchanged unless both names point to the same file.
    rz::WriteFileBytes(dest.Value(), rz::WideToAnsi(rz::Utf8BytesToWide(rz::ReadFileBytes(source.Value()))));
  });
}

RZ_API int32_t RozevuzizoLastCallSucceeded(void) { return rz::LastCallSucceeded() ? 1 : 0; }

}  // extern "C"
