// Connection through the ODBC driver manager (unixODBC, wide API).
#pragma once

#include "platform/dbconnection.h"

namespace rz {

class TOdbcConnection : public TDbConnection {
 public:
  // Connects with a driver connection string, without prompting. Secret is a
  // text (the password) that never appears in an error message, whatever the
  // driver reports. Raises EDatabaseError.
  TOdbcConnection(const WideString& connectionString, const WideString& secret);
  ~TOdbcConnection() override;
  TOdbcConnection(const TOdbcConnection&) = delete;
  TOdbcConnection& operator=(const TOdbcConnection&) = delete;

  // From the driver's DBMS name.
  TDbBackend Backend() const override { return FBackend; }
  std::unique_ptr<TDbStatement> Prepare(const WideString& sql) override;
  void StartTransaction() override;
  void Commit() override;
  void Rollback() override;
  bool InTransaction() const override { return FInTransaction; }

 private:
  void EndTransaction(short completion);

  void* FEnv = nullptr;
  void* FDbc = nullptr;
  TDbBackend FBackend = TDbBackend::OtherOdbc;
  bool FInTransaction = false;
};

}  // namespace rz
