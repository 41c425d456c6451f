/*
 * Checks the SQL scanning behind named parameters. ParseSqlParams turns each :name into ? and
 * records which name each marker stands for, SplitSqlScript cuts a script into statements, and
 * CountSqlMarkers counts the ? signs. They have to agree on what is a literal, a quoted identifier
 * or a comment, since a marker seen by one and missed by another would put values in the wrong
 * places. The random test checks that agreement between parsing and counting.
 */
#include "platform/dbparams.h"

#include <gtest/gtest.h>

#include <random>

namespace rz {
namespace {

struct ParamCase {
  const char16_t* in;
  const char16_t* sql;
  std::vector<WideString> names;
  // markers[i] is the index in names for the i-th ?. A repeated name shares one entry regardless
  // of case: :id, :ID, :other, :id gives the names id, other and the markers 0, 0, 1, 0.
  std::vector<size_t> markers;
};

TEST(SqlParams, ParsesNamesInTextOrder) {
  // A colon starts a parameter only when a name follows at once and the colon isn't part of a ::
  // cast, so a : b, := and a lone : stay as they are. Doubled '' and ]] don't close their quotes.
  // An unclosed literal or comment runs to the end of the text and hides whatever looks like a
  // parameter there.
  const ParamCase cases[] = {
      {u"select * from t where a = :a and b = :b", u"select * from t where a = ? and b = ?",
       {u"a", u"b"}, {0, 1}},
      {u"select ':no' , :yes", u"select ':no' , ?", {u"yes"}, {0}},
      {u"select 'it''s :no', :p", u"select 'it''s :no', ?", {u"p"}, {0}},
      {u"select \"col:no\" from t where x = :x", u"select \"col:no\" from t where x = ?", {u"x"}, {0}},
      {u"select [a:b]]:c] from t where x=:x", u"select [a:b]]:c] from t where x=?", {u"x"}, {0}},
      {u"select 1 -- :no\nwhere a=:a", u"select 1 -- :no\nwhere a=?", {u"a"}, {0}},
      {u"select /* :no */ :a", u"select /* :no */ ?", {u"a"}, {0}},
      {u"select x::text, :a::int", u"select x::text, ?::int", {u"a"}, {0}},
      {u"where a=:id or b=:ID or c=:other or d=:id", u"where a=? or b=? or c=? or d=?",
       {u"id", u"other"}, {0, 0, 1, 0}},
      {u"select * into #tmp from t where a=:a; select * from ##g, #tmp",
       u"select * into #tmp from t where a=?; select * from ##g, #tmp", {u"a"}, {0}},
      {u"select @v = :a", u"select @v = ?", {u"a"}, {0}},
      {u"select a : b, :_x1, :\u0434\u0430\u0442\u0430", u"select a : b, ?, ?",
       {u"_x1", u"\u0434\u0430\u0442\u0430"}, {0, 1}},
      {u"select 'open :no", u"select 'open :no", {}, {}},
      {u"select 1 /* open :no", u"select 1 /* open :no", {}, {}},
      {u"select :", u"select :", {}, {}},
      {u"set x := 1", u"set x := 1", {}, {}},
      {u"", u"", {}, {}},
  };
  for (const auto& c : cases) {
    const TSqlParamText parsed = ParseSqlParams(c.in);
    EXPECT_EQ(parsed.Sql, c.sql) << WideToUtf8(c.in);
    EXPECT_EQ(parsed.Names, c.names) << WideToUtf8(c.in);
    EXPECT_EQ(parsed.Markers, c.markers) << WideToUtf8(c.in);
  }
}

TEST(SqlParams, SplitsScriptsOutsideLiteralsAndComments) {
  // A comment stays with the statement after it, the separating ; and outer blanks are dropped,
  // and the blank piece before the last ; yields no statement.
  const auto parts = SplitSqlScript(
      u"create table a (x text); -- one; two\n insert into a values ('x;y');"
      u" /* ; */ insert into a values (\"q;\");\n  ;  ");
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0], u"create table a (x text)");
  EXPECT_EQ(parts[1], u"-- one; two\n insert into a values ('x;y')");
  EXPECT_EQ(parts[2], u"/* ; */ insert into a values (\"q;\")");
}

TEST(SqlParams, CountsMarkersOutsideLiteralsAndComments) {
  // Only the first and the last ? count; the others sit in a literal, a quoted name, brackets or a
  // comment.
  EXPECT_EQ(CountSqlMarkers(u"select ?, '?', \"?\", [?] -- ?\n /* ? */ ?"), 2u);
  // Each use gets its own marker, so two names give three.
  EXPECT_EQ(CountSqlMarkers(ParseSqlParams(u"select :a, :b, :a").Sql), 3u);
  EXPECT_EQ(CountSqlMarkers(u""), 0u);
}

// Random texts from the scanner's own pieces: every parameter found becomes
// exactly one marker that the marker count sees again, and the text between
// them is kept.
TEST(SqlParams, RandomTextsKeepMarkersAndTextInStep) {
  const std::u16string_view pieces[] = {u":a", u":B1", u"::", u"'", u"''", u"\"", u"[", u"]",
                                        u"--", u"\n", u"/*", u"*/", u";", u" ", u"x", u":",
                                        u"\u0434", u"#t"};
  // The fixed seed makes a failing text come up again on the next run.
  std::mt19937 random(12345);
  for (int round = 0; round < 2000; ++round) {
    WideString text;
    const int length = static_cast<int>(random() % 24);
    // Pieces are joined blindly, so quotes and comments open, overlap and stay unclosed in
    // mixtures the table above doesn't list.
    for (int i = 0; i < length; ++i) text += pieces[random() % std::size(pieces)];
    const TSqlParamText parsed = ParseSqlParams(text);
    ASSERT_EQ(CountSqlMarkers(parsed.Sql), parsed.Markers.size()) << WideToUtf8(text);
    for (const size_t index : parsed.Markers) ASSERT_LT(index, parsed.Names.size());
    size_t colons = 0;
    for (const char16_t c : parsed.Sql) colons += c == u':';
    size_t textColons = 0;
    for (const char16_t c : text) textColons += c == u':';
    // A parameter trades exactly one colon for one marker and the rest are kept: :a::int has 3
    // colons, ?::int has 2 and one marker.
    ASSERT_EQ(textColons, colons + parsed.Markers.size()) << WideToUtf8(text);
  }
}

TEST(SqlParams, NamesCompareWithoutLetterCase) {
  EXPECT_TRUE(SameDbName(u"Param_Name", u"pARAM_nAME"));
  // Case folding has to reach beyond ASCII; these Cyrillic words differ only in the case of their
  // first two letters.
  EXPECT_TRUE(SameDbName(u"\u0414\u0430\u0442\u0430", u"\u0434\u0410\u0442\u0430"));
  EXPECT_FALSE(SameDbName(u"name", u"names"));
}

}  // namespace
}  // namespace rz
