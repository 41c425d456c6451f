/*
 * Runs SQL text on a SQLite file and collects the rows in a TDbResult. The connection owns the
 * database handle, and each TSQLiteStatement holds the whole text, one value per marker and its
 * first statement ready prepared. Execute walks through the text, preparing each further statement
 * only after the one before has run, and hands out the bound values in the order of the markers.
 * Failed SQLite calls become EDatabaseError with the message held by the connection.
 */
#include "platform/sqliteconnection.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/dbdatetime.h"
#include "platform/dbparams.h"

namespace rz {

namespace {

// How long SQLite keeps retrying when another connection holds a lock on the file before the call
// fails as busy.
constexpr int kBusyTimeoutMs = 5000;

// The message is that of the latest failed call on db, so this must be called before another call
// replaces it.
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
      // Lengths are in bytes. SQLITE_TRANSIENT makes SQLite take its own copy at once; the date
      // text below needs this, since iso is gone before the statement runs.
      rc = sqlite3_bind_text16(stmt, index, v.Text.data(),
                               static_cast<int>(v.Text.size() * sizeof(char16_t)),
                               SQLITE_TRANSIENT);
      break;
    case TDbType::Int32:
    case TDbType::Int64:
    case TDbType::Boolean: rc = sqlite3_bind_int64(stmt, index, v.Int); break;
    case TDbType::Currency:
      // An amount scaled by 10000 is stored as a real, 12345 as 1.2345, and so reads back as
      // Double.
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
      // The text is fetched before its length, because this call does the conversion to UTF-16
      // that the byte count refers to. A null pointer gives an empty text.
      const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(stmt, col));
      const auto bytes = static_cast<size_t>(sqlite3_column_bytes16(stmt, col));
      result.AppendText(c, text ? WideString(text, bytes / sizeof(char16_t)) : WideString());
    }
  }
}

struct TStmtFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using TStmtPtr = std::unique_ptr<sqlite3_stmt, TStmtFinalizer>;

// A text of one or more statements. The first is prepared at once and kept;
// the others are prepared as their turn comes, after the statements before
// them have run (they may use a table those create). The result is that of
// the first statement that returns columns; the statements before it add
// their changed rows to the count.
class TSQLiteStatement : public TDbStatement {
 public:
  // Markers are counted in the text itself, since the later statements cannot be prepared yet.
  // Bind therefore takes positions over the whole text.
  TSQLiteStatement(sqlite3* db, const WideString& sql)
      : FDb(db), FSql(sql), FValues(CountSqlMarkers(sql)) {
    // Called in the body, when FSql and FTailAt are already initialised; PrepareAt reads the one
    // and fills the other.
    FFirst = PrepareAt(0, FTailAt);
  }

  size_t MarkerCount() const override { return FValues.size(); }

  void Bind(size_t marker, const TDbValue& value) override {
    if (marker >= FValues.size()) throw EDatabaseError("parameter marker out of range");
    FValues[marker] = value;
  }

  TDbResult Execute() override {
    TDbResult result;
    // Runs on across the statements: in an INSERT with two markers followed by a SELECT with one,
    // the INSERT takes values 0 and 1 and the SELECT value 2.
    size_t nextMarker = 0;
    bool haveRows = false;
    size_t at = FTailAt;
    Run(FFirst.get(), nextMarker, haveRows, result);
    while (at < FSql.size()) {
      size_t tailAt = 0;
      // Prepared anew on each Execute and finalised at the end of the pass; only the first
      // statement is reused.
      const TStmtPtr next = PrepareAt(at, tailAt);
      Run(next.get(), nextMarker, haveRows, result);
      at = tailAt;
    }
    return result;
  }

 private:
  // Prepares the statement that starts at offset from; tailAt receives the
  // offset after it. Null for a text of blanks and comments.
  TStmtPtr PrepareAt(size_t from, size_t& tailAt) const {
    sqlite3_stmt* stmt = nullptr;
    const void* tail = nullptr;
    const char16_t* start = FSql.data() + from;
    if (sqlite3_prepare16_v2(FDb, start, static_cast<int>((FSql.size() - from) * sizeof(char16_t)),
                             &stmt, &tail) != SQLITE_OK)
      Fail(FDb);
    // SQLite returns a pointer to the first character it did not use. It becomes an offset into
    // FSql, where the next statement starts.
    tailAt = tail ? static_cast<size_t>(static_cast<const char16_t*>(tail) - FSql.data()) : FSql.size();
    return TStmtPtr(stmt);
  }

