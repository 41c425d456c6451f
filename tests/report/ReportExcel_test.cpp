/*
 * Runs whole reports through RunReportTable, RunReportString and CallReportTable against a
 * temporary bank and checks what they leave behind. The fixture sets the global report settings
 * and installs a scripted user interface, a recording launcher and a recording filler, which
 * TearDown takes out again. A test changes the bank by SQL or alters a setting, makes the run,
 * then reads the filler calls, interface events, launches and files in its own directory. The last
 * tests check the file name helpers alone and need no fixture.
 */
#include "report/ReportExcel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../dbtest_support.h"
#include "../spawn_support.h"
#include "runnerbank_support.h"
#include "platform/launcher.h"
#include "platform/ui_scripted.h"
#include "report/dm_unit.h"
#include "report/main_vars.h"
#include "report/rozevuzizo.h"
#include "rozevuzizo.h"

namespace rz {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;

struct TFilled {
  WideString File, Ext, P, N;
  int StoredP = 0;  // rows named p in tabUserParams
  bool operator==(const TFilled&) const = default;
};

// A run takes its input from globals, so SetUp gives them known values and a test states only what
// differs. FFilled and the interface events keep growing, so a test that runs twice clears what it
// counts again.
class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = fs::temp_directory_path() / ("rz_runner_" + test::UniqueSuffix());
    fs::create_directories(FDir);
    Server.clear();
    Database = FBank.Path();
    UserName = u"tester";
    Password.clear();
    // The trailing slash from Dir matters: the filler joins ReportPath and ReportFile without
    // adding a separator.
    TemplatePath = Dir();
    ReportPath = Dir();
    ReportName = u"loop";
    ReportFile.clear();
    ParamString.clear();
    ShowProgress = false;
    OpenResult = false;
    TableMode = true;
    // The unique_ptr hands the object over, while the raw pointer set on the way lets tests
    // inspect it. FUi and FLauncher are therefore usable only while their objects stay installed.
    FPreviousUi = SetUI(std::unique_ptr<TUserInterface>(FUi = new TScriptedUI));
    FPreviousLauncher = SetLauncher(std::unique_ptr<TLauncher>(FLauncher = new TRecordingLauncher));
    SetFillTemplateStep([this] { RecordingFiller(); });
  }

  void TearDown() override {
    // The filler step captures this fixture, so it is removed before the fixture is destroyed.
    SetFillTemplateStep({});
    SetShowUserParamsStep({});
    SetUI(std::move(FPreviousUi));
    SetLauncher(std::move(FPreviousLauncher));
    fs::remove_all(FDir);
  }

  WideString Dir() const { return Utf8ToWide(FDir.string() + "/"); }

  void Exec(const WideString& script) { FBank.Exec(script); }

  // Stands in for the template filler: records what it was called with and
  // writes the bound value of p into the output file.
  void RecordingFiller() {
    TFilled f{ReportFile, ReportExt, VarToStr(dm->Qry(1).FieldByName(u"p")), VarToStr(dm->Qry(1).FieldByName(u"n"))};
    // A count of 1 means that the loop value took the place of the stored p; had it merely been
    // added, there would be two rows.
    for (dm->tabUserParams.First(); !dm->tabUserParams.Eof(); dm->tabUserParams.Next())
      if (VarToStr(dm->tabUserParams.FieldByName(u"param_name")) == u"p") ++f.StoredP;
    FFilled.push_back(f);
    // The call is recorded before this check, so the size is its 1-based number and the default 0
    // matches none. With FFailAt = 2 the second call is still counted, but it returns before
    // writing a file.
    if (FFailAt == FFilled.size()) {
      Tdm::ShowError(u"сбой заполнения");
      Success = false;
      return;
    }
    if (FThrowAt == FFilled.size()) throw Exception(u"исключение при заполнении");
    std::ofstream(WideToUtf8(ReportPath + ReportFile)) << WideToUtf8(f.P);
  }

  std::vector<std::string> OutputFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(FDir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<WideString> FileLabels() const {
    std::vector<WideString> labels;
    for (const auto& e : FUi->EventsOf(TUiEventKind::ueProgressUpdate))
      if (labels.empty() || labels.back() != e.Progress.FileLabel) labels.push_back(e.Progress.FileLabel);
    return labels;
  }

  fs::path FDir;
  test::TRunnerBank FBank;
  TScriptedUI* FUi = nullptr;
  TRecordingLauncher* FLauncher = nullptr;
  std::unique_ptr<TUserInterface> FPreviousUi;
  std::unique_ptr<TLauncher> FPreviousLauncher;
  std::vector<TFilled> FFilled;
  std::size_t FFailAt = 0, FThrowAt = 0;  // 1-based filler call that fails or throws
};

