// A report bank for the tests that run on both backends: the repository's
// schema on a fresh SQLite file or on a fresh database of the test
// PostgreSQL server, removed with the object.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../dbtest_support.h"
#include "platform/sqliteconnection.h"

namespace rz::test {

enum class TBankBackend { SQLite, Postgres };

inline std::string BankBackendName(const ::testing::TestParamInfo<TBankBackend>& info) {
  return info.param == TBankBackend::SQLite ? "SQLite" : "PostgresInterop";
}

// Callers skip the PostgreSQL backend first when there is no test server
// (RZ_REQUIRE_POSTGRES). On SQLite the bank is reached as SQLiteUser; on
// PostgreSQL as the server's test role.
class TTestBank {
 public:
  TTestBank(TBankBackend Backend, const WideString& SQLiteUser) {
    if (Backend == TBankBackend::Postgres) {
      FPostgres = std::make_unique<TTempPostgresDatabase>();
      FLogin = FPostgres->Login();
    } else {
      FSQLite = std::make_unique<TTempSQLiteFile>();
      { TSQLiteConnection create(FSQLite->Path(), TSQLiteConnection::TOpenMode::Create); }
      FLogin = {u"", FSQLite->Path(), SQLiteUser, u""};
    }
    const char* schema =
        Backend == TBankBackend::Postgres ? "sql/reportbank_postgresql.sql" : "sql/reportbank_sqlite.sql";
    Exec(Utf8ToWide(ReadTextFile(RepositoryFile(schema))));
  }

  const TDbLogin& Login() const { return FLogin; }

  // Runs a script of statements in one transaction.
  void Exec(const WideString& Script) const {
    auto db = OpenDbConnection(FLogin);
    db->StartTransaction();
    db->ExecuteScript(Script);
    db->Commit();
  }

 private:
  std::unique_ptr<TTempSQLiteFile> FSQLite;
  std::unique_ptr<TTempPostgresDatabase> FPostgres;
  TDbLogin FLogin;
};

}  // namespace rz::test