  // Binds, steps and resets one statement. nextMarker and haveRows carry the state from one
  // statement of the text to the next.
  void Run(sqlite3_stmt* stmt, size_t& nextMarker, bool& haveRows, TDbResult& result) {
    if (!stmt) return;
    // SQLite rejects new bindings on a statement that has been stepped and not reset.
    sqlite3_reset(stmt);
    const int markers = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= markers; ++i) {
      if (nextMarker >= FValues.size()) throw EDatabaseError("parameter marker out of range");
      BindValue(FDb, stmt, i, FValues[nextMarker++]);
    }
    const int columns = sqlite3_column_count(stmt);
    // Only the first statement with columns fills the result, so the columns of two queries are
    // never mixed.
    const bool keep = columns > 0 && !haveRows;
    for (int c = 0; keep && c < columns; ++c) {
      const auto* name = static_cast<const char16_t*>(sqlite3_column_name16(stmt, c));
      result.AddColumn(name ? WideString(name) : WideString());
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      // Rows of a later query are not stored, but it is still stepped to its end so that its
      // effects take place, as with INSERT ... RETURNING.
      if (!keep) continue;
      for (int c = 0; c < columns; ++c) AppendColumnValue(stmt, c, result);
      result.EndRow();
    }
    if (rc != SQLITE_DONE) {
      // Ends the failed statement so that it holds no lock. The reset reports the same error
      // again, so Fail still finds the message.
      sqlite3_reset(stmt);
      Fail(FDb);
    }
    if (columns == 0 && !haveRows)
      result.RowsAffected = std::max<int64_t>(result.RowsAffected, 0) + sqlite3_changes64(FDb);
    // Set even when the query returned no rows: an empty result is still the result.
    haveRows = haveRows || keep;
    sqlite3_reset(stmt);
  }

  sqlite3* FDb;
  WideString FSql;
  std::vector<TDbValue> FValues;
  TStmtPtr FFirst;
  size_t FTailAt = 0;
};

}  // namespace

TSQLiteConnection::TSQLiteConnection(const WideString& path, TOpenMode mode) {
  const std::string file = WideToUtf8(path);
  if (mode == TOpenMode::OpenExisting && !std::filesystem::is_regular_file(file))
    throw EDatabaseError(u"Report bank file not found: " + path);
  // Without SQLITE_OPEN_CREATE the open also fails if the file disappears after the check above.
  const int flags = SQLITE_OPEN_READWRITE | (mode == TOpenMode::Create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(file.c_str(), &FDb, flags, nullptr) != SQLITE_OK) {
    // SQLite usually returns a handle even when opening fails. It holds the message, which is
    // copied before the close; a null handle means there was no memory for it.
    const WideString message = FDb ? Utf8ToWide(sqlite3_errmsg(FDb)) : u"out of memory";
    sqlite3_close(FDb);
    throw EDatabaseError(message);
  }
  sqlite3_busy_timeout(FDb, kBusyTimeoutMs);
  sqlite3_extended_result_codes(FDb, 1);
}

// With the v2 form, a statement that outlives this object keeps the database open until it is
// finalised.
TSQLiteConnection::~TSQLiteConnection() { sqlite3_close_v2(FDb); }

std::unique_ptr<TDbStatement> TSQLiteConnection::Prepare(const WideString& sql) {
  return std::make_unique<TSQLiteStatement>(FDb, sql);
}

void TSQLiteConnection::StartTransaction() { Prepare(u"BEGIN")->Execute(); }
void TSQLiteConnection::Commit() { Prepare(u"COMMIT")->Execute(); }
void TSQLiteConnection::Rollback() {
  // SQLite reports an error for ROLLBACK outside a transaction, and some failures make it roll
  // back by itself.
  if (InTransaction()) Prepare(u"ROLLBACK")->Execute();
}
// Asks SQLite and keeps no flag, so a BEGIN or COMMIT sent as ordinary SQL is seen too.
bool TSQLiteConnection::InTransaction() const { return sqlite3_get_autocommit(FDb) == 0; }

}  // namespace rz
