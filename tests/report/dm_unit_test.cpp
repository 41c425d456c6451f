/*
 * Drives Tdm against a report bank on SQLite and on PostgreSQL, from connecting and reading the
 * bank's tables to binding parameters and opening the report's own queries. Calls follow a fixed
 * order: connect, read the report and its tables, create the queries, supply parameters, then
 * open. Input and outcome travel through globals such as ReportName, TableMode and Success, which
 * the fixture resets for each test. Failures appear as messages recorded by a scripted user
 * interface, and the tests compare them with the exact text or its beginning.
 */
#include "report/dm_unit.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <functional>

#include "bank_support.h"
#include "platform/dbparams.h"
#include "platform/ui_scripted.h"
#include "report/main_vars.h"

namespace rz {
namespace {

using test::TBankBackend;

// A report bank loaded from the repository's schema and the test fixture, on
// a real database of the backend under test, with the call state set for it.
class ReportBankTest : public ::testing::TestWithParam<TBankBackend> {
 protected:
  void SetUp() override {
    if (GetParam() == TBankBackend::Postgres) RZ_REQUIRE_POSTGRES();
    // The bank must exist before Exec can load the fixture into it, and its login supplies the
    // connection globals below.
    FBank = std::make_unique<test::TTestBank>(GetParam(), u"rztest");
    FLogin = FBank->Login();
    Exec(Utf8ToWide(test::ReadTextFile(test::RepositoryFile("tests/data/reportbank_fixture.sql"))));
    // These globals are the call state that Tdm works from. Tests change them freely, so each one
    // is set again here.
    Server = FLogin.Server;
    Database = FLogin.Database;
    UserName = FLogin.UserName;
    Password = FLogin.Password;
    ReportName = u"orders";
    TableMode = true;
    ParamString.clear();
    Success = true;
    auto ui = std::make_unique<TScriptedUI>();
    // SetUI takes ownership of the interface, so a plain pointer is kept for reading its events.
    // The interface it replaces is returned and held until TearDown.
    FUi = ui.get();
    FPreviousUi = SetUI(std::move(ui));
    FSettings = FormatSettings();
    dm = std::make_unique<Tdm>();
  }

  // dm goes first, while the bank and the scripted interface still exist. FUi is null when SetUp
  // stopped before installing the interface; there is then nothing to restore, and handing back
  // the empty FPreviousUi would replace the interface in place.
  void TearDown() override {
    dm.reset();
    if (FUi) {
      SetUI(std::move(FPreviousUi));
      SetFormatSettings(FSettings);
    }
  }

  void Exec(const WideString& script) { FBank->Exec(script); }

  void StoreRow(const WideString& user, const WideString& name, const WideString& value,
                int loop, const WideString& file = u"NULL") {
    // The word NULL is passed on without quotes and becomes a real SQL NULL. Other text is put
    // between quotes as it stands, so it must not contain an apostrophe. The file argument
    // defaults to NULL in this way.
    auto text = [](const WideString& s) { return s == u"NULL" ? s : u"'" + s + u"'"; };
    Exec(u"INSERT INTO vyk_reports_user_params VALUES (" + text(user) + u", 'orders', " +
         text(name) + u", " + text(value) + u", " + IntToStr(loop) + u", " + text(file) + u")");
  }

  // Returns the messages since SetUp, oldest first. The list is not cleared between steps, which
  // is why FSeenMessages exists.
  std::vector<WideString> Messages() const {
    std::vector<WideString> texts;
    for (const TUiEvent& e : FUi->EventsOf(TUiEventKind::ueMessage)) texts.push_back(e.Text);
    return texts;
  }

  // The one message shown since the last call, and Success cleared with it.
  void ExpectFailure(const WideString& expected) {
    EXPECT_FALSE(Success);
    const auto texts = Messages();
    // Exactly one new message may have appeared, so a step that reports twice fails here. A
    // mismatch returns before the lines below, leaving the counter and Success unchanged.
    ASSERT_EQ(texts.size(), FSeenMessages + 1) << "expected: " << WideToUtf8(expected);
    EXPECT_EQ(texts.back(), expected);
    FSeenMessages = texts.size();
    Success = true;
  }