TEST_F(RunnerTest, OneFilePerLoopRowWithTheTemplatesExtension) {
  RunReportTable();
  EXPECT_TRUE(Success);
  EXPECT_TRUE(FUi->Events().empty());  // no progress window, no message
  // The loop value replaces the stored non-loop p, which does not come back.
  EXPECT_EQ(FFilled, (std::vector<TFilled>{{u"a.xls", u".xls", u"A", u"N", 1},
                                           {u"b.xls", u".xls", u"B", u"N", 1},
                                           {u"c.xls", u".xls", u"C", u"N", 1}}));
  EXPECT_EQ(OutputFiles(), (std::vector<std::string>{"a.xls", "b.xls", "c.xls"}));
  EXPECT_EQ(ReadAll(FDir / "b.xls"), "B");
  EXPECT_EQ(dm, nullptr);
}

TEST_F(RunnerTest, XlsxTemplateGivesXlsxOutputs) {
  // The folder has a point of its own and the extension is in capitals: the outputs must still get
  // .xlsx, in lower case.
  Exec(u"UPDATE vyk_reports SET report_templ_excel = 'sub.v2/T.XLSX'");
  RunReportTable();
  EXPECT_EQ(OutputFiles(), (std::vector<std::string>{"a.xlsx", "b.xlsx", "c.xlsx"}));
  EXPECT_EQ(FFilled.at(0).Ext, u".xlsx");
}

TEST_F(RunnerTest, ProgressWindowFollowsTheLoop) {
  ShowProgress = true;
  RunReportTable();
  const auto& events = FUi->Events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().Kind, TUiEventKind::ueProgressShow);
  EXPECT_EQ(events.front().Progress, (TProgressState{u"   Формируется отчет:", u"Отчет по циклу", u"", 0, 3, 0}));
  EXPECT_EQ(events.back().Kind, TUiEventKind::ueProgressClose);
  EXPECT_EQ(FileLabels(), (std::vector<WideString>{u"Формируется файл: a.xls", u"Формируется файл: b.xls",
                                                   u"Формируется файл: c.xls"}));
  EXPECT_EQ(FUi->EventsOf(TUiEventKind::uePump).size(), 6u);  // after the label and after the step
  EXPECT_EQ(FUi->EventsOf(TUiEventKind::ueProgressUpdate).back().Progress.Position, 3);
}

// The failing filler call only clears Success. The run keeps moving its label and position through
// c.xls but calls the filler no more, so the position ends at 3 with two recorded calls and one
// file.
TEST_F(RunnerTest, FailureInTheSecondRowStillWalksTheThird) {
  ShowProgress = true;
  FFailAt = 2;
  RunReportTable();
  EXPECT_FALSE(Success);
  EXPECT_EQ(FUi->Messages(), std::vector<WideString>{u"сбой заполнения"});
  EXPECT_EQ(FFilled.size(), 2u);  // nothing filled after the failure
  EXPECT_EQ(OutputFiles(), std::vector<std::string>{"a.xls"});
  EXPECT_EQ(FileLabels().back(), u"Формируется файл: c.xls");
  EXPECT_EQ(FUi->EventsOf(TUiEventKind::ueProgressUpdate).back().Progress.Position, 3);
  EXPECT_EQ(FUi->Events().back().Kind, TUiEventKind::ueProgressClose);
}

TEST_F(RunnerTest, FailingBindingIsShownAgainForEachRemainingRow) {
  // json() refuses the values B and C: rows 2 and 3 are bound and opened.
  Exec(u"UPDATE vyk_reports_queries SET query_sql = 'SELECT json(:p) AS p, :n AS n'");
  // In quotes the first value is valid JSON, so row 1 binds and is filled. The bare B and C are
  // not, and each is still tried after a failure, which gives two messages.
  Exec(u"UPDATE vyk_reports_user_params SET param_value = '\"A\"' WHERE param_value = 'A'");
  RunReportTable();
  EXPECT_FALSE(Success);
  ASSERT_EQ(FUi->Messages().size(), 2u);
  for (const auto& m : FUi->Messages()) EXPECT_EQ(m.rfind(u"Не удалось выполнить запрос \"vals\"", 0), 0u);
  EXPECT_EQ(FFilled.size(), 1u);
  EXPECT_EQ(FFilled[0].P, u"\"A\"");
}

