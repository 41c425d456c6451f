/*
 * Runs SQL through the ODBC driver manager and turns the answers into TDbResult rows. The
 * connection prepares a TOdbcStatement on its own handle; Bind only stores values, and Execute
 * hands them to the driver, runs the statement and reads the first result that has columns. The
 * kind of each column is fixed before the first fetch and decides which read call its cells use.
 * Check turns a failed call into an EDatabaseError built from the handle's diagnostic records. A
 * statement works on the connection's handle, so it must be destroyed before the connection.
 */
#include "platform/odbcconnection.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstring>
#include <vector>

#include "platform/dbdatetime.h"
#include "platform/floattext.h"

namespace rz {

namespace {

// Wide and the name and text buffers below are reinterpreted between the two character types,
// which only works while both are 16 bits wide.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the wide ODBC API must use UTF-16");

// The ODBC calls take input texts through non-const pointers, hence the const_cast. The pointer is
// good only as long as s lives and is unchanged.
SQLWCHAR* Wide(const WideString& s) {
  return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(s.c_str()));
}

// SQL_NO_DATA does not count as success, so callers that expect it must test for it before they
// call Check.
bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// The driver's diagnostic records of a handle, joined by line feeds; the
// secret is blanked out wherever a driver might echo it.
WideString Diagnostics(SQLSMALLINT type, SQLHANDLE handle, const WideString& secret) {
  WideString out;
  // Records are numbered from 1, and the call stops succeeding after the last one. A message
  // longer than the buffer comes back cut with SQL_SUCCESS_WITH_INFO and is still kept.
  for (SQLSMALLINT rec = 1;; ++rec) {
    SQLWCHAR state[6] = {};
    SQLWCHAR text[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!Succeeded(SQLGetDiagRecW(type, handle, rec, state, &native, text, 1024, &length)))
      break;
    if (!out.empty()) out += u'\n';
    out += reinterpret_cast<const char16_t*>(text);
  }
  if (out.empty()) out = u"ODBC call failed";
  if (!secret.empty())
    for (size_t at; (at = out.find(secret)) != WideString::npos;) out.replace(at, secret.size(), u"***");
  return out;
}

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const WideString& secret = {}) {
  if (!Succeeded(rc)) throw EDatabaseError(Diagnostics(type, handle, secret));
}

// Looks for the name anywhere in the text, so "Microsoft SQL Server" matches too. The search is
// case-sensitive, and an unknown name gives OtherOdbc.
TDbBackend BackendFromDbmsName(const WideString& name) {
  if (name.find(u"PostgreSQL") != WideString::npos) return TDbBackend::PostgreSQL;
  if (name.find(u"SQL Server") != WideString::npos) return TDbBackend::SQLServer;
  return TDbBackend::OtherOdbc;
}

// A bound parameter's value must live until the statement runs.
struct TBoundParam {
  TDbValue Value;
  // Holds a DateTime value split into the fields the driver reads; used for that kind only.
  SQL_TIMESTAMP_STRUCT Stamp{};
  // Holds the characters of a Text or Currency value, because the driver is given a pointer into
  // it.
  WideString Text;
  // Length of Text in bytes, SQL_NULL_DATA for a null, or 0 for the fixed-size kinds. The driver
  // reads it through its address when the statement runs.
  SQLLEN Indicator = 0;
};

// Kind of the value read from a column of this SQL type.
TDbType ColumnKind(SQLSMALLINT type, SQLULEN size, SQLSMALLINT scale) {
  switch (type) {
    case SQL_BIT: return TDbType::Boolean;
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER: return TDbType::Int32;
    case SQL_BIGINT: return TDbType::Int64;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return TDbType::Double;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      // Currency keeps four decimals, so DECIMAL(10,2) becomes Currency but DECIMAL(10,6) becomes
      // Double.
      if (size > 19 || scale > 4) return TDbType::Double;
      if (scale > 0) return TDbType::Currency;
      // Nine digits reach at most 999999999, which fits 32 bits; ten digits may not. So
      // NUMERIC(9,0) is Int32 and NUMERIC(10,0) is Int64.
      return size <= 9 ? TDbType::Int32 : TDbType::Int64;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATETIME: return TDbType::DateTime;
    default: return TDbType::Text;
  }
}

