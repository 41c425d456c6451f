// Connection to a SQLite database file.
#pragma once

#include <string>

#include "platform/dbconnection.h"

struct sqlite3;

namespace rz {

class TSQLiteConnection : public TDbConnection {
 public:
  enum class TOpenMode { OpenExisting, Create };
  // OpenExisting fails on a missing file (it never makes a new, empty database).
  // Raises EDatabaseError.
  explicit TSQLiteConnection(const WideString& path, TOpenMode mode = TOpenMode::OpenExisting);
  ~TSQLiteConnection() override;
  TSQLiteConnection(const TSQLiteConnection&) = delete;
  TSQLiteConnection& operator=(const TSQLiteConnection&) = delete;

  TDbBackend Backend() const override { return TDbBackend::SQLite; }
  std::unique_ptr<TDbStatement> Prepare(const WideString& sql) override;
  void StartTransaction() override;
  void Commit() override;
  void Rollback() override;
  bool InTransaction() const override;

 private:
  sqlite3* FDb = nullptr;
};

}  // namespace rz