// Unlike a filler that reports failure, one that throws ends the loop: the last label is b.xls,
// not c.xls. The window must still be closed and dm released on this path.
TEST_F(RunnerTest, ExceptionIsContainedAndEndsTheLoop) {
  ShowProgress = true;
  FThrowAt = 2;
  RunReportTable();
  EXPECT_FALSE(Success);
  EXPECT_EQ(FUi->Messages(), std::vector<WideString>{u"исключение при заполнении"});
  EXPECT_EQ(FFilled.size(), 2u);
  EXPECT_EQ(FileLabels().back(), u"Формируется файл: b.xls");  // no further loop row
  EXPECT_EQ(FUi->Events().back().Kind, TUiEventKind::ueProgressClose);
  EXPECT_EQ(dm, nullptr);
}

TEST_F(RunnerTest, OpensEachSavedResultAndAStartFailureEndsTheCall) {
  OpenResult = true;
  RunReportTable();
  EXPECT_EQ(FLauncher->Launches,
            (std::vector<TRecordingLauncher::TLaunch>{{TOpenKind::okSpreadsheet, Dir() + u"a.xls"},
                                                      {TOpenKind::okSpreadsheet, Dir() + u"b.xls"},
                                                      {TOpenKind::okSpreadsheet, Dir() + u"c.xls"}}));
  FLauncher->Launches.clear();
  // From here each spreadsheet launch fails: a.xls is filled, opening it gives one message, and
  // the loop ends before b.xls.
  FLauncher->Fails = {TOpenKind::okSpreadsheet};
  FFilled.clear();
  RunReportTable();
  EXPECT_FALSE(Success);
  EXPECT_EQ(FUi->Messages().size(), 1u);
  EXPECT_EQ(FFilled.size(), 1u);  // the file stays saved; no further row
}

// The rows run in order, so a.xls is written before the refused row is reached, and nothing
// follows it. The name is rejected as a whole, not cut down to its last part.
TEST_F(RunnerTest, StoredFileNameWithAFolderIsRefused) {
  struct Case { const char* file; };
  for (const Case c : {Case{"../evil"}, Case{"sub/x"}, Case{"sub\\x"}, Case{"C:x"}, Case{".."}}) {
    Exec(u"UPDATE vyk_reports_user_params SET report_file = '" + Utf8ToWide(c.file) + u"' WHERE param_value = 'B'");
    FUi->Clear();
    FFilled.clear();
    fs::remove_all(FDir);
    fs::create_directories(FDir);
    RunReportTable();
    EXPECT_FALSE(Success) << c.file;
    ASSERT_EQ(FUi->Messages().size(), 1u) << c.file;
    EXPECT_EQ(FUi->Messages()[0].rfind(u"Недопустимое имя файла отчета \"" + Utf8ToWide(c.file) + u"\"", 0), 0u);
    EXPECT_EQ(OutputFiles(), std::vector<std::string>{"a.xls"}) << c.file;
    // Joined to FDir, ../evil with the template's extension would land at this path.
    EXPECT_FALSE(fs::exists(FDir.parent_path() / "evil.xls"));
  }
}

TEST_F(RunnerTest, WithoutStoredRowsNothingIsBuilt) {
  Exec(u"DELETE FROM vyk_reports_user_params; DELETE FROM vyk_reports_params");
  RunReportTable();
  EXPECT_TRUE(Success);
  EXPECT_TRUE(FFilled.empty());
  EXPECT_TRUE(FUi->Messages().empty());
}

TEST_F(RunnerTest, OnlyNonLoopRowsGiveOneFile) {
  // Without loop rows the stored p, old, is used as it stands. Its file name one.txt becomes
  // one.xls, as the template's extension replaces the stored one.
  Exec(u"DELETE FROM vyk_reports_user_params WHERE param_while = 1;"
       u"UPDATE vyk_reports_user_params SET report_file = 'one.txt' WHERE param_name = 'p'");
  RunReportTable();
  EXPECT_EQ(FFilled, (std::vector<TFilled>{{u"one.xls", u".xls", u"old", u"N", 1}}));
}

