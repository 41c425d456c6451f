/*
 * Turns a login into an open connection: an empty server goes straight to SQLite, and anything
 * else becomes one ODBC connection string of key=value attributes. Login values pass through the
 * quoting step on their way into that string, except a driver string given after the prefix, which
 * is taken whole and then extended. Masking works on server text alone and takes no part in
 * connecting.
 */
#include "platform/dbbackend.h"

#include <algorithm>

#include "platform/dbparams.h"
#include "platform/odbcconnection.h"
#include "platform/sqliteconnection.h"

namespace rz {

namespace {

constexpr std::u16string_view kSqlServerDriver = u"FreeTDS";

// Blanks around the key are cut first, so " Pwd " matches; a key of blanks alone is not secret.
bool IsSecretKey(std::u16string_view key) {
  const size_t first = key.find_first_not_of(u' ');
  const size_t last = key.find_last_not_of(u' ');
  if (first == std::u16string_view::npos) return false;
  key = key.substr(first, last - first + 1);
  return SameDbName(key, u"PWD") || SameDbName(key, u"Password");
}

void AddAttribute(WideString& out, std::u16string_view key, std::u16string_view value) {
  // The separator is added only where it is missing, so a host string with or without a final ";"
  // can be extended.
  if (!out.empty() && out.back() != u';') out += u';';
  out.append(key).append(u"=").append(QuoteOdbcValue(value));
}

void AddAuthentication(WideString& out, const TDbLogin& login, bool sqlServer) {
  // Either one being set sends both, so a user without a password yields PWD={}.
  if (!login.UserName.empty() || !login.Password.empty()) {
    AddAttribute(out, u"UID", login.UserName);
    AddAttribute(out, u"PWD", login.Password);
  } else if (sqlServer) {
    AddAttribute(out, u"Trusted_Connection", u"Yes");
  }
}

}  // namespace

// An empty value also gets braces, giving {}. For a}b the loop writes {a}}b}.
WideString QuoteOdbcValue(std::u16string_view value) {
  const bool plain = !value.empty() && value.front() != u' ' && value.back() != u' ' &&
                     value.find_first_of(u"[]{}(),;?*=!@") == std::u16string_view::npos;
  if (plain) return WideString(value);
  WideString out = u"{";
  for (const char16_t c : value) {
    out += c;
    if (c == u'}') out += u'}';
  }
  return out + u"}";
}

WideString OdbcConnectionString(const TDbLogin& login) {
  WideString out;
  const std::u16string_view server = login.Server;
  const bool odbc = server.starts_with(kOdbcServerPrefix);
  if (odbc) {
    const std::u16string_view rest = server.substr(kOdbcServerPrefix.size());
    if (rest.find(u'=') != std::u16string_view::npos)
      out = WideString(rest);  // the host's own driver connection string
    else
      AddAttribute(out, u"DSN", rest);
  } else {
    AddAttribute(out, u"DRIVER", kSqlServerDriver);
    AddAttribute(out, u"SERVER", server);
  }
  if (!login.Database.empty()) AddAttribute(out, u"DATABASE", login.Database);
  AddAuthentication(out, login, !odbc);
  return out;
}

WideString MaskServerSecrets(std::u16string_view server) {
  WideString out;
  size_t i = 0;
  while (i < server.size()) {
    const size_t eq = server.find(u'=', i);
    if (eq == std::u16string_view::npos) break;
    const bool secret = IsSecretKey(server.substr(i, eq - i));
    out.append(server.substr(i, eq + 1 - i));
    size_t end = eq + 1;
    if (end < server.size() && server[end] == u'{') {  // braced value, "}}" inside
      ++end;
      // A doubled brace moves the scan by two and stays inside, so PWD={a}}b};X=1 ends at the
      // brace before ";" and comes out as PWD=***;X=1.
      while (end < server.size() && !(server[end] == u'}' && (end + 1 >= server.size() || server[end + 1] != u'}')))
        end += server[end] == u'}' ? 2 : 1;
      end = std::min(end + 1, server.size());
    } else {
      end = std::min(server.find(u';', end), server.size());
    }
    out.append(secret ? std::u16string_view(u"***") : server.substr(eq + 1, end - eq - 1));
    if (end < server.size()) out += server[end];
    i = end + 1;
  }
  if (i < server.size()) out.append(server.substr(i));
  return out;
}

std::unique_ptr<TDbConnection> OpenDbConnection(const TDbLogin& login) {
  if (login.Server.empty()) return std::make_unique<TSQLiteConnection>(login.Database);
  WideString connectionString = OdbcConnectionString(login);
  // Overwrites the local string, which can hold the password, whether the constructor returns or
  // throws. The capture is by reference, so the buffer itself is cleared.
  auto wipe = [&] { std::fill(connectionString.begin(), connectionString.end(), u'\0'); };
  try {
    auto connection = std::make_unique<TOdbcConnection>(connectionString, login.Password);
    wipe();
    return connection;
  } catch (...) {
    wipe();
    throw;
  }
}

}  // namespace rz
