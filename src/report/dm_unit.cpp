/*
 * Holds the database side of a report call: the connection, the fixed queries on the report's
 * definition, the dynamic queries that the definition lists, and the memory tables for parameters
 * and bands. ConnectVyk comes first, then the report and its tables; CreateDinamicDS builds the
 * dynamic queries and links details to masters, and OpenDinamicDS binds their parameters and runs
 * them. FQry, FQryName and FDs share one index, the table number, with slot 0 unused. The
 * connecting, opening and creating steps show a message and clear the global Success on failure,
 * while the accessors by number throw.
 */
#include "report/dm_unit.h"

#include <pwd.h>
#include <unistd.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/dbbackend.h"
#include "platform/floattext.h"
#include "platform/ui.h"
#include "report/main_vars.h"

namespace rz {

// Exists only during a call: the runner makes it at the start and resets it at the end.
std::unique_ptr<Tdm> dm;

namespace {

constexpr char16_t Q = u'"';
constexpr std::u16string_view kLfCr = u"\n\r";

const WideString kReportSql =
    u"SELECT report_name, report_fullname, report_templ_excel, report_templ_word,"
    u" report_templ_pdf, report_templ_html, report_sign"
    u" FROM vyk_reports WHERE report_name = :rep_name";

// The order by table_num is also the order in which the dynamic queries are created, linked and
// opened.
const WideString kTablesSql =
    u"SELECT t.id, t.table_num, t.query_id, q.query_name, q.query_sql, t.master_num,"
    u" t.master_key, t.detail_key"
    u" FROM vyk_reports_tables t"
    u" INNER JOIN vyk_reports r ON r.id = t.report_id"
    u" INNER JOIN vyk_reports_queries q ON q.id = t.query_id"
    u" WHERE r.report_name = :rep_name ORDER BY t.table_num";

const WideString kBandsSql =
    u"SELECT b.id, b.band_num, b.band_region, b.band_next, b.band_table, b.band_block_count,"
    u" b.band_block_direction, b.band_block_completion, b.band_breakpage"
    u" FROM vyk_reports_bands b INNER JOIN vyk_reports r ON r.id = b.report_id"
    u" WHERE r.report_name = :rep_name AND b.band_sheet = :sheet_num ORDER BY b.band_num";

// The user's stored rows with the definition of the same name in the same
// report, if any (an outer join: stored rows without a definition stay).
const WideString kStoredRowsFrom =
    u" FROM vyk_reports_user_params u"
    u" LEFT JOIN (SELECT p.param_name, p.param_num, p.param_type, p.param_equal"
    u" FROM vyk_reports_params p INNER JOIN vyk_reports r ON r.id = p.report_id"
    u" WHERE r.report_name = :report_name) d ON d.param_name = u.param_name"
    u" WHERE u.user_name = :user_name AND u.report_name = :report_name";

// A stored row without a definition gets type 0, which binds as text, and an empty param_equal, so
// its own value is used.
const WideString kUserParamsSql =
    u"SELECT u.param_name, u.param_value, COALESCE(d.param_type, 0) AS param_type,"
    u" COALESCE(d.param_equal, '') AS param_equal" +
    kStoredRowsFrom + u" AND u.param_while = 0";

// Shared by both loop queries, so the runner finds the same columns whichever of them supplied the
// rows.
const WideString kUserWhileColumns =
    u"SELECT u.param_name, COALESCE(d.param_type, 0) AS param_type, u.param_value,"
    u" COALESCE(d.param_equal, '') AS param_equal, u.report_file";
const WideString kUserLoopRowsSql = kUserWhileColumns + kStoredRowsFrom + u" AND u.param_while = 1";
// Rows without a definition first, then by param_num; the first row is taken.
const WideString kUserFirstRowSql =
    kUserWhileColumns + kStoredRowsFrom +
    u" ORDER BY CASE WHEN d.param_num IS NULL THEN 0 ELSE 1 END, d.param_num";

// NOT EXISTS, not NOT IN: a stored row with a NULL name must not hide every
// definition.
const WideString kNullParamsSql =
    u"SELECT p.param_name, p.param_caption, p.param_type, p.param_query, p.param_key,"
    u" p.param_visible, p.param_while, COALESCE(p.param_equal, '') AS param_equal"
    u" FROM vyk_reports_params p INNER JOIN vyk_reports r ON r.id = p.report_id"
    u" WHERE r.report_name = :report_name AND COALESCE(p.param_equal, '') = ''"
    u" AND NOT EXISTS (SELECT 1 FROM vyk_reports_user_params u"
    u" WHERE u.user_name = :user_name AND u.report_name = :report_name"
    u" AND u.param_name = p.param_name)"
    u" ORDER BY p.param_num DESC";

// The stored rows in the order the table holds them, whatever plan the join
// takes (a hashed join hands them out in another order): by rowid on SQLite,
// by the row's place in the table (ctid) on PostgreSQL; ties in param_num
// likewise. Other servers keep their own order.
WideString InServerOrder(const WideString& sql, TDbBackend backend, bool hasOrderBy) {
  // The key uses the alias u, so the SQL passed in must give that alias to the stored rows.
  // hasOrderBy tells whether the key extends an existing ordering or starts one.
  const char16_t* key = backend == TDbBackend::SQLite ? u"u.rowid" : backend == TDbBackend::PostgreSQL ? u"u.ctid" : nullptr;
  if (!key) return sql;
  return sql + (hasOrderBy ? u", " : u" ORDER BY ") + key;
}

WideString Quoted(std::u16string_view text) { return Q + WideString(text) + Q; }

// A value read from a text column; NULL counts as empty.
WideString FieldText(const TDbQuery& q, std::u16string_view field) {
  return VarToStr(q.FieldByName(field));
}
WideString FieldText(const TMemTable& t, std::u16string_view field) {
  return VarToStr(t.FieldByName(field));
}

// from1 counts from 1 and must not be 0. A piece that starts past the end or is not a number gives
// fallback: in "05.03" the year at position 7 gives 1900.
int32_t PieceOf(const WideString& text, size_t from1, size_t length, int32_t fallback) {
  if (from1 - 1 >= text.size()) return fallback;
  return StrToIntDef(std::u16string_view(text).substr(from1 - 1, length), fallback);
}

int64_t CurrencyOf(const WideString& text) {
  const TFormatSettings& settings = FormatSettings();
  int64_t scaled = 0;
  // The decimal reading comes first because it gives the scaled integer directly, without the
  // rounding of a double.
  if (TryStrToCurrency(text, settings.DecimalSeparator, scaled)) return scaled;
  double value = 0;  // an exponent form; the amount times 10000 must fit 64 bits
  // The bound keeps the product at 9.2e18, just under the 64-bit limit of about 9.22e18, so
  // llround cannot overflow. 1.5e3 becomes 15000000; text that neither reading accepts becomes 0.
  if (TryStrToFloat(text, value, settings) && std::fabs(value) < 9.2e14)
    return std::llround(value * 10000.0);
  return 0;
}

bool BooleanOf(const WideString& text) {
  if (SameDbName(text, u"true")) return true;
  if (SameDbName(text, u"false")) return false;
  double value = 0;
  // Other text counts as a number: "2" is true, "0" and anything that does not parse are false.
  return TryStrToFloat(text, value) && value != 0;
}

}  // namespace

// Letters are Unicode letters, so Cyrillic names pass. The test looks at single UTF-16 units, so a
// character that needs a surrogate pair fails.
bool IsValidComponentName(std::u16string_view name) {
  if (name.empty() || !(name[0] == u'_' || u_isalpha(name[0]))) return false;
  for (const char16_t c : name)
    if (!(c == u'_' || u_isalnum(c))) return false;
  return true;
}

// The three table vectors start with the unused slot 0 alone, which means no tables. qryUserWhile
// gets no SQL here because OpenUserWhile chooses between two texts.
Tdm::Tdm()
    : qryReport(u"qryReport"),
      qryTables(u"qryTables"),
      qryBands(u"qryBands"),
      qryUserParams(u"qryUserParams"),
      qryUserWhile(u"qryUserWhile"),
      tabUserParams(u"tabUserParams"),
      qryNullParams(u"qryNullParams"),
      FQry(1),
      FQryName(1),
      FDs(1) {
  qryReport.SetSQL(kReportSql);
  qryTables.SetSQL(kTablesSql);
  qryBands.SetSQL(kBandsSql);
  qryUserParams.SetSQL(kUserParamsSql);
  qryNullParams.SetSQL(kNullParamsSql);
  // Texts are kept whole in UTF-16.
  tabUserParams.AddField(u"param_name", TDbType::Text);
  // AppendUserParam passes its values by position, so the order of these fields must match its
  // list.
  tabUserParams.AddField(u"param_type", TDbType::Int32);
  tabUserParams.AddField(u"param_value", TDbType::Text);
  tabUserParams.AddField(u"param_equal", TDbType::Text);
  tabUserParams.Open();
}

// The queries hold plain pointers to the connection, so they are released or detached before it
// goes.
Tdm::~Tdm() { DisconnectVyk(); }

void Tdm::ShowError(const WideString& text_err) {
  MessageDlg(text_err, TMsgDlgType::mtError, {TMsgDlgBtn::mbClose});
}

void Tdm::Fail(const WideString& message) {
  ShowError(message);
  Success = false;
}

// The name the per-user rows are stored under: the server's login name for
// the connection; a SQLite file has no logins.
WideString Tdm::LoginName() {
  // Needs an open connection.
  const TDbBackend backend = FConnection->Backend();
  if (backend == TDbBackend::SQLite) {
    // A name given for the call wins; otherwise the account of the process is used, or empty text
    // when the system does not know it.
    if (!UserName.empty()) return UserName;
    const passwd* user = getpwuid(geteuid());
    return user ? Utf8ToWide(user->pw_name) : WideString();
  }
  TDbQuery sqlGetUserName(u"sqlGetUserName", FConnection.get());
  // On PostgreSQL session_user stays the login name even after SET ROLE, unlike current_user.
  sqlGetUserName.SetSQL(backend == TDbBackend::PostgreSQL ? u"SELECT session_user AS user_name"
                                                          : u"SELECT SYSTEM_USER AS user_name");
  sqlGetUserName.Open();
  return FieldText(sqlGetUserName, u"user_name");
}

// The one list used for both attaching and detaching the connection. A query left out of it would
// keep a pointer to a freed connection.
std::array<TDbQuery*, 6> Tdm::FixedQueries() {
  return {&qryReport, &qryTables, &qryBands, &qryUserParams, &qryUserWhile, &qryNullParams};
}

void Tdm::ConnectVyk() {
  // Drops an earlier connection together with its dynamic queries, so connecting again starts
  // clean.
  DisconnectVyk();
  try {
    FConnection = OpenDbConnection({Server, Database, UserName, Password});
    for (TDbQuery* q : FixedQueries()) q->SetConnection(FConnection.get());
    // The constructor's SQL is replaced because the ordering key depends on the server, known only
    // now.
    qryUserParams.SetSQL(InServerOrder(kUserParamsSql, FConnection->Backend(), false));
    // UserName is overwritten only after it has served as a credential. From here on it is the
    // name that the parameter queries look up.
    UserName = LoginName();
  } catch (const std::exception& e) {  // the library's own exceptions carry UTF-8 too
    // The server text is passed through MaskServerSecrets before it is shown, since the message
    // goes to the screen.
    Fail(u"Не удалось подключиться к базе " + Database + u" на сервере " +
         MaskServerSecrets(Server) + u"." + WideString(kLfCr) + Utf8ToWide(e.what()));
  }
}

// The order matters: dynamic queries are destroyed, fixed ones detached, and only then is the
// connection freed. A second call finds nothing left to release, so the runner's cleanup and the
// destructor can both make it.
void Tdm::DisconnectVyk() {
  ResetTableQueries(1);
  for (TDbQuery* q : FixedQueries()) q->SetConnection(nullptr);
  FConnection.reset();
}

// The exception's own text is dropped in favour of failure. The result lets a caller skip work
// that needs the open query.
bool Tdm::OpenFixed(TDbQuery& query, const WideString& failure) {
  try {
    query.Open();
    return true;
  } catch (const std::exception&) {
    Fail(failure);
    return false;
  }
}

void Tdm::OpenReport() {
  qryReport.Close();
  qryReport.SetParam(u"rep_name", TDbValue::OfText(ReportName));
  // Returning here avoids a second message about a missing report when the query itself did not
  // open.
  if (!OpenFixed(qryReport, u"Не удалось открыть таблицу " + Quoted(u"qryReports"))) return;
  if (qryReport.RecordCount() == 0)
    Fail(u"Отчет " + Quoted(ReportName) + u" в Банке отчетов не найден.");
}

void Tdm::OpenReportTables() {
  qryTables.Close();
  qryTables.SetParam(u"rep_name", TDbValue::OfText(ReportName));
  OpenFixed(qryTables, u"Не удалось открыть таблицу " + Quoted(u"qryTables"));
}

void Tdm::OpenBands(int32_t sheet_num) {
  qryBands.Close();
  qryBands.SetParam(u"rep_name", TDbValue::OfText(ReportName));
  qryBands.SetParam(u"sheet_num", TDbValue::OfInt32(sheet_num));
  OpenFixed(qryBands, u"Не удалось открыть таблицу " + Quoted(u"qryBands"));
}

// Looks up UserName as ConnectVyk left it, so it must follow a successful connection.
void Tdm::OpenNullParams() {
  qryNullParams.Close();
  qryNullParams.SetParam(u"user_name", TDbValue::OfText(UserName));
  qryNullParams.SetParam(u"report_name", TDbValue::OfText(ReportName));
  OpenFixed(qryNullParams, u"Не удалось открыть таблицу отсутствующих параметров");
}

// The loop rows: the user's stored loop rows if there are any, else the first
// of all the user's stored rows.
void Tdm::OpenUserWhile() {
  const TDbBackend backend = FConnection ? FConnection->Backend() : TDbBackend::SQLite;
  // Lets exceptions through; OpenUserParamAndWhile turns them into the message about loop
  // parameters.
  auto openWith = [&](const WideString& sql) {
    qryUserWhile.SetConnection(FConnection.get());
    qryUserWhile.SetSQL(sql);
    qryUserWhile.SetParam(u"user_name", TDbValue::OfText(UserName));
    qryUserWhile.SetParam(u"report_name", TDbValue::OfText(ReportName));
    qryUserWhile.Open();
  };
  openWith(InServerOrder(kUserLoopRowsSql, backend, false));
  if (qryUserWhile.RecordCount() > 0) return;
  // The fallback gives a report without loop rows a single pass, and so a single file. A user with
  // no stored rows at all gets an empty loop and no file.
  openWith(InServerOrder(kUserFirstRowSql, backend, true));
  qryUserWhile.KeepFirstRecords(1);
}

void Tdm::OpenUserParamAndWhile() {
  qryUserParams.Close();
  qryUserParams.SetParam(u"user_name", TDbValue::OfText(UserName));
  qryUserParams.SetParam(u"report_name", TDbValue::OfText(ReportName));
  if (!OpenFixed(qryUserParams, u"Не удалось открыть временную таблицу параметров")) return;
  try {
    OpenUserWhile();
  } catch (const std::exception&) {
    Fail(u"Не удалось открыть временную таблицу параметров цикла");
    return;
  }
  tabUserParams.Close();
  tabUserParams.Open();
}

// length counts the unused slot 0, so a report with three tables needs 4 and a reset to no tables
// needs 1.
void Tdm::ResetTableQueries(size_t length) {
  // Details go before their masters' queries: unlink first.
  for (auto& q : FQry)
    if (q) q->SetMasterSource(nullptr, {}, {});
  // Cleared first because resize alone would keep the old queries in the slots that remain.
  FQry.clear();
  FQry.resize(length);
  FQryName.assign(length, WideString());
  FDs.assign(length, TDataSource());
}

bool Tdm::CreateTableQueries() {
  const auto count = static_cast<int32_t>(FQry.size()) - 1;
  for (qryTables.First(); !qryTables.Eof(); qryTables.Next()) {
    const int32_t t = qryTables.FieldByName(u"table_num").AsInteger();
    const WideString name = FieldText(qryTables, u"query_name");
    // There are exactly count rows, so when each number is within 1 to count and none repeats, no
    // slot stays empty. Tables numbered 1, 2 and 4 give a count of 3, and the 4 is refused.
    if (t < 1 || t > count || FQry[static_cast<size_t>(t)]) {
      Fail(u"Не удалось создать динамическую таблицу " + Quoted(name) + WideString(kLfCr) +
           u"Номер таблицы " + IntToStr(t) + u" (table_num) вне диапазона от 1 до " +
           IntToStr(count) + u" или повторяется.");
      return false;
    }
    const auto slot = static_cast<size_t>(t);
    try {
      // Thrown into the handler below, so a bad name gets the same message as a query that cannot
      // be made.
      if (!IsValidComponentName(name)) throw Exception(u"invalid component name");
      auto query = std::make_unique<TDbQuery>(name, FConnection.get());
      query->SetSQL(FieldText(qryTables, u"query_sql"));
      // The slot is filled only after the SQL was accepted, so a failure leaves it empty rather
      // than half made.
      FQry[slot] = std::move(query);
      FQryName[slot] = name;
    } catch (const std::exception&) {
      Fail(u"Не удалось создать динамическую таблицу " + Quoted(name));
      return false;
    }
    // The data source points to the query without owning it; FQry keeps it alive.
    FDs[slot] = {u"ds" + name, FQry[slot].get()};
  }
  return true;
}

// A pass of its own after creation, because a detail may have a lower number than its master and
// the master's query must already exist.
bool Tdm::LinkTableQueries() {
  const auto count = static_cast<int32_t>(FQry.size()) - 1;
  for (qryTables.First(); !qryTables.Eof(); qryTables.Next()) {
    const Variant masterNum = qryTables.FieldByName(u"master_num");
    // NULL, 0 and negative numbers all mean a table without a master.
    const int32_t m = masterNum.IsNull() ? 0 : masterNum.AsInteger();
    if (m <= 0) continue;
    // Used as an index without a check: CreateTableQueries has already accepted the number of each
    // row.
    const auto t = static_cast<size_t>(qryTables.FieldByName(u"table_num").AsInteger());
    const WideString failure = u"Не удалось создать связь master/detail для таблиц" +
                               WideString(kLfCr) + Quoted(FQryName[t]) + u" и ";
    if (m > count) {
      Fail(failure + Quoted(u"") + WideString(kLfCr) + u"Номер главной таблицы " + IntToStr(m) +
           u" (master_num) вне диапазона от 1 до " + IntToStr(count) + u".");
      return false;
    }
    const TDataSource& master = FDs[static_cast<size_t>(m)];
    try {
      FQry[t]->SetMasterSource(master.DataSet, FieldText(qryTables, u"master_key"),
                               FieldText(qryTables, u"detail_key"));
    } catch (const std::exception&) {
      Fail(failure + Quoted(master.Name));
      return false;
    }
  }
  return true;
}

void Tdm::CreateDinamicDS() {
  // One more than the tables, for the unused slot 0.
  ResetTableQueries(qryTables.RecordCount() + 1);
  // Linking relies on filled slots, so it is skipped when creation stopped early. The outcome
  // reaches the caller through Success.
  if (CreateTableQueries()) LinkTableQueries();
}

// Moves tabUserParams to the stored row whose value the parameter takes:
// its own, or that of the parameter its param_equal names.
bool Tdm::LocateStoredParam(const WideString& name) {
  if (!tabUserParams.Locate(u"param_name", TDbValue::OfText(name))) return false;
  const WideString equal = FieldText(tabUserParams, u"param_equal");
  // The second search moves the cursor, so the caller reads both value and type from the named
  // row: if "date_to" names "date_from", it takes that row's type as well. Only one step is
  // followed; the param_equal of the row reached is not read.
  return equal.empty() || tabUserParams.Locate(u"param_name", TDbValue::OfText(equal));
}

// In table mode values come from tabUserParams; otherwise only a parameter named "str" gets one,
// the call's ParamString. A stored value is used even for a parameter that carries the master
// key's name.
bool Tdm::BindTableParams(TDbQuery& query, const WideString& masterKey) {
  for (size_t i = 0; i < query.ParamCount(); ++i) {
    const WideString& name = query.ParamName(i);
    std::optional<TDbValue> value;
    if (TableMode && LocateStoredParam(name)) {
      const int32_t type = tabUserParams.FieldByName(u"param_type").AsInteger();
      value = ParamValueByType(FieldText(tabUserParams, u"param_value"), type);
      if (!value) {
        Fail(u"Неизвестный тип параметра " + Quoted(IntToStr(type)));
        return false;
      }
    } else if (!TableMode && name == u"str") {
      value = TDbValue::OfText(ParamString);
    }
    if (value) {
      // Bound by index, so a name that occurs more than once in the parameter list is handled at
      // each place.
      query.SetParamAt(i, std::move(*value));
    } else if (name != masterKey) {
      Fail(u"Не найден параметр " + Quoted(u":" + name));
      return false;
    }
  }
  return true;
}

// Binds each query before opening it and stops at the first failure. Queries opened until then
// stay open until CloseDinamicDS.
void Tdm::OpenDinamicDS() {
  for (qryTables.First(); !qryTables.Eof(); qryTables.Next()) {
    TDbQuery& query = Qry(qryTables.FieldByName(u"table_num").AsInteger());
    if (!BindTableParams(query, FieldText(qryTables, u"master_key"))) return;
    try {
      query.Open();
    } catch (const Exception& e) {
      Fail(u"Не удалось выполнить запрос " + Quoted(query.Name()) + WideString(kLfCr) + e.Message());
      return;
    }
  }
}

// Only the results are dropped. The queries keep their SQL and master links, which is what lets
// the next loop row reopen them.
void Tdm::CloseDinamicDS() {
  for (auto& q : FQry)
    if (q && q->Active()) q->Close();
}

// Names are compared exactly, and the lowest table number wins when two tables use the same query
// name. -1 means not found.
int32_t Tdm::GetIdFromQueryName(const WideString& name) const {
  for (size_t i = 1; i < FQryName.size(); ++i)
    if (FQry[i] && FQryName[i] == name) return static_cast<int32_t>(i);
  return -1;
}

// Checks the range and the slot, so an empty slot is never dereferenced. It throws instead of
// calling Fail, leaving the message to whoever catches it.
TDbQuery& Tdm::Qry(int32_t table_num) const {
  if (table_num < 1 || table_num >= static_cast<int32_t>(FQry.size()) ||
      !FQry[static_cast<size_t>(table_num)])
    throw Exception(u"В отчете нет таблицы с номером " + IntToStr(table_num) + u".");
  return *FQry[static_cast<size_t>(table_num)];
}

const WideString& Tdm::QryName(int32_t table_num) const {
  // Called for its check alone: a bad number throws here before it is used as an index.
  Qry(table_num);
  return FQryName[static_cast<size_t>(table_num)];
}

const TDataSource& Tdm::Ds(int32_t table_num) const {
  Qry(table_num);
  return FDs[static_cast<size_t>(table_num)];
}

// Discards the old band tables. length includes the unused slot 0, so K bands need K + 1; a
// negative length counts as 0.
void Tdm::SetMemLength(int32_t length) {
  FMem.clear();
  FMem.resize(static_cast<size_t>(std::max(length, 0)));
}

// A slot stays empty until CreateMemoryDS fills it, and asking for it before then throws.
TMemTable& Tdm::Mem(int32_t band_num) const {
  if (band_num < 1 || band_num >= MemLength() || !FMem[static_cast<size_t>(band_num)])
    throw Exception(u"На листе нет бэнда с номером " + IntToStr(band_num) + u".");
  return *FMem[static_cast<size_t>(band_num)];
}

void Tdm::CreateMemoryDS(int32_t id) {
  const WideString failure =
      u"Не удалось создать виртуальную таблицу для бэнда " + Quoted(IntToStr(id));
  if (id < 1 || id >= MemLength()) {
    Fail(failure + WideString(kLfCr) + u"Номер бэнда (band_num) вне диапазона от 1 до " +
         IntToStr(MemLength() - 1) + u".");
    return;
  }
  try {
    auto table = std::make_unique<TMemTable>(u"mem" + IntToStr(id));
    // AppendMemoryDS lists its values by position, in the order of these four fields.
    table->AddField(u"table", TDbType::Text);
    table->AddField(u"field", TDbType::Text);
    table->AddField(u"r", TDbType::Int32);
    table->AddField(u"c", TDbType::Int32);
    table->Open();
    // Stored only once it is open, so a failure leaves the slot as it was. A table already there
    // is replaced.
    FMem[static_cast<size_t>(id)] = std::move(table);
  } catch (const std::exception&) {
    Fail(failure);
  }
}

void Tdm::AppendMemoryDS(int32_t id, const WideString& table, const WideString& field, int32_t r,
                         int32_t c) {
  try {
    // Mem throws for a band without a table, which ends in the same message as a failed append.
    Mem(id).Append({TDbValue::OfText(table), TDbValue::OfText(field), TDbValue::OfInt32(r),
                    TDbValue::OfInt32(c)});
  } catch (const std::exception&) {
    Fail(u"Не удалось добавить запись в виртуальную таблицу для бэнда " + Quoted(IntToStr(id)));
  }
}

TDateTime Tdm::GetDateTimeFromVykString(const WideString& vykdatetime, int16_t param_type) {
  int32_t year = 1900, month = 1, day = 1, hour, minute, second;
  // Type 4 text holds only a time, so its pieces start at position 1 and the date stays
  // 1900-01-01.
  if (param_type == 4) {
    hour = PieceOf(vykdatetime, 1, 2, 0);
    minute = PieceOf(vykdatetime, 4, 2, 0);
    second = PieceOf(vykdatetime, 7, 2, 0);
  } else {
    // Pieces are cut at fixed places and the separators are not looked at: "05.03.2024 14:30:00"
    // has its day at 1, month at 4, year at 7 and hour at 12. Text that ends after the date gives
    // midnight, since the later pieces fall back to 0.
    day = PieceOf(vykdatetime, 1, 2, 1);
    month = PieceOf(vykdatetime, 4, 2, 1);
    year = PieceOf(vykdatetime, 7, 4, 1900);
    hour = PieceOf(vykdatetime, 12, 2, 0);
    minute = PieceOf(vykdatetime, 15, 2, 0);
    second = PieceOf(vykdatetime, 18, 2, 0);
  }
  TDateTime result;
  // Pieces that are numbers may still form no date, such as 31.02.2024. The whole value then
  // becomes 1900-01-01, not just the wrong piece.
  if (TryEncodeDateTime(year, month, day, hour, minute, second, 0, result)) return result;
  return EncodeDate(1900, 1, 1);
}

// Text that does not fit its type gives a default such as 0 instead of an error. Only an unknown
// type gives nullopt, which BindTableParams reports.
std::optional<TDbValue> Tdm::ParamValueByType(const WideString& text, int32_t param_type) {
  switch (param_type) {
    case 0: return TDbValue::OfText(text);
    case 1: return TDbValue::OfInt32(StrToIntDef(text, 0));
    case 2:
    case 3:
    case 4:
      return TDbValue::OfDateTime(
          GetDateTimeFromVykString(text, static_cast<int16_t>(param_type)));
    case 5: return TDbValue::OfCurrency(CurrencyOf(text));
    case 6: return TDbValue::OfDouble(StrToFloatDef(text, 0));
    case 7: return TDbValue::OfBoolean(BooleanOf(text));
    case 8: return TDbValue::OfInt64(StrToInt64Def(text, 0));
    default: return std::nullopt;
  }
}

}  // namespace rz
