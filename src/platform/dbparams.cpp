/*
 * Scans SQL text from left to right and tests at each position whether a literal, quoted
 * identifier or comment starts there. Such a stretch is passed over whole, so the searches for
 * parameters, markers and ";" agree on what counts as code. Parameter names are matched by case
 * folding, so occurrences of one name share an index.
 */
#include "platform/dbparams.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace rz {

namespace {

bool IsNameChar(char16_t c) { return c == u'_' || u_isalnum(c); }

// Length of the literal, quoted identifier or comment that starts at sql[i],
// or 0 when none starts there. An unterminated one runs to the end.
size_t SkippedLength(std::u16string_view sql, size_t i) {
  const char16_t c = sql[i];
  const char16_t next = i + 1 < sql.size() ? sql[i + 1] : u'\0';
  auto runTo = [&](size_t from, std::u16string_view end) {
    const size_t at = sql.find(end, from);
    return (at == std::u16string_view::npos ? sql.size() : at + end.size()) - i;
  };
  // For 'it''s' the doubled quote moves j by two and the result is 7, both outer quotes included.
  auto quoted = [&](char16_t close) {  // a doubled closing character stays inside
    size_t j = i + 1;
    while (j < sql.size()) {
      if (sql[j] == close) {
        if (j + 1 < sql.size() && sql[j + 1] == close) {
          j += 2;
          continue;
        }
        return j + 1 - i;
      }
      ++j;
    }
    return sql.size() - i;
  };
  if (c == u'\'') return quoted(u'\'');
  if (c == u'"') return quoted(u'"');
  if (c == u'[') return quoted(u']');
  if (c == u'-' && next == u'-') return runTo(i + 2, u"\n");
  if (c == u'/' && next == u'*') return runTo(i + 2, u"*/");
  return 0;
}

}  // namespace

// A comparison that fails in ICU counts as different names.
bool SameDbName(std::u16string_view a, std::u16string_view b) {
  UErrorCode status = U_ZERO_ERROR;
  const int32_t order =
      u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                       static_cast<int32_t>(b.size()), U_FOLD_CASE_DEFAULT, &status);
  return U_SUCCESS(status) && order == 0;
}

TSqlParamText ParseSqlParams(std::u16string_view sql) {
  TSqlParamText out;
  out.Sql.reserve(sql.size());
  size_t i = 0;
  while (i < sql.size()) {
    if (const size_t skip = SkippedLength(sql, i)) {
      out.Sql.append(sql.substr(i, skip));
      i += skip;
      continue;
    }
    // Both colons are copied together; otherwise the second one in x::int would start a parameter
    // named int.
    if (sql[i] == u':' && i + 1 < sql.size() && sql[i + 1] == u':') {
      out.Sql.append(u"::");
      i += 2;
      continue;
    }
    if (sql[i] == u':' && i + 1 < sql.size() && IsNameChar(sql[i + 1])) {
      size_t end = i + 1;
      while (end < sql.size() && IsNameChar(sql[end])) ++end;
      const std::u16string_view name = sql.substr(i + 1, end - i - 1);
      // ":a + :B + :A" gives "? + ? + ?", Names a and B, and Markers 0, 1, 0; the first spelling
      // is the one kept.
      size_t index = 0;
      while (index < out.Names.size() && !SameDbName(out.Names[index], name)) ++index;
      if (index == out.Names.size()) out.Names.emplace_back(name);
      out.Markers.push_back(index);
      out.Sql += u'?';
      i = end;
      continue;
    }
    out.Sql += sql[i++];
  }
  return out;
}

size_t CountSqlMarkers(std::u16string_view sql) {
  size_t count = 0;
  for (size_t i = 0; i < sql.size();) {
    if (const size_t skip = SkippedLength(sql, i)) {
      i += skip;
    } else {
      count += sql[i++] == u'?';
    }
  }
  return count;
}

std::vector<WideString> SplitSqlScript(std::u16string_view script) {
  std::vector<WideString> statements;
  auto flush = [&](size_t from, size_t to) {
    const std::u16string_view text = script.substr(from, to - from);
    const size_t first = text.find_first_not_of(u" \t\r\n");
    if (first == std::u16string_view::npos) return;
    const size_t last = text.find_last_not_of(u" \t\r\n");
    statements.emplace_back(text.substr(first, last - first + 1));
  };
  size_t start = 0;
  size_t i = 0;
  while (i < script.size()) {
    if (const size_t skip = SkippedLength(script, i)) {
      i += skip;
    } else if (script[i] == u';') {
      flush(start, i);
      start = ++i;
    } else {
      ++i;
    }
  }
  // The last statement needs no ";" after it; flush drops a blank rest.
  flush(start, script.size());
  return statements;
}

}  // namespace rz
