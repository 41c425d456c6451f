// The database connection and its prepared statements: the thin layer over the
// SQLite and ODBC C APIs that the report engine talks to.
#pragma once

#include <memory>

#include "platform/dbresult.h"
#include "platform/sysutils.h"

namespace rz {

// Any failure of the database or its driver; the message is the driver's.
class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// The kind of database behind a connection, where SQL dialects differ.
enum class TDbBackend { SQLite, PostgreSQL, SQLServer, OtherOdbc };

// A statement with positional "?" markers, prepared on its connection.
class TDbStatement {
 public:
  virtual ~TDbStatement() = default;
  virtual size_t MarkerCount() const = 0;
  // Binds the 0-based marker; a value stays bound until bound again.
  virtual void Bind(size_t marker, const TDbValue& value) = 0;
  // Runs the statement and reads its whole result (no columns for a statement
  // that returns no rows). Raises EDatabaseError.
  virtual TDbResult Execute() = 0;
};

class TDbConnection {
 public:
  virtual ~TDbConnection() = default;
  virtual TDbBackend Backend() const = 0;
  // sql has positional "?" markers (see ParseSqlParams). Raises EDatabaseError.
  virtual std::unique_ptr<TDbStatement> Prepare(const WideString& sql) = 0;
  virtual void StartTransaction() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual bool InTransaction() const = 0;

  // Runs each ";"-separated statement of a script without parameters.
  void ExecuteScript(std::u16string_view script);
};

}  // namespace rz