// A prepared statement that can run repeatedly. It owns its statement handle and one TBoundParam
// per marker. FParams gets its size in the constructor and is not resized later, so the addresses
// given to the driver stay valid.
class TOdbcStatement : public TDbStatement {
 public:
  TOdbcStatement(SQLHDBC dbc, const WideString& sql) {
    Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &FStmt), SQL_HANDLE_DBC, dbc);
    const SQLRETURN rc = SQLPrepareW(FStmt, Wide(sql), static_cast<SQLINTEGER>(sql.size()));
    if (!Succeeded(rc)) {
      // The records belong to the handle, so they are read before it is freed. It is freed here
      // because the destructor does not run when a constructor throws.
      const WideString message = Diagnostics(SQL_HANDLE_STMT, FStmt, {});
      SQLFreeHandle(SQL_HANDLE_STMT, FStmt);
      throw EDatabaseError(message);
    }
    SQLSMALLINT count = 0;
    Check(SQLNumParams(FStmt, &count), SQL_HANDLE_STMT, FStmt);
    FParams.resize(static_cast<size_t>(count));
  }
  ~TOdbcStatement() override { SQLFreeHandle(SQL_HANDLE_STMT, FStmt); }
  TOdbcStatement(const TOdbcStatement&) = delete;
  TOdbcStatement& operator=(const TOdbcStatement&) = delete;

  size_t MarkerCount() const override { return FParams.size(); }

  // Markers count from 0 here. The value is copied and nothing reaches the driver until Execute;
  // it stays for later runs until it is bound again.
  void Bind(size_t marker, const TDbValue& value) override {
    if (marker >= FParams.size()) throw EDatabaseError("parameter marker out of range");
    FParams[marker].Value = value;
  }

  TDbResult Execute() override {
    // Closes a cursor left from an earlier run, without which the driver would refuse to execute
    // again. Nothing happens if none is open.
    SQLFreeStmt(FStmt, SQL_CLOSE);
    for (size_t i = 0; i < FParams.size(); ++i) BindParameter(i);
    const SQLRETURN rc = SQLExecute(FStmt);
    TDbResult result;
    // ODBC 3 reports an UPDATE or DELETE that matched no row this way. It is not an error, so it
    // must be handled before Check sees it.
    if (rc == SQL_NO_DATA) {
      result.RowsAffected = 0;
      return result;
    }
    try {
      Check(rc, SQL_HANDLE_STMT, FStmt);
      ReadResult(result);
    } catch (...) {
      SQLFreeStmt(FStmt, SQL_CLOSE);  // a failed statement is closed too, or the driver leaks
      throw;
    }
    SQLFreeStmt(FStmt, SQL_CLOSE);
    return result;
  }

 private:
  // Describes one stored value to the driver: its C type, its SQL type and where it lies. The
  // driver keeps the addresses and reads them in SQLExecute, so data must point into p and not at
  // a local variable.
  void BindParameter(size_t i) {
    TBoundParam& p = FParams[i];
    const TDbValue& v = p.Value;
    // ODBC numbers parameters from 1.
    const auto number = static_cast<SQLUSMALLINT>(i + 1);
    SQLSMALLINT cType = SQL_C_WCHAR, sqlType = SQL_WVARCHAR, digits = 0;
    SQLULEN size = 1;
    void* data = nullptr;
    SQLLEN bufferLength = 0;
    p.Indicator = 0;
    switch (v.Type) {
      case TDbType::Null: p.Indicator = SQL_NULL_DATA; break;
      case TDbType::Text:
      case TDbType::Currency:
        // Currency travels as decimal text declared DECIMAL(19,4), which avoids the rounding of a
        // double: a stored 12345 is sent as 1.2345.
        p.Text = v.Type == TDbType::Text ? v.Text : CurrencyText(v.Int);
        if (v.Type == TDbType::Currency) sqlType = SQL_DECIMAL, size = 19, digits = 4;
        else size = p.Text.empty() ? 1 : p.Text.size();
        if (v.Type == TDbType::Text && size > 4000) sqlType = SQL_WLONGVARCHAR;
        data = p.Text.data();
        // The buffer length and the indicator are in bytes, while size is in characters. For "abc"
        // these are 6, 6 and 3. An empty text is declared with size 1, since drivers may reject a
        // size of 0, but its indicator stays 0.
        bufferLength = static_cast<SQLLEN>(p.Text.size() * sizeof(char16_t));
        p.Indicator = bufferLength;
        break;
      case TDbType::Int32:
        // The C type describes the memory at Value.Int, a 64-bit integer for all three integer
        // kinds; only the SQL type differs between them.
        cType = SQL_C_SBIGINT, sqlType = SQL_INTEGER, size = 10, data = &p.Value.Int;
        break;
      case TDbType::Int64:
        cType = SQL_C_SBIGINT, sqlType = SQL_BIGINT, size = 19, data = &p.Value.Int;
        break;
      case TDbType::Boolean:
        cType = SQL_C_SBIGINT, sqlType = SQL_BIT, data = &p.Value.Int;
        break;
      case TDbType::Double:
        cType = SQL_C_DOUBLE, sqlType = SQL_DOUBLE, size = 15, data = &p.Value.Real;
        break;
      case TDbType::DateTime: {
        const TDateTimeParts t = DecodeDateTime(v.Real);
        // The fraction field counts nanoseconds, so 250 ms becomes 250000000.
        p.Stamp = {static_cast<SQLSMALLINT>(t.Year), static_cast<SQLUSMALLINT>(t.Month),
                   static_cast<SQLUSMALLINT>(t.Day),  static_cast<SQLUSMALLINT>(t.Hour),
                   static_cast<SQLUSMALLINT>(t.Min),  static_cast<SQLUSMALLINT>(t.Sec),
                   static_cast<SQLUINTEGER>(t.MSec) * 1000000u};
        // The size is the length of yyyy-mm-dd hh:mm:ss.fff, 23 characters, of which three digits
        // are the fraction.
        cType = SQL_C_TYPE_TIMESTAMP, sqlType = SQL_TYPE_TIMESTAMP, size = 23, digits = 3;
        data = &p.Stamp;
        break;
      }
    }
    Check(SQLBindParameter(FStmt, number, SQL_PARAM_INPUT, cType, sqlType, size, digits, data,
                           bufferLength, &p.Indicator),
          SQL_HANDLE_STMT, FStmt);
  }

  // Writes an amount scaled by 10000 as text with four decimals and a point, whatever the locale.
  static WideString CurrencyText(int64_t scaled) {
    const bool negative = scaled < 0;
    // Negating in unsigned arithmetic also works for the lowest int64, whose positive value does
    // not fit an int64.
    const auto magnitude = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
    // Adding 10000 and dropping the leading 1 keeps the zeros of the fraction: for -5 the
    // remainder 5 gives 10005, then 0005, and the text is -0.0005.
    std::string digits = std::to_string(magnitude / 10000) + "." +
                         std::to_string(10000 + magnitude % 10000).substr(1);
    return Utf8ToWide((negative ? "-" : "") + digits);
  }

  // Reads the first result that has rows; a batch's results before it (row
  // counts of its other statements) are passed over and their counts summed.
  void ReadResult(TDbResult& result) {
    SQLSMALLINT columns = 0;
    Check(SQLNumResultCols(FStmt, &columns), SQL_HANDLE_STMT, FStmt);
    while (columns == 0) {
      SQLLEN rows = -1;
      SQLRowCount(FStmt, &rows);
      // A negative count means the driver does not know it, and RowsAffected is left as it is.
      // Otherwise a negative start value is raised to 0 before adding, so counts of 3 and 2 give
      // 5.
      if (rows >= 0) result.RowsAffected = std::max<int64_t>(result.RowsAffected, 0) + rows;
      const SQLRETURN rc = SQLMoreResults(FStmt);
      // The batch ended without any result that has columns; only the count is returned.
      if (rc == SQL_NO_DATA) return;
      Check(rc, SQL_HANDLE_STMT, FStmt);
      Check(SQLNumResultCols(FStmt, &columns), SQL_HANDLE_STMT, FStmt);
    }
    std::vector<TDbType> kinds;
    // Columns are described before the first fetch, so a result without rows still has its column
    // names.
    for (SQLUSMALLINT c = 1; c <= columns; ++c) {
      SQLWCHAR name[256] = {};
      SQLSMALLINT nameLength = 0, type = 0, scale = 0, nullable = 0;
      SQLULEN size = 0;
      Check(SQLDescribeColW(FStmt, c, name, 256, &nameLength, &type, &size, &scale, &nullable),
            SQL_HANDLE_STMT, FStmt);
      result.AddColumn(reinterpret_cast<const char16_t*>(name));
      kinds.push_back(ColumnKind(type, size, scale));
    }
    SQLRETURN rc;
    while ((rc = SQLFetch(FStmt)) != SQL_NO_DATA) {
      Check(rc, SQL_HANDLE_STMT, FStmt);
      // Cells are read from left to right, since many drivers let SQLGetData move only forward
      // through a row.
      for (size_t c = 0; c < kinds.size(); ++c) ReadCell(c, kinds[c], result);
      result.EndRow();
    }
  }

  // Reads one cell of the fetched row in the C type that suits its kind. The indicator tells a
  // null apart from a zero, so it is tested before the value is used. Text and Currency leave the
  // switch and are read as characters.
  void ReadCell(size_t c, TDbType kind, TDbResult& result) {
    const auto column = static_cast<SQLUSMALLINT>(c + 1);
    SQLLEN indicator = 0;
    switch (kind) {
      case TDbType::Boolean:
      case TDbType::Int32:
      case TDbType::Int64: {
        SQLBIGINT value = 0;
        Check(SQLGetData(FStmt, column, SQL_C_SBIGINT, &value, 0, &indicator), SQL_HANDLE_STMT, FStmt);
        if (indicator == SQL_NULL_DATA) return result.AppendNull(c);
        // A Boolean is stored as 0 or 1, whatever nonzero number the driver returns.
        return result.AppendInt(c, kind, kind == TDbType::Boolean ? value != 0 : value);
      }
      case TDbType::Double: {
        double value = 0;
        Check(SQLGetData(FStmt, column, SQL_C_DOUBLE, &value, 0, &indicator), SQL_HANDLE_STMT, FStmt);
        if (indicator == SQL_NULL_DATA) return result.AppendNull(c);
        return result.AppendReal(c, kind, value);
      }
      case TDbType::DateTime: {
        SQL_TIMESTAMP_STRUCT t{};
        Check(SQLGetData(FStmt, column, SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &indicator),
              SQL_HANDLE_STMT, FStmt);
        if (indicator == SQL_NULL_DATA) return result.AppendNull(c);
        const bool timeOnly = t.year == 0;  // a time of day: on 1899-12-30
        TDateTime value = 0;
        if (!TryEncodeDateTime(timeOnly ? 1899 : t.year, timeOnly ? 12 : t.month,
                               timeOnly ? 30 : t.day, t.hour, t.minute, t.second,
                               static_cast<int>(t.fraction / 1000000u), value))
          throw EDatabaseError("the driver returned an invalid date or time");
        return result.AppendReal(c, kind, value);
      }
      default: break;
    }
    std::optional<WideString> text = ReadText(column);
    if (!text) return result.AppendNull(c);
    if (kind != TDbType::Currency) return result.AppendText(c, std::move(*text));
    // A DECIMAL(19,4) can hold 999999999999999.9999, which scaled by 10000 is more than an int64
    // can take. Such a cell is appended as Double although its column is of kind Currency.
    int64_t scaled = 0;
    if (TryStrToCurrency(*text, u'.', scaled)) return result.AppendInt(c, kind, scaled);
    // Beyond the currency range: the nearest double.
    double value = 0;
    TryStrToFloatWithSep(*text, value, u'.');
    result.AppendReal(c, TDbType::Double, value);
  }

  // Long texts arrive in pieces; each call returns the next one.
  std::optional<WideString> ReadText(SQLUSMALLINT column) {
    WideString text;
    char16_t chunk[2048];
    for (;;) {
      SQLLEN indicator = 0;
      const SQLRETURN rc = SQLGetData(FStmt, column, SQL_C_WCHAR, chunk, sizeof chunk, &indicator);
      if (rc == SQL_NO_DATA) break;
      Check(rc, SQL_HANDLE_STMT, FStmt);
      if (indicator == SQL_NULL_DATA) return std::nullopt;
      // The driver ends each piece with a null character, so a chunk of 2048 holds 2047 characters
      // of text.
      const size_t capacity = sizeof chunk / sizeof(char16_t) - 1;
      // The indicator gives the bytes that were left before this call, not those delivered, so it
      // is cut to the capacity. A text of 5000 characters arrives as 2047, 2047 and 906. With
      // SQL_NO_TOTAL the length is unknown and the chunk is taken as full.
      size_t got = indicator == SQL_NO_TOTAL || indicator < 0
                       ? capacity
                       : static_cast<size_t>(indicator) / sizeof(char16_t);
      if (got > capacity) got = capacity;
      text.append(chunk, got);
      // SQL_SUCCESS means the rest of the text fitted; SQL_SUCCESS_WITH_INFO means it was cut and
      // the loop asks for more.
      if (rc == SQL_SUCCESS) break;
    }
    return text;
  }

  SQLHSTMT FStmt = SQL_NULL_HSTMT;
  std::vector<TBoundParam> FParams;
};

}  // namespace

