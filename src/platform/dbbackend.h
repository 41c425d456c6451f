// Choice of the database behind the report bank, from the server and database
// that the host passes:
//   server empty          SQLite; database is the path of an existing bank file
//   server "odbc:REST"    ODBC; REST is a data source name, or a driver
//                         connection string when it holds "="
//   any other server      SQL Server on that host, through the FreeTDS driver
// A user name or a password selects login with them; with neither, the
// driver's integrated authentication is used.
#pragma once

#include <memory>

#include "platform/dbconnection.h"

namespace rz {

struct TDbLogin {
  WideString Server;
  WideString Database;
  WideString UserName;
  WideString Password;
};

inline constexpr std::u16string_view kOdbcServerPrefix = u"odbc:";

// An ODBC attribute value: as it stands when it holds no character that ODBC
// gives a meaning, else in braces with "}" doubled, so that no value can add
// or change attributes.
WideString QuoteOdbcValue(std::u16string_view value);
// The driver connection string for an ODBC or SQL Server login.
WideString OdbcConnectionString(const TDbLogin& login);
// The server text with the values of password attributes replaced by "***",
// for messages.
WideString MaskServerSecrets(std::u16string_view server);

// Raises EDatabaseError; the password never appears in its message.
std::unique_ptr<TDbConnection> OpenDbConnection(const TDbLogin& login);

}  // namespace rz
