// Real databases for the tests: a fresh SQLite file, and a fresh database on
// the PostgreSQL server that scripts/pg-test-server.sh starts (reached through
// psqlODBC; tests skip when RZ_PG_SOCKET_DIR is not set).
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/dbbackend.h"

namespace rz::test {

inline std::string UniqueSuffix() {
  static std::atomic<int> counter{0};
  return std::to_string(getpid()) + "_" + std::to_string(counter++);
}

// A SQLite file in the temporary folder, removed with the object.
class TTempSQLiteFile {
 public:
  TTempSQLiteFile()
      : FPath(std::filesystem::temp_directory_path() / ("rz_bank_" + UniqueSuffix() + ".sqlite")) {}
  ~TTempSQLiteFile() { std::filesystem::remove(FPath); }
  TTempSQLiteFile(const TTempSQLiteFile&) = delete;
  TTempSQLiteFile& operator=(const TTempSQLiteFile&) = delete;
  WideString Path() const { return Utf8ToWide(FPath.string()); }

 private:
  std::filesystem::path FPath;
};

inline WideString PostgresServer() {
  const char* dir = std::getenv("RZ_PG_SOCKET_DIR");
  const char* port = std::getenv("RZ_PG_PORT");
  if (!dir || !*dir) return {};
  return Utf8ToWide(std::string("odbc:Driver={PostgreSQL Unicode};Servername=") + dir +
                    ";Port=" + (port && *port ? port : "5432"));
}

// A new database on the test server, dropped with the object.
class TTempPostgresDatabase {
 public:
  TTempPostgresDatabase() : FName(Utf8ToWide("rz_" + UniqueSuffix())) {
    Admin()->Prepare(u"CREATE DATABASE " + FName)->Execute();
  }
  ~TTempPostgresDatabase() {
    try {
      Admin()->Prepare(u"DROP DATABASE IF EXISTS " + FName + u" WITH (FORCE)")->Execute();
    } catch (...) {
    }
  }
  TTempPostgresDatabase(const TTempPostgresDatabase&) = delete;
  TTempPostgresDatabase& operator=(const TTempPostgresDatabase&) = delete;

  TDbLogin Login() const { return {PostgresServer(), FName, u"rztest", u""}; }
  const WideString& Name() const { return FName; }

 private:
  static std::unique_ptr<TDbConnection> Admin() {
    return OpenDbConnection({PostgresServer(), u"postgres", u"rztest", u""});
  }
  WideString FName;
};

#define RZ_REQUIRE_POSTGRES()                                                        \
  do {                                                                               \
    if (::rz::test::PostgresServer().empty())                                        \
      GTEST_SKIP() << "no test PostgreSQL server (scripts/pg-test-server.sh)";       \
  } while (0)

inline std::string ReadTextFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A file of the repository, relative to its root.
inline std::filesystem::path RepositoryFile(const std::string& relative) {
  return std::filesystem::path(RZ_TEST_DATA).parent_path().parent_path() / relative;
}

}  // namespace rz::test