// The destructor does not run if this throws, so the catch block frees the handles made so far.
// FDbc and FEnv are set along the way but matter only once construction succeeds.
TOdbcConnection::TOdbcConnection(const WideString& connectionString, const WideString& secret) {
  SQLHENV env = SQL_NULL_HENV;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
    throw EDatabaseError("cannot start the ODBC driver manager");
  FEnv = env;
  SQLHDBC dbc = SQL_NULL_HDBC;
  try {
    // The driver manager requires the version to be set before a connection handle can be
    // allocated from the environment.
    Check(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
          SQL_HANDLE_ENV, env);
    Check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env);
    FDbc = dbc;
    SQLWCHAR out[1024];
    SQLSMALLINT outLength = 0;
    Check(SQLDriverConnectW(dbc, nullptr, Wide(connectionString),
                            static_cast<SQLSMALLINT>(connectionString.size()), out, 1024,
                            &outLength, SQL_DRIVER_NOPROMPT),
          SQL_HANDLE_DBC, dbc, secret);
    std::memset(out, 0, sizeof out);  // the completed string holds the password
    SQLWCHAR dbms[256] = {};
    SQLSMALLINT dbmsLength = 0;
    // SQLGetInfoW takes the buffer size in bytes, unlike SQLDriverConnectW above, which takes
    // characters. If the call fails, the connection stays usable with backend OtherOdbc.
    if (Succeeded(SQLGetInfoW(dbc, SQL_DBMS_NAME, dbms, sizeof dbms, &dbmsLength)))
      FBackend = BackendFromDbmsName(reinterpret_cast<const char16_t*>(dbms));
  } catch (...) {
    if (dbc) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    throw;
  }
}