  // Walks the query from its first row and leaves it at the end. Call First before reading fields
  // of a row again; on a master query, this also moves the detail queries.
  static std::vector<WideString> Column(TDbQuery& q, std::u16string_view field) {
    std::vector<WideString> values;
    for (q.First(); !q.Eof(); q.Next()) values.push_back(VarToStr(q.FieldByName(field)));
    return values;
  }

  void Connect() {
    dm->ConnectVyk();
    // ASSERT returns from this helper only, so the calling test continues after a failed
    // connection. The check for an empty list keeps back() from being called without a message.
    ASSERT_TRUE(Success) << (Messages().empty() ? "" : WideToUtf8(Messages().back()));
  }

  // Connected, with the report's tables read and their queries created.
  void PrepareTables() {
    // The order matters: the queries are created from the table rows read just before, and both
    // reads need the connection. Changes to those bank rows must therefore be made before this
    // call.
    Connect();
    dm->OpenReport();
    dm->OpenReportTables();
    dm->CreateDinamicDS();
    ASSERT_TRUE(Success) << (Messages().empty() ? "" : WideToUtf8(Messages().back()));
  }

  // Adds a row straight to the in-memory parameter table, without going through the stored rows in
  // the bank. The values go by position: name, type code, value and the name of a parameter to
  // copy from.
  void AddUserParam(const WideString& name, int type, const WideString& value,
                    const WideString& equal = u"") {
    dm->tabUserParams.Append({TDbValue::OfText(name), TDbValue::OfInt32(type),
                              TDbValue::OfText(value), TDbValue::OfText(equal)});
  }

  TDbLogin FLogin;
  TScriptedUI* FUi = nullptr;
  // The number of messages ExpectFailure has already accounted for. Tests that look at Messages
  // directly do not advance it.
  size_t FSeenMessages = 0;

