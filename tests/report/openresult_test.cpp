/*
 * Checks which kind of program OpenResultByExt starts for a result file and whether a failed start
 * reaches the caller. The fixture installs a recording launcher, so a test reads the requested
 * launches from a list, and puts the previous launcher back afterwards.
 */
#include "report/openresult.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/launcher.h"

namespace rz {
namespace {

class OpenResultTest : public ::testing::Test {
 protected:
  // SetLauncher takes ownership; FLauncher is a plain view of the same object and must not be used
  // after TearDown.
  void SetUp() override { FPrevious = SetLauncher(std::unique_ptr<TLauncher>(FLauncher = new TRecordingLauncher)); }
  void TearDown() override { SetLauncher(std::move(FPrevious)); }
  TRecordingLauncher* FLauncher = nullptr;
  std::unique_ptr<TLauncher> FPrevious;
};

TEST_F(OpenResultTest, KindByExtension) {
  // An empty kind means that nothing may be launched.
  struct Case { WideString ext; std::optional<TOpenKind> kind; };
  const Case cases[] = {
      {u".xls", TOpenKind::okSpreadsheet},   {u".xlsx", TOpenKind::okSpreadsheet},
      {u".csv", TOpenKind::okSpreadsheet},   {u".rtf", TOpenKind::okWordProcessor},
      {u".doc", TOpenKind::okWordProcessor}, {u".docx", TOpenKind::okWordProcessor},
      {u".html", TOpenKind::okShell},        {u".txt", TOpenKind::okEditor},
      {u".htm", std::nullopt},               {u".pdf", std::nullopt},
      {u".XLS", std::nullopt},               {u"", std::nullopt},
  };
  for (const auto& c : cases) {
    // One launcher serves the whole loop, so launches of the case before have to go.
    FLauncher->Launches.clear();
    // The space checks that the path arrives in one piece.
    const WideString path = u"/out/my report" + c.ext;
    OpenResultByExt(path, c.ext);
    if (c.kind) {
      EXPECT_EQ(FLauncher->Launches, (std::vector<TRecordingLauncher::TLaunch>{{*c.kind, path}}))
          << WideToUtf8(c.ext);
    } else {
      EXPECT_TRUE(FLauncher->Launches.empty()) << WideToUtf8(c.ext);
    }
  }
}

TEST_F(OpenResultTest, SpreadsheetAndWordFailuresRaiseShellAndEditorDoNot) {
  FLauncher->Fails = {TOpenKind::okSpreadsheet, TOpenKind::okWordProcessor, TOpenKind::okShell, TOpenKind::okEditor};
  EXPECT_THROW(OpenResultByExt(u"/o/a.xls", u".xls"), Exception);
  EXPECT_THROW(OpenResultByExt(u"/o/a.docx", u".docx"), Exception);
  EXPECT_NO_THROW(OpenResultByExt(u"/o/a.html", u".html"));
  EXPECT_NO_THROW(OpenResultByExt(u"/o/a.txt", u".txt"));
}

}  // namespace
}  // namespace rz