// The order matters: SQLDisconnect refuses while a transaction is open, a connection must be
// disconnected before its handle is freed, and the environment goes last.
TOdbcConnection::~TOdbcConnection() {
  if (FInTransaction) EndTransaction(SQL_ROLLBACK);
  SQLDisconnect(FDbc);
  SQLFreeHandle(SQL_HANDLE_DBC, FDbc);
  SQLFreeHandle(SQL_HANDLE_ENV, FEnv);
}

std::unique_ptr<TDbStatement> TOdbcConnection::Prepare(const WideString& sql) {
  return std::make_unique<TOdbcStatement>(FDbc, sql);
}

// ODBC has no call to begin a transaction. With autocommit off, the next statement starts one,
// which lasts until SQLEndTran. Transactions do not nest.
void TOdbcConnection::StartTransaction() {
  if (FInTransaction) throw EDatabaseError("a transaction is already open");
  Check(SQLSetConnectAttrW(FDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
        SQL_HANDLE_DBC, FDbc);
  FInTransaction = true;
}

// Shared end of Commit and Rollback. The flag is cleared and autocommit turned back on whatever
// the outcome; only then is a failure raised.
void TOdbcConnection::EndTransaction(short completion) {
  const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, FDbc, completion);
  FInTransaction = false;
  SQLSetConnectAttrW(FDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  Check(rc, SQL_HANDLE_DBC, FDbc);
}

void TOdbcConnection::Commit() { EndTransaction(SQL_COMMIT); }

// Does nothing without an open transaction, so error handlers may call it at any time.
void TOdbcConnection::Rollback() {
  if (FInTransaction) EndTransaction(SQL_ROLLBACK);
}

}  // namespace rz
