#include "platform/sqliteconnection.h"

#include <sqlite3.h>

#include <filesystem>

#include "platform/dbdatetime.h"

namespace rz {

namespace {

constexpr int kBusyTimeoutMs = 5000;

[[noreturn]] void Fail(sqlite3* db) {
  const auto* text = static_cast<const char16_t*>(sqlite3_errmsg16(db));
  throw EDatabaseError(WideString(text ? text : u"SQLite error"));
}

// SQLite has no date type: dates are stored as ISO-8601 text, the form its own
// date functions read and write.
void BindValue(sqlite3* db, sqlite3_stmt* stmt, int index, const TDbValue& v) {
  int rc = SQLITE_OK;
  switch (v.Type) {
    case TDbType::Null: rc = sqlite3_bind_null(stmt, index); break;
    case TDbType::Text:
      rc = sqlite3_bind_text16(stmt, index, v.Text.data(),
                               static_cast<int>(v.Text.size() * sizeof(char16_t)),
                               SQLITE_TRANSIENT);
      break;
    case TDbType::Int32:
    case TDbType::Int64:
    case TDbType::Boolean: rc = sqlite3_bind_int64(stmt, index, v.Int); break;
    case TDbType::Currency:
      rc = sqlite3_bind_double(stmt, index, static_cast<double>(v.Int) / 10000.0);
      break;
    case TDbType::Double: rc = sqlite3_bind_double(stmt, index, v.Real); break;
    case TDbType::DateTime: {
      const WideString iso = DbDateTimeToIso(v.Real);
      rc = sqlite3_bind_text16(stmt, index, iso.data(),
                               static_cast<int>(iso.size() * sizeof(char16_t)),
                               SQLITE_TRANSIENT);
      break;
    }
  }
  if (rc != SQLITE_OK) Fail(db);
}

// Each value is typed by its own storage class.
void AppendColumnValue(sqlite3_stmt* stmt, int col, TDbResult& result) {
  const auto c = static_cast<size_t>(col);
  switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER:
      result.AppendInt(c, TDbType::Int64, sqlite3_column_int64(stmt, col));
      break;
    case SQLITE_FLOAT:
      result.AppendReal(c, TDbType::Double, sqlite3_column_double(stmt, col));
      break;
    case SQLITE_NULL: result.AppendNull(c); break;
    default: {  // text, and blobs read as their text
      const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(stmt, col));
      const auto bytes = static_cast<size_t>(sqlite3_column_bytes16(stmt, col));
      result.AppendText(c, text ? WideString(text, bytes / sizeof(char16_t)) : WideString());
    }
  }
}

class TSQLiteStatement : public TDbStatement {
 public:
  TSQLiteStatement(sqlite3* db, const WideString& sql) : FDb(db) {
    const void* tail = nullptr;
    if (sqlite3_prepare16_v2(db, sql.data(), static_cast<int>(sql.size() * sizeof(char16_t)),
                             &FStmt, &tail) != SQLITE_OK)
      Fail(db);
  }
  ~TSQLiteStatement() override { sqlite3_finalize(FStmt); }
  TSQLiteStatement(const TSQLiteStatement&) = delete;
  TSQLiteStatement& operator=(const TSQLiteStatement&) = delete;

  size_t MarkerCount() const override {
    return FStmt ? static_cast<size_t>(sqlite3_bind_parameter_count(FStmt)) : 0;
  }

  void Bind(size_t marker, const TDbValue& value) override {
    if (marker >= MarkerCount()) throw EDatabaseError("parameter marker out of range");
    BindValue(FDb, FStmt, static_cast<int>(marker) + 1, value);
  }

  TDbResult Execute() override {
    TDbResult result;
    if (!FStmt) return result;  // the text held only blanks or comments
    sqlite3_reset(FStmt);
    const int columns = sqlite3_column_count(FStmt);
    for (int c = 0; c < columns; ++c) {
      const auto* name = static_cast<const char16_t*>(sqlite3_column_name16(FStmt, c));
      result.AddColumn(name ? WideString(name) : WideString());
    }
    int rc;
    while ((rc = sqlite3_step(FStmt)) == SQLITE_ROW) {
      for (int c = 0; c < columns; ++c) AppendColumnValue(FStmt, c, result);
      result.EndRow();
    }
    if (rc != SQLITE_DONE) {
      sqlite3_reset(FStmt);
      Fail(FDb);
    }
    result.RowsAffected = columns ? -1 : sqlite3_changes64(FDb);
    sqlite3_reset(FStmt);
    return result;
  }

 private:
  sqlite3* FDb;
  sqlite3_stmt* FStmt = nullptr;
};

}  // namespace

TSQLiteConnection::TSQLiteConnection(const WideString& path, TOpenMode mode) {
  const std::string file = WideToUtf8(path);
  if (mode == TOpenMode::OpenExisting && !std::filesystem::is_regular_file(file))
    throw EDatabaseError(u"Report bank file not found: " + path);
  const int flags = SQLITE_OPEN_READWRITE | (mode == TOpenMode::Create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(file.c_str(), &FDb, flags, nullptr) != SQLITE_OK) {
    const WideString message = FDb ? Utf8ToWide(sqlite3_errmsg(FDb)) : u"out of memory";
    sqlite3_close(FDb);
    throw EDatabaseError(message);
  }
  sqlite3_busy_timeout(FDb, kBusyTimeoutMs);
  sqlite3_extended_result_codes(FDb, 1);
}

TSQLiteConnection::~TSQLiteConnection() { sqlite3_close_v2(FDb); }

std::unique_ptr<TDbStatement> TSQLiteConnection::Prepare(const WideString& sql) {
  return std::make_unique<TSQLiteStatement>(FDb, sql);
}

void TSQLiteConnection::StartTransaction() { Prepare(u"BEGIN")->Execute(); }
void TSQLiteConnection::Commit() { Prepare(u"COMMIT")->Execute(); }
void TSQLiteConnection::Rollback() {
  if (InTransaction()) Prepare(u"ROLLBACK")->Execute();
}
bool TSQLiteConnection::InTransaction() const { return sqlite3_get_autocommit(FDb) == 0; }

}  // namespace rz
