/*
 * Runs similar checks on two backends, a temporary SQLite file and a temporary PostgreSQL
 * database: how values are typed on the way back, what a batch returns, how rows are counted and
 * what a rollback undoes. Most tests prepare a statement, bind values by zero-based marker index,
 * execute it and read cells by row and column. SQLite types a value by how it is stored,
 * PostgreSQL by the SQL type of its column, so the expected kinds differ. The PostgreSQL tests
 * call RZ_REQUIRE_POSTGRES before they touch a server.
 */
#include "platform/dbconnection.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../dbtest_support.h"
#include "platform/dbdatetime.h"
#include "platform/sqliteconnection.h"

namespace rz {
namespace {

using test::TTempPostgresDatabase;
using test::TTempSQLiteFile;

// Binds values[i] to marker i and executes once. Markers beyond the list stay unbound. The
// statement ends with this call, so the returned result has to stand on its own without it.
TDbResult Query(TDbConnection& db, const WideString& sql, std::vector<TDbValue> values = {}) {
  auto statement = db.Prepare(sql);
  for (size_t i = 0; i < values.size(); ++i) statement->Bind(i, values[i]);
  return statement->Execute();
}

// Date and time parts are both non-zero, so std::trunc(kStamp) gives the bare date as a different
// value. The milliseconds are 0 because the text form checked for SQLite stops at seconds.
const double kStamp = EncodeDateTime(2017, 12, 31, 23, 59, 58, 0);

struct TypedCase {
  TDbValue bound;
  TDbType sqliteKind;  // what SQLite's storage class gives back
};

TEST(SQLiteConnection, BindsEachTypeAndTypesValuesByStorageClass) {
  TTempSQLiteFile file;
  TSQLiteConnection db(file.Path(), TSQLiteConnection::TOpenMode::Create);
  // SQLite has no storage class for booleans, currency or dates, so these come back as Int64,
  // Double and Text. Int32 also widens to Int64, since there is one integer class.
  const TypedCase cases[] = {
      {TDbValue::Null(), TDbType::Null},
      {TDbValue::OfText(u"\u041e\u0442\u0447\u0435\u0442 'x'"), TDbType::Text},
      {TDbValue::OfInt32(-7), TDbType::Int64},
      {TDbValue::OfInt64(INT64_C(9007199254740993)), TDbType::Int64},
      {TDbValue::OfDouble(2.5), TDbType::Double},
      {TDbValue::OfCurrency(12345000), TDbType::Double},
      {TDbValue::OfBoolean(true), TDbType::Int64},
      {TDbValue::OfDateTime(kStamp), TDbType::Text},
  };
  for (const auto& c : cases) {
    const TDbResult r = Query(db, u"SELECT ?", {c.bound});
    ASSERT_EQ(r.RowCount(), 1u);
    EXPECT_EQ(r.Kind(0, 0), c.sqliteKind) << static_cast<int>(c.bound.Type);
  }
  // This number is 2^53 + 1, which a double can't hold; a detour through double would return an
  // even neighbour.
  EXPECT_EQ(Query(db, u"SELECT ?", {TDbValue::OfInt64(INT64_C(9007199254740993))}).AsInt(0, 0),
            INT64_C(9007199254740993));
  // Currency is an integer count of ten-thousandths: 12345000 / 10000 = 1234.5.
  EXPECT_EQ(Query(db, u"SELECT ?", {TDbValue::OfCurrency(12345000)}).AsReal(0, 0), 1234.5);
  EXPECT_EQ(Query(db, u"SELECT ?", {TDbValue::OfDateTime(kStamp)}).AsText(0, 0),
            u"2017-12-31 23:59:58");
  EXPECT_EQ(Query(db, u"SELECT ?", {TDbValue::OfText(u"a\u0434")}).AsText(0, 0), u"a\u0434");
}

TEST(SQLiteConnection, MissingFileIsAnErrorAndCreatesNothing) {
  TTempSQLiteFile file;
  // Without TOpenMode::Create the constructor must refuse a path that has no file, where the other
  // SQLite tests pass Create to make one.
  EXPECT_THROW(TSQLiteConnection db(file.Path()), EDatabaseError);
  EXPECT_FALSE(std::filesystem::exists(WideToUtf8(file.Path())));
}

TEST(SQLiteConnection, ReportsSqlErrorsAndCountsChangedRows) {
  TTempSQLiteFile file;
  TSQLiteConnection db(file.Path(), TSQLiteConnection::TOpenMode::Create);
  // The ; inside 'y;z' belongs to the literal; splitting there would leave two broken statements.
  db.ExecuteScript(u"CREATE TABLE t (a INTEGER, b TEXT); INSERT INTO t VALUES (1, 'x');"
                   u" INSERT INTO t VALUES (2, 'y;z');");
  EXPECT_EQ(Query(db, u"UPDATE t SET b = 'w'").RowsAffected, 2);
  EXPECT_THROW(Query(db, u"SELECT nosuch FROM t"), EDatabaseError);
  // An unbound marker counts as NULL in SQLite, so a = ? matches no row. The cell (0, 5) is then
  // outside the result by row and by column, and reading it must throw instead of giving a
  // default.
  EXPECT_THROW(Query(db, u"SELECT a FROM t WHERE a = ?", {}).AsInt(0, 5), std::out_of_range);
  auto statement = db.Prepare(u"SELECT a FROM t WHERE a = ?");
  // Indexes start at 0, so with a single marker 1 is already past the end.
  EXPECT_THROW(statement->Bind(1, TDbValue::OfInt32(1)), EDatabaseError);
}

TEST(SQLiteConnection, ABatchRunsInOrderAndGivesItsFirstResultWithRows) {
  TTempSQLiteFile file;
  TSQLiteConnection db(file.Path(), TSQLiteConnection::TOpenMode::Create);
  // Markers are numbered through the whole batch: 0 lies in the CREATE and 1 in the INSERT. The ;
  // in 'x;y' doesn't split, and the trailing comment must not run as a statement of its own.
  auto batch = db.Prepare(
      u"CREATE TEMP TABLE tmp AS SELECT ? AS a; INSERT INTO tmp VALUES (?), ('x;y');"
      u" SELECT a FROM tmp ORDER BY rowid; SELECT 'later'; -- done");
  ASSERT_EQ(batch->MarkerCount(), 2u);
  batch->Bind(0, TDbValue::OfInt32(1));
  batch->Bind(1, TDbValue::OfInt32(2));
  const TDbResult r = batch->Execute();
  // The rows are 1 from the CREATE, then 2 and 'x;y' from the INSERT. The row of SELECT 'later'
  // isn't part of the result.
  ASSERT_EQ(r.RowCount(), 3u);
  EXPECT_EQ(r.AsInt(1, 0), 2);
  EXPECT_EQ(r.AsText(2, 0), u"x;y");
  // Only the two inserted rows count; the row that CREATE TABLE AS puts in does not.
  EXPECT_EQ(r.RowsAffected, 2);
  // Counts add up over the batch: the UPDATE changes 3 rows and the DELETE removes 1, which makes
  // 4.
  EXPECT_EQ(Query(db, u"UPDATE tmp SET a = 0; DELETE FROM tmp WHERE rowid = 1").RowsAffected, 4);
  // The first SELECT already has a row, but the statements after it still run, so an error in a
  // later one must surface.
  EXPECT_THROW(Query(db, u"SELECT 1; SELECT nosuch FROM tmp"), EDatabaseError);
}

TEST(SQLiteConnection, RollbackDiscardsChanges) {
  TTempSQLiteFile file;
  TSQLiteConnection db(file.Path(), TSQLiteConnection::TOpenMode::Create);
  db.ExecuteScript(u"CREATE TABLE t (a INTEGER)");
  db.StartTransaction();
  EXPECT_TRUE(db.InTransaction());
  Query(db, u"INSERT INTO t VALUES (1)");
  db.Rollback();
  EXPECT_FALSE(db.InTransaction());
  EXPECT_EQ(Query(db, u"SELECT COUNT(*) FROM t").AsInt(0, 0), 0);
  // The second round repeats the insert with Commit, which also shows that a connection can start
  // a new transaction after a rollback.
  db.StartTransaction();
  Query(db, u"INSERT INTO t VALUES (1)");
  db.Commit();
  EXPECT_EQ(Query(db, u"SELECT COUNT(*) FROM t").AsInt(0, 0), 1);
}

TEST(PostgresInterop, TypesValuesByColumnSqlType) {
  RZ_REQUIRE_POSTGRES();
  TTempPostgresDatabase pg;
  auto db = OpenDbConnection(pg.Login());
  EXPECT_EQ(db->Backend(), TDbBackend::PostgreSQL);
  db->ExecuteScript(
      u"CREATE TABLE t (i integer, s smallint, bi bigint, d double precision, m numeric(19,4),"
      u" n numeric(30,10), z numeric(9,0), ts timestamp, dt date, tx text, vc varchar(20))");
  auto insert = db->Prepare(u"INSERT INTO t VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  const std::vector<TDbValue> row = {
      TDbValue::OfInt32(-7),           TDbValue::OfInt32(3),
      TDbValue::OfInt64(INT64_C(9007199254740993)), TDbValue::OfDouble(2.5),
      TDbValue::OfCurrency(-12345678), TDbValue::OfDouble(0.125),
      TDbValue::OfInt32(42),           TDbValue::OfDateTime(kStamp),
      TDbValue::OfDateTime(std::trunc(kStamp)), TDbValue::OfText(u"\u0434\u0430"),
      TDbValue::OfText(u"x")};
  for (size_t i = 0; i < row.size(); ++i) insert->Bind(i, row[i]);
  EXPECT_EQ(insert->Execute().RowsAffected, 1);
  const TDbResult r = Query(*db, u"SELECT * FROM t");
  ASSERT_EQ(r.RowCount(), 1u);
  // Numeric columns are typed by precision and scale: numeric(19,4) reads as Currency,
  // numeric(30,10) as Double and numeric(9,0) as Int32. A date column reads as DateTime with no
  // time part.
  const TDbType kinds[] = {TDbType::Int32,    TDbType::Int32,  TDbType::Int64,
                           TDbType::Double,   TDbType::Currency, TDbType::Double,
                           TDbType::Int32,    TDbType::DateTime, TDbType::DateTime,
                           TDbType::Text,     TDbType::Text};
  for (size_t c = 0; c < std::size(kinds); ++c) EXPECT_EQ(r.Kind(0, c), kinds[c]) << c;
  EXPECT_EQ(r.AsInt(0, 0), -7);
  EXPECT_EQ(r.AsInt(0, 2), INT64_C(9007199254740993));
  // AsInt gives the raw ten-thousandths, so -12345678 stands for -1234.5678 and all four decimals
  // must survive.
  EXPECT_EQ(r.AsInt(0, 4), -12345678);
  // 0.125 is exact both in binary and in ten decimals, so a strict comparison is fair here.
  EXPECT_EQ(r.AsReal(0, 5), 0.125);
  EXPECT_EQ(r.AsReal(0, 7), kStamp);
  EXPECT_EQ(r.AsReal(0, 8), std::trunc(kStamp));
  EXPECT_EQ(r.AsText(0, 9), u"\u0434\u0430");
  // Column lookup ignores letter case; vc is the eleventh column, hence index 10.
  EXPECT_EQ(r.FindColumn(u"VC"), 10);
}

TEST(PostgresInterop, BitColumnsReadAsBooleans) {
  RZ_REQUIRE_POSTGRES();
  TTempPostgresDatabase pg;
  TDbLogin login = pg.Login();
  login.Server += u";BoolsAsChar=0";  // the driver then reports booleans as SQL_BIT
  auto db = OpenDbConnection(login);
  const TDbResult r = Query(*db, u"SELECT true, false, CAST(NULL AS boolean)");
  EXPECT_EQ(r.Kind(0, 0), TDbType::Boolean);
  EXPECT_EQ(r.AsInt(0, 0), 1);
  EXPECT_EQ(r.AsInt(0, 1), 0);
  // A null cell reports Null, not the type of its column.
  EXPECT_EQ(r.Kind(0, 2), TDbType::Null);
}

TEST(PostgresInterop, ReadsLongTextInPiecesAndNulls) {
  RZ_REQUIRE_POSTGRES();
  TTempPostgresDatabase pg;
  auto db = OpenDbConnection(pg.Login());
  WideString longText;
  // Cycles through 32 Cyrillic letters up to 12000 characters, so a piece lost or read twice
  // changes the length, and a character cut at a piece border changes the text.
  for (int i = 0; i < 12000; ++i) longText += static_cast<char16_t>(u'\u0430' + i % 32);
  const TDbResult r = Query(*db, u"SELECT CAST(? AS text), CAST(NULL AS integer), CAST(NULL AS text)",
                            {TDbValue::OfText(longText)});
  EXPECT_EQ(r.AsText(0, 0), longText);
  EXPECT_EQ(r.Kind(0, 1), TDbType::Null);
  EXPECT_EQ(r.Kind(0, 2), TDbType::Null);
}

TEST(PostgresInterop, ABatchGivesItsFirstResultWithRows) {
  RZ_REQUIRE_POSTGRES();
  TTempPostgresDatabase pg;
  auto db = OpenDbConnection(pg.Login());
  // The first two statements yield no rows, so the result comes from the SELECT, with 1 from the
  // bound marker and 2 from the INSERT.
  const TDbResult r = Query(*db,
                            u"CREATE TEMP TABLE tmp AS SELECT CAST(? AS integer) AS a;"
                            u" INSERT INTO tmp VALUES (2); SELECT a FROM tmp ORDER BY a",
                            {TDbValue::OfInt32(1)});
  ASSERT_EQ(r.RowCount(), 2u);
  EXPECT_EQ(r.AsInt(1, 0), 2);
  // The first UPDATE turns 1 and 2 into 2 and 3, so the second one matches a single row: 2 + 1 =
  // 3.
  EXPECT_EQ(Query(*db, u"UPDATE tmp SET a = a + 1; UPDATE tmp SET a = a + 1 WHERE a = 2")
                .RowsAffected,
            3);
}

TEST(PostgresInterop, RollbackDiscardsChanges) {
  RZ_REQUIRE_POSTGRES();
  TTempPostgresDatabase pg;
  auto db = OpenDbConnection(pg.Login());
  // Created before the transaction starts: PostgreSQL rolls back DDL too, and a table made inside
  // would vanish along with its row.
  db->ExecuteScript(u"CREATE TABLE t (a integer)");
  db->StartTransaction();
  Query(*db, u"INSERT INTO t VALUES (1)");
  db->Rollback();
  EXPECT_EQ(Query(*db, u"SELECT COUNT(*) FROM t").AsInt(0, 0), 0);
  db->StartTransaction();
  Query(*db, u"INSERT INTO t VALUES (1)");
  db->Commit();
  EXPECT_EQ(Query(*db, u"SELECT COUNT(*) FROM t").AsInt(0, 0), 1);
}

TEST(PostgresInterop, PasswordWithSpecialCharactersIsQuotedAndNeverShown) {
  RZ_REQUIRE_POSTGRES();
  const WideString server = test::PostgresServer();
  // The password holds both a ; and a }, so it connects only if the connection string quotes it; a
  // bare ; would end the value early.
  auto db = OpenDbConnection({server, u"postgres", u"rzpassword", u"pass;word}"});
  // session_user is the role that logged in, so this proves the session belongs to the given user.
  EXPECT_EQ(Query(*db, u"SELECT session_user").AsText(0, 0), u"rzpassword");
  try {
    OpenDbConnection({server, u"postgres", u"rzpassword", u"wrong;secret"});
    FAIL() << "a wrong password must not connect";
  } catch (const EDatabaseError& e) {
    // The message must still name the user, so that a failed login can be traced, but must not
    // repeat the password.
    EXPECT_EQ(e.Message().find(u"wrong;secret"), WideString::npos);
    EXPECT_NE(e.Message().find(u"rzpassword"), WideString::npos);
  }
}

}  // namespace
}  // namespace rz