TEST_F(RunnerTest, DialogRunsForMissingParametersAndCancelEndsSilently) {
  // Parameter m has no stored value, and that is what makes the run call the dialog step.
  Exec(u"INSERT INTO vyk_reports_params (report_id, param_num, param_name, param_type) VALUES (1, 3, 'm', 0)");
  int shown = 0;
  SetShowUserParamsStep([&] {
    ++shown;
    Success = false;  // cancelled
  });
  RunReportTable();
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(Success);
  EXPECT_TRUE(FUi->Messages().empty());
  EXPECT_TRUE(FFilled.empty());
}

// The engine's own filler and dialog: with no template file and no answers
// given, the call fails with one message and writes nothing.
TEST_F(RunnerTest, EnginesOwnStepsNeverPretendSuccess) {
  SetFillTemplateStep({});
  RunReportTable();
  EXPECT_FALSE(Success);
  EXPECT_EQ(FUi->Messages().size(), 1u);  // the first file fails, later rows fill nothing
  EXPECT_TRUE(OutputFiles().empty());

  Exec(u"INSERT INTO vyk_reports_params (report_id, param_num, param_name, param_type) VALUES (1, 3, 'm', 0)");
  FUi->Clear();
  RunReportTable();
  EXPECT_FALSE(Success);
  EXPECT_EQ(FUi->Messages().size(), 1u);
  EXPECT_TRUE(OutputFiles().empty());
}

TEST_F(RunnerTest, MissingReportStopsBeforeTheLoop) {
  ReportName = u"nope";
  // Asked for on purpose: the absence of a show event then proves that the report is looked up
  // before the window opens.
  ShowProgress = true;
  RunReportTable();
  EXPECT_FALSE(Success);
  EXPECT_EQ(FUi->Messages(), std::vector<WideString>{u"Отчет \"nope\" в Банке отчетов не найден."});
  EXPECT_TRUE(FUi->EventsOf(TUiEventKind::ueProgressShow).empty());
}

// Covers RunReportString, where the text in ParamString is the only value to bind and the output
// name comes from ReportFile. The base SetUp must go first, because it resets the very globals
// changed here.
class StringRunnerTest : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    Exec(u"UPDATE vyk_reports_queries SET query_sql = 'SELECT :str AS p, :str AS n'");
    TableMode = false;
    ParamString = u"значение";
  }
};

TEST_F(StringRunnerTest, OneFileUnderTheGivenNameOpenedByItsExtension) {
  struct Case { const char* file; std::optional<TOpenKind> opened; };
  const Case cases[] = {
      {"r.csv", TOpenKind::okSpreadsheet}, {"R.XLS", TOpenKind::okSpreadsheet}, {"r.rtf", TOpenKind::okWordProcessor},
      {"r.html", TOpenKind::okShell},      {"r.txt", TOpenKind::okEditor},      {"r.pdf", std::nullopt},
  };
  OpenResult = true;
  for (const auto& c : cases) {
    ReportFile = Utf8ToWide(c.file);
    FFilled.clear();
    FLauncher->Launches.clear();
    RunReportString();
    EXPECT_TRUE(Success) << c.file;
    ASSERT_EQ(FFilled.size(), 1u) << c.file;
    EXPECT_EQ(FFilled[0].File, Utf8ToWide(c.file));
    EXPECT_EQ(FFilled[0].P, u"значение");
    // Here the extension comes from the given name and not from the template: R.XLS keeps its file
    // name but is reported as .xls.
    EXPECT_EQ(FFilled[0].Ext, LowerFileExt(Utf8ToWide(c.file)));
    if (c.opened) {
      EXPECT_EQ(FLauncher->Launches,
                (std::vector<TRecordingLauncher::TLaunch>{{*c.opened, Dir() + Utf8ToWide(c.file)}}));
    } else {
      EXPECT_TRUE(FLauncher->Launches.empty()) << c.file;
    }
  }
  EXPECT_TRUE(FUi->Messages().empty());
}

