/*
 * Checks how a login becomes an ODBC connection string, how passwords are masked in server texts,
 * and that an empty server name selects a SQLite file that must already exist. The first two tests
 * compare plain string results from a table; the last one calls OpenDbConnection and then looks at
 * the disk.
 */
#include "platform/dbbackend.h"

#include <gtest/gtest.h>

#include "../dbtest_support.h"

namespace rz {
namespace {

TEST(DbBackend, BuildsQuotedConnectionStrings) {
  struct Case {
    TDbLogin login;
    const char16_t* expected;
  };
  // A value with a special character, outer blanks or nothing in it is put in braces, and a }
  // inside is doubled: Bank{1} becomes {Bank{1}}}. With user and password both empty, a plain
  // server gets Trusted_Connection=Yes, while an odbc: server gets no login part.
  const Case cases[] = {
      {{u"sqlhost", u"bank", u"", u""},
       u"DRIVER=FreeTDS;SERVER=sqlhost;DATABASE=bank;Trusted_Connection=Yes"},
      {{u"sqlhost\\inst", u"bank", u"ivan", u"p;w}d"},
       u"DRIVER=FreeTDS;SERVER=sqlhost\\inst;DATABASE=bank;UID=ivan;PWD={p;w}}d}"},
      {{u"sqlhost", u"", u"", u"secret"}, u"DRIVER=FreeTDS;SERVER=sqlhost;UID={};PWD=secret"},
      {{u"sqlhost", u"x;UID=sa", u"u", u" pad "},
       u"DRIVER=FreeTDS;SERVER=sqlhost;DATABASE={x;UID=sa};UID=u;PWD={ pad }"},
      {{u"odbc:ReportBank", u"bank", u"", u""}, u"DSN=ReportBank;DATABASE=bank"},
      {{u"odbc:Bank{1}", u"", u"", u""}, u"DSN={Bank{1}}}"},
      {{u"odbc:Driver={PostgreSQL Unicode};Servername=/run/pg", u"bank", u"u", u""},
       u"Driver={PostgreSQL Unicode};Servername=/run/pg;DATABASE=bank;UID=u;PWD={}"},
      {{u"odbc:Driver=X;", u"", u"", u""}, u"Driver=X;"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OdbcConnectionString(c.login), c.expected) << WideToUtf8(c.login.Server);
}

TEST(DbBackend, MasksPasswordsInServerTexts) {
  // The braced password is masked as one value: neither the ; nor the doubled } inside ends it, so
  // Port=1 after it survives.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"sqlhost", u"sqlhost"},
      {u"odbc:DSN=x;PWD=secret;UID=u", u"odbc:DSN=x;PWD=***;UID=u"},
      {u"odbc:Driver=y; password ={se;}}cret};Port=1", u"odbc:Driver=y; password =***;Port=1"},
      {u"odbc:Driver=y;Pwd=last", u"odbc:Driver=y;Pwd=***"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(MaskServerSecrets(in), out) << WideToUtf8(in);
}

TEST(DbBackend, EmptyServerOpensAnExistingSQLiteFileOnly) {
  test::TTempSQLiteFile file;
  EXPECT_THROW(OpenDbConnection({u"", file.Path(), u"", u""}), EDatabaseError);
  EXPECT_FALSE(std::filesystem::exists(WideToUtf8(file.Path())));
}

}  // namespace
}  // namespace rz