 private:
  std::unique_ptr<test::TTestBank> FBank;
  std::unique_ptr<TUserInterface> FPreviousUi;
  TFormatSettings FSettings;
};

TEST_P(ReportBankTest, ConnectReplacesTheUserNameByTheLoginName) {
  Connect();
  EXPECT_EQ(UserName, u"rztest");
  dm->DisconnectVyk();
  EXPECT_EQ(dm->VykConnect(), nullptr);
  if (GetParam() == TBankBackend::SQLite) {
    // With no user name given, the SQLite connection falls back to the operating system account of
    // the effective user.
    UserName.clear();
    Connect();
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(UserName, Utf8ToWide(user->pw_name));
  }
}

TEST_P(ReportBankTest, ConnectFailureNamesDatabaseAndServerButNeverThePassword) {
  Database = FLogin.Database + u"_missing";
  // The semicolon would split the password in two if it went unquoted into a connection string,
  // and the whole text must still stay out of the message.
  Password = u"top;secret";
  dm->ConnectVyk();
  EXPECT_FALSE(Success);
  ASSERT_EQ(Messages().size(), 1u);
  const WideString prefix = u"Не удалось подключиться к базе " + Database + u" на сервере " +
                            Server + u".\n\r";
  EXPECT_EQ(Messages()[0].substr(0, prefix.size()), prefix);
  EXPECT_GT(Messages()[0].size(), prefix.size());  // the driver's own reason follows
  EXPECT_EQ(Messages()[0].find(u"top;secret"), WideString::npos);
  dm->DisconnectVyk();  // runs after a failed connect too
  if (GetParam() == TBankBackend::Postgres) {  // a password inside the server text is masked
    // The braces let the value contain a semicolon of its own. The message must show the mask in
    // its place, and it is the second message because the first is still in the list.
    Server += u";PWD={in;side}";
    dm->ConnectVyk();
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[1].find(u"in;side"), WideString::npos);
    EXPECT_NE(Messages()[1].find(u";PWD=***"), WideString::npos);
  }
}

TEST_P(ReportBankTest, ReadsTheReportRowOrSaysItIsMissing) {
  Connect();
  dm->OpenReport();
  EXPECT_TRUE(Success);
  EXPECT_EQ(VarToStr(dm->qryReport.FieldByName(u"report_templ_excel")), u"orders.xls");
  EXPECT_EQ(VarToStr(dm->qryReport.FieldByName(u"report_sign")), u"#");
  EXPECT_TRUE(dm->qryReport.FieldByName(u"report_templ_word").IsNull());
  // A missing row is reported as a failure of its own, although the query itself runs without
  // error.
  ReportName = u"nosuch";
  dm->OpenReport();
  ExpectFailure(u"Отчет \"nosuch\" в Банке отчетов не найден.");
}

TEST_P(ReportBankTest, ReadsTablesInNumberOrderAndBandsOfOneSheet) {
  Connect();
  dm->OpenReportTables();
  EXPECT_EQ(Column(dm->qryTables, u"table_num"),
            (std::vector<WideString>{u"1", u"2", u"3", u"4"}));
  EXPECT_EQ(Column(dm->qryTables, u"query_name"),
            (std::vector<WideString>{u"title", u"customers", u"orders", u"allorders"}));
  dm->OpenBands(1);
  EXPECT_EQ(Column(dm->qryBands, u"band_region"), (std::vector<WideString>{u"A1", u"A3:C3"}));
  // Column left the query at its end, so it has to return to the first row before single fields
  // are read.
  dm->qryBands.First();
  EXPECT_EQ(dm->qryBands.FieldByName(u"band_next").AsInteger(), 2);
  dm->qryBands.Next();
  EXPECT_TRUE(dm->qryBands.FieldByName(u"band_next").IsNull());
  EXPECT_TRUE(dm->qryBands.FieldByName(u"band_breakpage").AsBoolean());
  dm->OpenBands(2);
  EXPECT_EQ(Column(dm->qryBands, u"band_block_count"), (std::vector<WideString>{u"2"}));
  dm->OpenBands(3);
  // A number without bands gives an empty result, not a failure: Success stays true below.
  EXPECT_EQ(dm->qryBands.RecordCount(), 0u);
  EXPECT_TRUE(Success);
}

TEST_P(ReportBankTest, AsksForDefinitionsWithoutStoredRowsDespiteANullName) {
  Connect();
  dm->OpenNullParams();
  EXPECT_EQ(Column(dm->qryNullParams, u"param_name"),
            (std::vector<WideString>{u"flag", u"since", u"min_amount", u"region"}));
  // A stored row with a NULL name (the NOT IN trap), another user's row and a
  // loop row.
  StoreRow(u"rztest", u"NULL", u"x", 0);
  StoreRow(u"someone", u"since", u"01.01.2018", 0);
  StoreRow(u"rztest", u"region", u"north", 1);
  // Comparing with NOT IN against a list that contains NULL is never true, so such a query would
  // return no definitions at all. Only region drops out: a loop row of this user counts as stored,
  // while another user's row for since does not.
  dm->OpenNullParams();
  EXPECT_EQ(Column(dm->qryNullParams, u"param_name"),
            (std::vector<WideString>{u"flag", u"since", u"min_amount"}));
  dm->qryNullParams.First();
  EXPECT_TRUE(dm->qryNullParams.FieldByName(u"param_caption").IsNull() == false);
  EXPECT_EQ(VarToStr(dm->qryNullParams.FieldByName(u"param_equal")), u"");
  EXPECT_TRUE(Success);
}

TEST_P(ReportBankTest, DialogStatementsStoreAnswersAndReadChoiceQueries) {
  Connect();
  TDbQuery add(u"sqlAddParams", dm->VykConnect());
  add.SetSQL(WideString(kAddParamsSql));
  add.SetParam(u"user_name", TDbValue::OfText(UserName));
  add.SetParam(u"report_name", TDbValue::OfText(ReportName));
  add.SetParam(u"param_name", TDbValue::OfText(u"region"));
  add.SetParam(u"param_value", TDbValue::OfText(u"north"));
  add.SetParam(u"param_while", TDbValue::OfInt32(1));
  add.SetParam(u"report_file", TDbValue::OfText(u"orders_north"));
  // One affected row means the insert worked. The steps below see it both as a loop row and as an
  // answer that no longer has to be asked for.
  EXPECT_EQ(add.ExecSQL(), 1);
  dm->OpenUserParamAndWhile();
  EXPECT_EQ(Column(dm->qryUserWhile, u"report_file"), (std::vector<WideString>{u"orders_north"}));
  dm->OpenNullParams();
  EXPECT_EQ(Column(dm->qryNullParams, u"param_name"),
            (std::vector<WideString>{u"flag", u"since", u"min_amount"}));

  TDbQuery text(u"sqlQueryText", dm->VykConnect());
  text.SetSQL(WideString(kQueryTextSql));
  text.SetParam(u"query_id", TDbValue::OfInt32(5));
  text.Open();
  EXPECT_EQ(VarToStr(text.FieldByName(u"sql_text")),
            u"SELECT region FROM rz_customers GROUP BY region ORDER BY region");
  // Setting the parameter and opening again runs the statement with the new value. No query has
  // this number, and a field read without a row is null.
  text.SetParam(u"query_id", TDbValue::OfInt32(99));
  text.Open();
  EXPECT_TRUE(text.FieldByName(u"sql_text").IsNull());
}

TEST_P(ReportBankTest, StoredRowsGetDefaultsFromTheOuterJoinAndLoopRowsKeepTheirOrder) {
  StoreRow(u"rztest", u"region", u"south", 1, u"s.txt");
  StoreRow(u"rztest", u"min_amount", u"10", 0);
  StoreRow(u"rztest", u"orphan", u"x", 0);
  StoreRow(u"rztest", u"region", u"north", 1, u"n");
  StoreRow(u"rztest", u"same_region", u"", 0);
  StoreRow(u"someone", u"region", u"west", 1);
  Connect();
  dm->OpenUserParamAndWhile();
  ASSERT_TRUE(Success);
  EXPECT_EQ(Column(dm->qryUserParams, u"param_name"),
            (std::vector<WideString>{u"min_amount", u"orphan", u"same_region"}));
  // orphan and same_region both show type 0, but orphan has no definition: the outer join keeps
  // its row and the defaults fill in the type and an empty param_equal. An inner join would lose
  // the row.
  EXPECT_EQ(Column(dm->qryUserParams, u"param_type"), (std::vector<WideString>{u"5", u"0", u"0"}));
  EXPECT_EQ(Column(dm->qryUserParams, u"param_equal"),
            (std::vector<WideString>{u"", u"", u"region"}));
  // south was stored before north and stays first, so the rows are not sorted by value. The row of
  // the other user is left out.
  EXPECT_EQ(Column(dm->qryUserWhile, u"param_value"), (std::vector<WideString>{u"south", u"north"}));
  EXPECT_EQ(Column(dm->qryUserWhile, u"report_file"), (std::vector<WideString>{u"s.txt", u"n"}));
  // The in-memory table is left open and empty, ready to receive the parameters of a run.
  EXPECT_EQ(dm->tabUserParams.RecordCount(), 0u);
  EXPECT_TRUE(dm->tabUserParams.Active());
}

// With many definitions and fresh statistics the server hashes the few
// stored rows and hands them out in another order unless the query fixes it.
TEST_P(ReportBankTest, LoopRowsKeepTheirStoredOrderWhateverPlanTheServerTakes) {
  StoreRow(u"rztest", u"region", u"south", 1, u"s.txt");
  StoreRow(u"rztest", u"min_amount", u"10", 0);
  StoreRow(u"rztest", u"region", u"north", 1, u"n");
  StoreRow(u"rztest", u"region", u"east", 1, u"e");
  // The recursive query counts n from 1 to 3000 and adds definitions numbered 101 to 3100. ANALYZE
  // then refreshes the statistics on which the server bases its plan.
  Exec(u"INSERT INTO vyk_reports_params (report_id, param_num, param_name, param_type, param_while)"
       u" WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < 3000)"
       u" SELECT 1, 100 + n, 'extra' || CAST(n AS text), 0, 0 FROM g;"
       u" ANALYZE;");
  Connect();
  dm->OpenUserParamAndWhile();
  ASSERT_TRUE(Success);
  EXPECT_EQ(Column(dm->qryUserWhile, u"param_value"), (std::vector<WideString>{u"south", u"north", u"east"}));
}

TEST_P(ReportBankTest, WithoutLoopRowsTheFirstStoredRowByNumberIsTheLoopRow) {
  StoreRow(u"rztest", u"since", u"01.01.2018", 0);
  StoreRow(u"rztest", u"min_amount", u"10", 0, u"m.xls");
  Connect();
  dm->OpenUserParamAndWhile();
  // No row is marked as a loop row, so one ordinary row takes that part. min_amount is chosen
  // although since was stored first, which shows that the order of storing does not decide here.
  EXPECT_EQ(Column(dm->qryUserWhile, u"param_name"), (std::vector<WideString>{u"min_amount"}));
  EXPECT_EQ(Column(dm->qryUserWhile, u"param_type"), (std::vector<WideString>{u"5"}));
  // A row without a definition sorts first.
  StoreRow(u"rztest", u"orphan", u"x", 0);
  dm->OpenUserParamAndWhile();
  EXPECT_EQ(Column(dm->qryUserWhile, u"param_name"), (std::vector<WideString>{u"orphan"}));
  EXPECT_EQ(Column(dm->qryUserWhile, u"param_equal"), (std::vector<WideString>{u""}));
  // No stored row: no loop row.
  UserName = u"nobody";
  dm->OpenUserParamAndWhile();
  EXPECT_EQ(dm->qryUserWhile.RecordCount(), 0u);
  EXPECT_TRUE(Success);
}

TEST_P(ReportBankTest, BindsStoredValuesAndFiltersDetailsByTwoKeys) {
  PrepareTables();
  AddUserParam(u"region", 0, u"north");
  AddUserParam(u"min_amount", 5, u"10");
  dm->OpenDinamicDS();
  ASSERT_TRUE(Success) << WideToUtf8(Messages().back());
  EXPECT_EQ(dm->GetIdFromQueryName(u"orders"), 3);
  // Names are compared with case, and -1 stands for no match.
  EXPECT_EQ(dm->GetIdFromQueryName(u"Orders"), -1);
  EXPECT_EQ(dm->Ds(3).Name, u"dsorders");
  TDbQuery& title = dm->Qry(1);
  EXPECT_EQ(VarToStr(title.FieldByName(u"region")), u"north");
  TDbQuery& customers = dm->Qry(2);
  TDbQuery& orders = dm->Qry(3);
  TDbQuery& all = dm->Qry(4);
  EXPECT_EQ(Column(customers, u"name"), (std::vector<WideString>{u"Ivanov", u"Petrov", u"Empty"}));
  // Column ran customers to its end. Going back to Ivanov makes the detail queries show that
  // customer's orders again.
  customers.First();
  EXPECT_EQ(Column(orders, u"amount"), (std::vector<WideString>{u"100.5"}));
  EXPECT_EQ(Column(all, u"id"), (std::vector<WideString>{u"10", u"12", u"13"}));
  // Puts the detail query on its second row, so that the check of RecNo after the master moves can
  // tell a restart from a position that never changed.
  all.Next();
  customers.Next();  // the details restart at the new master's first row
  EXPECT_EQ(all.RecNo(), 1);
  EXPECT_EQ(VarToStr(orders.FieldByName(u"amount")), u"20");
  // The third customer has no orders. The detail query is then open with no rows, and its fields
  // read as null.
  customers.Next();
  EXPECT_EQ(orders.RecordCount(), 0u);
  EXPECT_TRUE(orders.FieldByName(u"amount").IsNull());
  dm->CloseDinamicDS();
  // Closing leaves the query objects in place, so the reference taken earlier can still be used
  // here.
  EXPECT_FALSE(customers.Active());
}

TEST_P(ReportBankTest, ParameterEqualTakesTheOtherStoredValueAndType) {
  Exec(u"UPDATE vyk_reports_queries SET query_sql = 'SELECT :same_region AS r' WHERE id = 3");
  PrepareTables();
  AddUserParam(u"region", 0, u"north");
  AddUserParam(u"min_amount", 5, u"10");
  // The row's own value and type are there to be passed over: "ignored" read as type 1 would bind
  // the integer 0, so getting "north" shows that value and type both came from region.
  AddUserParam(u"same_region", 1, u"ignored", u"region");
  dm->OpenDinamicDS();
  ASSERT_TRUE(Success);
  EXPECT_EQ(VarToStr(dm->Qry(1).FieldByName(u"r")), u"north");
  // The named parameter has no stored value: not found.
  dm->CloseDinamicDS();
  // Locate moves to the row that Delete then removes. The message below names same_region, the
  // parameter the query asked for, and not the absent region it points to.
  ASSERT_TRUE(dm->tabUserParams.Locate(u"param_name", TDbValue::OfText(u"region")));
  dm->tabUserParams.Delete();
  dm->OpenDinamicDS();
  ExpectFailure(u"Не найден параметр \":same_region\"");
}

TEST_P(ReportBankTest, LongStoredTextsBindWhole) {
  Exec(u"UPDATE vyk_reports_queries SET query_sql = 'SELECT :region AS r' WHERE id = 3");
  PrepareTables();
  WideString text;
  // Repeats the 32 letters from U+0430 on, 1500 characters in all. The emoji adds a surrogate
  // pair, making 1502 UTF-16 units, so cutting the text short or passing it through an 8-bit
  // encoding would show.
  for (int i = 0; i < 1500; ++i) text += static_cast<char16_t>(u'\u0430' + i % 32);
  text += u"\U0001F600";  // outside every 8-bit code page
  AddUserParam(u"region", 0, text);
  AddUserParam(u"min_amount", 5, u"0");
  dm->OpenDinamicDS();
  ASSERT_TRUE(Success);
  EXPECT_EQ(VarToStr(dm->Qry(1).FieldByName(u"r")), text);
}

TEST_P(ReportBankTest, TablesSharingAQueryShareItsNameAndTheLowerNumberWins) {
  // Tables 2 and 3 now use the same query. The master numbers are cleared so that no master/detail
  // link can fail and hide what is being tested.
  Exec(u"UPDATE vyk_reports_tables SET query_id = 1, master_num = NULL WHERE id = 3;"
       u"UPDATE vyk_reports_tables SET master_num = NULL WHERE id = 4");
  PrepareTables();
  EXPECT_EQ(dm->QryName(2), u"customers");
  EXPECT_EQ(dm->QryName(3), u"customers");
  // Both tables carry the name, and the lookup gives 2, the lower table number.
  EXPECT_EQ(dm->GetIdFromQueryName(u"customers"), 2);
  EXPECT_EQ(dm->GetIdFromQueryName(u"nosuch"), -1);
}

TEST_P(ReportBankTest, StringCallsBindOnlyStr) {
  Exec(u"UPDATE vyk_reports_queries SET query_sql = 'SELECT :str AS s' WHERE id = 3;"
       u"UPDATE vyk_reports_queries SET query_sql = 'SELECT id, region FROM rz_customers"
       u" WHERE region = :str ORDER BY id' WHERE id = 1;"
       u"UPDATE vyk_reports_queries SET query_sql = 'SELECT customer_id, region, amount"
       u" FROM rz_orders ORDER BY id' WHERE id = 2");
  TableMode = false;
  // In a string call this text is the value of :str, so no row is added to tabUserParams. The
  // three queries were rewritten above to use no other parameter.
  ParamString = u"south";
  PrepareTables();
  dm->OpenDinamicDS();
  ASSERT_TRUE(Success) << WideToUtf8(Messages().back());
  EXPECT_EQ(VarToStr(dm->Qry(1).FieldByName(u"s")), u"south");
  EXPECT_EQ(dm->Qry(2).RecordCount(), 1u);
  // "str" in a table call must be stored like any other parameter.
  TableMode = true;
  dm->CloseDinamicDS();
  dm->OpenDinamicDS();
  ExpectFailure(u"Не найден параметр \":str\"");
  // A string call knows no other parameter.
  Exec(u"UPDATE vyk_reports_queries SET query_sql = 'SELECT :Str AS s' WHERE id = 3");
  TableMode = false;
  // The query text was changed in the bank, so the tables must be read and the queries created
  // again before it takes effect. :Str differs from :str in case alone and is not recognized.
  dm->OpenReportTables();
  dm->CreateDinamicDS();
  dm->OpenDinamicDS();
  ExpectFailure(u"Не найден параметр \":Str\"");
}

TEST_P(ReportBankTest, BindingFailuresStopAtTheFirstError) {
  PrepareTables();
  AddUserParam(u"region", 0, u"north");
  dm->OpenDinamicDS();
  // ExpectFailure allows one new message, so opening must end at the first missing parameter
  // instead of going on to the later tables.
  ExpectFailure(u"Не найден параметр \":min_amount\"");
  EXPECT_FALSE(dm->Qry(1).Active());  // the failing table was not opened
  // Type 9 is just past the known codes 0 to 8. The parameter is now found, and the failure moves
  // on from the name to the type.
  AddUserParam(u"min_amount", 9, u"10");
  dm->OpenDinamicDS();
  ExpectFailure(u"Неизвестный тип параметра \"9\"");
}

TEST_P(ReportBankTest, QueryFailureShowsTheQueryNameAndTheReason) {
  Exec(u"UPDATE vyk_reports_queries SET query_sql = 'SELECT nosuch FROM rz_orders WHERE"
       u" amount >= :min_amount' WHERE id = 2");
  PrepareTables();
  // Both parameters are supplied so that binding succeeds and the error comes from running the
  // query with its unknown column.
  AddUserParam(u"region", 0, u"north");
  AddUserParam(u"min_amount", 5, u"10");
  dm->OpenDinamicDS();
  EXPECT_FALSE(Success);
  ASSERT_EQ(Messages().size(), 1u);
  const WideString prefix = u"Не удалось выполнить запрос \"orders\"\n\r";
  EXPECT_EQ(Messages()[0].substr(0, prefix.size()), prefix);
  EXPECT_NE(Messages()[0].find(u"nosuch"), WideString::npos);
}

// fix is the statement that damages one bank row, and message is the full text expected for it.
struct TCreateFailure {
  const char16_t* fix;
  const char16_t* message;
};

TEST_P(ReportBankTest, CreatingTablesReportsEachFailure) {
  // A query name must work as a component name, so a leading digit or a space is refused. The
  // fixture has four tables, which makes 1 to 4 the valid numbers: 5 is outside and 2 is already
  // taken. A table also can't be its own master, and the unknown master 7 leaves an empty name in
  // the message.
  const TCreateFailure cases[] = {
      {u"UPDATE vyk_reports_queries SET query_name = '1orders' WHERE id = 2",
       u"Не удалось создать динамическую таблицу \"1orders\""},
      {u"UPDATE vyk_reports_queries SET query_name = 'my orders' WHERE id = 2",
       u"Не удалось создать динамическую таблицу \"my orders\""},
      {u"UPDATE vyk_reports_tables SET detail_key = 'customer_id' WHERE id = 3",
       u"Не удалось создать связь master/detail для таблиц\n\r\"orders\" и \"dscustomers\""},
      {u"UPDATE vyk_reports_tables SET master_num = 3 WHERE id = 3",
       u"Не удалось создать связь master/detail для таблиц\n\r\"orders\" и \"dsorders\""},
      {u"UPDATE vyk_reports_tables SET master_num = 7 WHERE id = 3",
       u"Не удалось создать связь master/detail для таблиц\n\r\"orders\" и \"\"\n\r"
       u"Номер главной таблицы 7 (master_num) вне диапазона от 1 до 4."},
      {u"UPDATE vyk_reports_tables SET table_num = 5 WHERE id = 3",
       u"Не удалось создать динамическую таблицу \"orders\"\n\r"
       u"Номер таблицы 5 (table_num) вне диапазона от 1 до 4 или повторяется."},
      {u"UPDATE vyk_reports_tables SET table_num = 2 WHERE id = 3",
       u"Не удалось создать динамическую таблицу \"orders\"\n\r"
       u"Номер таблицы 2 (table_num) вне диапазона от 1 до 4 или повторяется."},
  };
  Connect();
  dm->OpenReport();
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.fix));
    // Each case starts from undamaged rows, or the damage of the one before would be reported
    // again.
    Exec(u"DELETE FROM vyk_reports_tables; DELETE FROM vyk_reports_queries;");
    const WideString fixture = Utf8ToWide(
        test::ReadTextFile(test::RepositoryFile("tests/data/reportbank_fixture.sql")));
    // Replays just the statements that mention the two emptied tables. Running the whole fixture
    // would repeat the statements for the others, whose rows are still there.
    for (const WideString& statement : SplitSqlScript(fixture))
      if (statement.find(u"vyk_reports_queries") != WideString::npos ||
          statement.find(u"vyk_reports_tables") != WideString::npos)
        Exec(statement);
    Exec(c.fix);
    dm->OpenReportTables();
    dm->CreateDinamicDS();
    ExpectFailure(c.message);
  }
}