TEST_F(StringRunnerTest, ResultIsOpenedAsOneArgumentLeavingNoChild) {
  const fs::path bin = FDir / "bin";
  fs::create_directories(bin);
  SetLaunchProgram(TOpenKind::okSpreadsheet, test::WriteArgsScript(bin).string());
  // This drops the recording launcher, so FLauncher must not be used in the rest of the test.
  SetLauncher(nullptr);  // the real launcher
  ReportFile = u"отчет с пробелом.xls";
  OpenResult = true;
  RunReportString();
  // The program setting is global and TearDown does not touch it, so it is cleared before a failed
  // assertion can end the test.
  SetLaunchProgram(TOpenKind::okSpreadsheet, "");
  EXPECT_TRUE(Success);
  EXPECT_TRUE(test::OwnChildren().empty());
  // The run does not wait for the started program, so its output may appear only after the return.
  ASSERT_TRUE(test::AppearsWithin(bin / "args", std::chrono::seconds(10)));
  EXPECT_EQ(ReadAll(bin / "args"), "1\n" + FDir.string() + "/отчет с пробелом.xls");
}

TEST_F(StringRunnerTest, ParameterOtherThanStrFails) {
  Exec(u"UPDATE vyk_reports_queries SET query_sql = 'SELECT :str AS p, :n AS n'");
  ReportFile = u"r.xls";
  OpenResult = true;
  RunReportString();
  EXPECT_FALSE(Success);
  EXPECT_EQ(FUi->Messages(), std::vector<WideString>{u"Не найден параметр \":n\""});
  EXPECT_TRUE(FFilled.empty());
  EXPECT_TRUE(FLauncher->Launches.empty());
}

TEST_F(RunnerTest, ThroughTheExportTheHostsWindowOwnsTheMessages) {
  ReportName = u"nope";
  struct THost {
    RzChar* s;
    explicit THost(const WideString& v) : s(RzStringFromUtf16(v.data(), static_cast<int32_t>(v.size()))) {}
    ~THost() { RzStringRelease(s); }
  };
  const THost database(FBank.Path()), user(u"tester"), path(Dir()), report(u"nope");
  // The first argument is the host's window, which the message must carry as its owner. The
  // outcome is asked for afterwards with LastCallSucceeded.
  CallReportTable(RunReportTable, 0xBEEF, nullptr, database.s, user.s, nullptr, path.s, path.s, report.s, 1, 0);
  ASSERT_EQ(FUi->Messages().size(), 1u);
  EXPECT_EQ(FUi->Events()[0].Owner, 0xBEEFu);
  EXPECT_FALSE(LastCallSucceeded());
}

// The extension starts at the last point after the last slash of either kind. In dir.v2/e the
// point belongs to the folder, so the extension is empty and .xls is appended; in .hidden the
// whole name counts as extension and is replaced. LowerFileExt lowers its result, while
// ChangeFileExt leaves the rest of the name as it was.
TEST(FileNames, ExtensionRules) {
  struct Case { WideString name, ext, changed; };
  const Case cases[] = {
      {u"a.txt", u".txt", u"a.xls"},         {u"b", u"", u"b.xls"},
      {u"c.XLSX", u".xlsx", u"c.xls"},       {u"d.tar.gz", u".gz", u"d.tar.xls"},
      {u"dir.v2\\e", u"", u"dir.v2\\e.xls"}, {u"dir.v2/e", u"", u"dir.v2/e.xls"},
      {u".hidden", u".hidden", u".xls"},     {u"f.", u".", u"f.xls"},
      {u"Отчет_12(2017.XLS", u".xls", u"Отчет_12(2017.xls"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LowerFileExt(c.name), c.ext) << WideToUtf8(c.name);
    EXPECT_EQ(ChangeFileExt(c.name, u".xls"), c.changed) << WideToUtf8(c.name);
  }
  EXPECT_EQ(ChangeFileExt(u"a.txt", u""), u"a");
}

// A colon counts only as the second character, after a drive letter: C:a is refused, ab:c is
// accepted. The exact names . and .. are refused, but ..a passes, and so does an empty name.
TEST(FileNames, BareFileNames) {
  struct Case { WideString name; bool bare; };
  const Case cases[] = {
      {u"a.xls", true}, {u"Отчет_12(2017", true}, {u"..a", true}, {u"", true},     {u"a/b", false},
      {u"a\\b", false}, {u"../a", false},         {u"..", false}, {u".", false},   {u"C:a", false},
      {u"/abs", false}, {u"ab:c", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsBareFileName(c.name), c.bare) << WideToUtf8(c.name);
}

}  // namespace
}  // namespace rz
