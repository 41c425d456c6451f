// The parameter dialog's tests: a report bank on SQLite or on the test
// PostgreSQL server, the call state set for it, a fixed day for the date
// frames and an interface whose answers each test gives.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "bank_support.h"
#include "platform/datetime.h"
#include "platform/ui_callbacks.h"
#include "platform/ui_scripted.h"
#include "report/dm_unit.h"
#include "report/main_vars.h"
#include "report/userparams_unit.h"

namespace rz::test {

// The report "dlg" and its choice query 1 over five items.
inline const char* const kDialogReport = R"(
CREATE TABLE rz_items (id integer, name text);
INSERT INTO rz_items VALUES (1, 'Север'), (2, 'Юг'), (3, 'Запад/Восток'), (4, 'Центр'), (5, 'Урал');
INSERT INTO vyk_reports (id, report_name, report_fullname, report_templ_excel, report_sign)
VALUES (1, 'dlg', 'Окно', 't.xls', '#');
INSERT INTO vyk_reports_queries (id, query_name, query_sql) VALUES (1, 'items', 'SELECT id, name FROM rz_items ORDER BY id');
)";

struct TStoredParam {
  WideString Name, Value;
  int Loop;
  WideString File;
  bool operator==(const TStoredParam&) const = default;
  bool operator<(const TStoredParam& o) const {
    return std::tie(Name, Value, Loop, File) < std::tie(o.Name, o.Value, o.Loop, o.File);
  }
};

// A scripted interface that also lets the test look at each dialog shown.
class TDialogTestUI : public TScriptedUI {
 public:
  TDialogTestUI(std::vector<TScriptedAttempt> attempts, std::function<void(const TDialogModel&)>& onShow)
      : TScriptedUI(std::move(attempts)), FOnShow(onShow) {}
  TModalResult ShowDialog(TWindowHandle owner, TDialogModel& dialog) override {
    if (FOnShow) FOnShow(dialog);
    return TScriptedUI::ShowDialog(owner, dialog);
  }

 private:
  std::function<void(const TDialogModel&)>& FOnShow;
};

class UserParamsBankTest : public ::testing::TestWithParam<TBankBackend> {
 protected:
  void SetUp() override {
    if (GetParam() == TBankBackend::Postgres) RZ_REQUIRE_POSTGRES();
    FBank = std::make_unique<TTestBank>(GetParam(), u"rztest");
    FLogin = FBank->Login();
    Exec(Utf8ToWide(kDialogReport));
    ReportName = u"dlg";
    Server = FLogin.Server;
    Database = FLogin.Database;
    UserName = FLogin.UserName;
    Password = FLogin.Password;
    TemplatePath.clear();
    ReportPath.clear();
    ReportFile.clear();
    ParamString.clear();
    ShowProgress = false;
    OpenResult = false;
    TableMode = true;
    FSettings = FormatSettings();
    SetFormatSettings(TFormatSettings::Invariant());
    SetUserParamsToday([] { return EncodeDate(2026, 12, 24); });
    FPreviousUi = SetUI(nullptr);
    UseAnswers("");
    FReady = true;
  }

  void TearDown() override {
    if (!FReady) return;
    SetUserParamsToday({});
    SetFormatSettings(FSettings);
    SetUI(std::move(FPreviousUi));
  }

  void Exec(const WideString& script) { FBank->Exec(script); }
  // One statement, which may hold ";" (a trigger body).
  void ExecOne(const WideString& sql) { OpenDbConnection(FLogin)->Prepare(sql)->Execute(); }

  // Makes a scripted interface with these answers current.
  void UseAnswers(std::string_view answers) {
    auto ui = std::make_unique<TDialogTestUI>(ParseScriptedAnswers(answers), OnShow);
    FUi = ui.get();
    SetUI(std::move(ui));
  }

  // Builds and shows the dialog for the definitions with the current
  // interface, as the runner does.
  bool Show() {
    Success = true;
    dm = std::make_unique<Tdm>();
    dm->ConnectVyk();
    dm->OpenNullParams();
    EXPECT_TRUE(Success);
    const bool ok = ExecuteUserParams();
    dm.reset();
    return ok;
  }

  void UseHostCallbacks(const RzUiCallbacks& callbacks) {
    FUi = nullptr;
    SetUI(std::make_unique<THostCallbackUI>(callbacks));
  }

  // The rows stored for the test's login and the report "dlg", sorted.
  std::vector<TStoredParam> StoredRows() {
    auto db = OpenDbConnection(FLogin);
    auto statement = db->Prepare(
        u"SELECT param_name, param_value, param_while, report_file FROM vyk_reports_user_params"
        u" WHERE user_name = 'rztest' AND report_name = 'dlg'");
    const TDbResult result = statement->Execute();
    std::vector<TStoredParam> rows;
    for (std::size_t r = 0; r < result.RowCount(); ++r)
      rows.push_back({result.AsText(r, 0), result.Kind(r, 1) == TDbType::Null ? WideString() : result.AsText(r, 1),
                      static_cast<int>(result.AsInt(r, 2)), result.AsText(r, 3)});
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  std::function<void(const TDialogModel&)> OnShow;
  TDialogTestUI* FUi = nullptr;
  TDbLogin FLogin;

 private:
  std::unique_ptr<TTestBank> FBank;
  std::unique_ptr<TUserInterface> FPreviousUi;
  TFormatSettings FSettings;
  bool FReady = false;
};

}  // namespace rz::test