TEST_P(ReportBankTest, FixedQueryFailuresShowTheirMessages) {
  struct Case {
    const char16_t* breakSql;
    std::function<void()> step;
    const char16_t* message;
  };
  // The damage adds up, because nothing is repaired between cases, so their order matters. The
  // column report_file has to go before its table is dropped: losing the column alone breaks the
  // loop query, while losing the table gives the message for the parameters.
  const Case cases[] = {
      {u"DROP TABLE vyk_reports_bands", [] { dm->OpenBands(1); },
       u"Не удалось открыть таблицу \"qryBands\""},
      {u"ALTER TABLE vyk_reports_user_params DROP COLUMN report_file",
       [] { dm->OpenUserParamAndWhile(); },
       u"Не удалось открыть временную таблицу параметров цикла"},
      {u"DROP TABLE vyk_reports_user_params", [] { dm->OpenUserParamAndWhile(); },
       u"Не удалось открыть временную таблицу параметров"},
      {u"", [] { dm->OpenNullParams(); },  // the table is gone already
       u"Не удалось открыть таблицу отсутствующих параметров"},
      {u"DROP TABLE vyk_reports_tables", [] { dm->OpenReportTables(); },
       u"Не удалось открыть таблицу \"qryTables\""},
      {u"ALTER TABLE vyk_reports RENAME TO vyk_reports_gone", [] { dm->OpenReport(); },
       u"Не удалось открыть таблицу \"qryReports\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.message));
    Connect();  // a fresh connection sees the changed schema
    if (*c.breakSql) Exec(c.breakSql);
    c.step();
    ExpectFailure(c.message);
    dm->DisconnectVyk();
  }
}

TEST_P(ReportBankTest, BandTablesKeepRowsInOrderAndCheckBandNumbers) {
  // The length is one more than the highest band number, so 3 allows bands 1 and 2. No connection
  // is made in this test, as these tables live in memory.
  dm->SetMemLength(3);
  dm->CreateMemoryDS(2);
  dm->AppendMemoryDS(2, u"orders", u"amount", 0, 1);
  dm->AppendMemoryDS(2, u"customers", u"name", 1, 0);
  ASSERT_TRUE(Success);
  TMemTable& band = dm->Mem(2);
  std::vector<WideString> rows;
  for (band.First(); !band.Eof(); band.Next())
    rows.push_back(VarToStr(band.FieldByName(u"table")) + u"." + VarToStr(band.FieldByName(u"field")) +
                   u"@" + VarToStr(band.FieldByName(u"r")) + u"," + VarToStr(band.FieldByName(u"c")));
  EXPECT_EQ(rows, (std::vector<WideString>{u"orders.amount@0,1", u"customers.name@1,0"}));
  // The reference band above belongs to the table being replaced and must not be used after this
  // call.
  dm->CreateMemoryDS(2);  // replaced by a new, empty one
  EXPECT_EQ(dm->Mem(2).RecordCount(), 0u);
  dm->CreateMemoryDS(3);
  ExpectFailure(u"Не удалось создать виртуальную таблицу для бэнда \"3\"\n\r"
                u"Номер бэнда (band_num) вне диапазона от 1 до 2.");
  // Band 1 is within the range but was never created, and appending does not create it. Band 0
  // below is out of range and gives the same message.
  dm->AppendMemoryDS(1, u"t", u"f", 0, 0);
  ExpectFailure(u"Не удалось добавить запись в виртуальную таблицу для бэнда \"1\"");
  dm->AppendMemoryDS(0, u"t", u"f", 0, 0);
  ExpectFailure(u"Не удалось добавить запись в виртуальную таблицу для бэнда \"0\"");
  // The accessors throw instead of showing a message, since they have no table or query to return
  // a reference to.
  EXPECT_THROW(dm->Mem(5), Exception);
  EXPECT_THROW(dm->Qry(1), Exception);
}

// Runs each TEST_P above once per backend, with the backend's name in the test name.
INSTANTIATE_TEST_SUITE_P(Backends, ReportBankTest,
                         ::testing::Values(TBankBackend::SQLite, TBankBackend::Postgres), test::BankBackendName);

}  // namespace
}  // namespace rz
