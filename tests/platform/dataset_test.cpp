/*
 * Runs queries against a temporary SQLite database that is created and filled anew for each
 * fixture test, and checks parameters, cursor movement and master-detail links. A detail query
 * shows only rows whose key fields equal those of its master's current record, so moving or
 * closing the master changes the detail without a call on the detail itself. The expected values
 * come from the few rows inserted by the fixture.
 */
#include "platform/dataset.h"

#include <gtest/gtest.h>

#include "../dbtest_support.h"
#include "platform/sqliteconnection.h"

namespace rz {
namespace {

class DatasetTest : public ::testing::Test {
 protected:
  DatasetTest() : db(file.Path(), TSQLiteConnection::TOpenMode::Create) {
    // The last two rows of d are there to be left out: one has a NULL key, the other an 'X' that
    // differs from 'x' only in case.
    db.ExecuteScript(
        u"CREATE TABLE m (a INTEGER, b TEXT, title TEXT);"
        u"INSERT INTO m VALUES (1, 'x', 'm1'), (1, 'y', 'm2'), (2, 'x', 'm3'), (NULL, 'x', 'm4');"
        u"CREATE TABLE d (ka REAL, kb TEXT, n INTEGER);"
        u"INSERT INTO d VALUES (1, 'x', 10), (2, 'x', 30), (1, 'y', 20), (1, 'x', 11),"
        u" (NULL, 'x', 99), (1, 'X', 98);");
  }

  // Starts again from the first record and leaves the query at Eof. It reads Int, so field has to
  // be an integer column.
  static std::vector<int64_t> Walk(TDbQuery& q, std::u16string_view field) {
    std::vector<int64_t> values;
    for (q.First(); !q.Eof(); q.Next()) values.push_back(q.FieldValue(field).Int);
    return values;
  }

  // Declared before db, which is built from its path and is destroyed before it.
  test::TTempSQLiteFile file;
  TSQLiteConnection db;
};

TEST_F(DatasetTest, BindsRepeatedParametersAndReadsFieldsWithoutLetterCase) {
  TDbQuery q(u"q", &db);
  // Three placeholders make two parameters, as :A and :a are one. With a = 2 and b = 'y' only m3
  // matches.
  q.SetSQL(u"SELECT title FROM m WHERE a = :A OR (b = :b AND a = :a) ORDER BY title");
  ASSERT_EQ(q.ParamCount(), 2u);
  q.SetParam(u"a", TDbValue::OfInt32(2));
  q.SetParam(u"B", TDbValue::OfText(u"y"));
  q.Open();
  EXPECT_EQ(q.RecordCount(), 1u);
  EXPECT_EQ(q.FieldValue(u"TITLE").Text, u"m3");
  EXPECT_THROW(q.SetParam(u"nosuch", TDbValue::Null()), EDatabaseError);
  EXPECT_THROW(q.FieldValue(u"nosuch"), EDatabaseError);
}

TEST_F(DatasetTest, UnsetParameterBindsNullAndEmptySetReadsNull) {
  TDbQuery q(u"q", &db);
  // Comparing with NULL is true for no row, not even for m4 whose a is NULL.
  q.SetSQL(u"SELECT title FROM m WHERE a = :a");
  q.Open();
  EXPECT_EQ(q.RecordCount(), 0u);
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(q.RecNo(), 0);
  EXPECT_EQ(q.FieldValue(u"title").Type, TDbType::Null);
}

TEST_F(DatasetTest, NextOnTheLastRecordSetsEofAndStays) {
  TDbQuery q(u"q", &db);
  q.SetSQL(u"SELECT title FROM m WHERE a = 1 ORDER BY title");
  q.Open();
  EXPECT_EQ(q.RecNo(), 1);
  q.Next();
  EXPECT_FALSE(q.Eof());
  q.Next();
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(q.RecNo(), 2);
  EXPECT_EQ(q.FieldValue(u"title").Text, u"m2");
  // The current record, number 2, is among those dropped, so the cursor has to move to the one
  // that is left.
  q.KeepFirstRecords(1);
  EXPECT_EQ(q.RecordCount(), 1u);
  EXPECT_EQ(q.FieldValue(u"title").Text, u"m1");
}

TEST_F(DatasetTest, DetailShowsTheMastersRowsByTwoKeysAndRestartsWhenTheMasterMoves) {
  TDbQuery master(u"master", &db), detail(u"detail", &db);
  master.SetSQL(u"SELECT a, b, title FROM m ORDER BY title");
  detail.SetSQL(u"SELECT ka, kb, n FROM d ORDER BY rowid");
  detail.SetMasterSource(&master, u"a; b", u"ka;kb");
  detail.Open();  // before its master: the link waits for it
  master.Open();
  // m1 (1,'x'): the REAL 1.0 equals the INTEGER 1; 'X' differs from 'x'.
  EXPECT_EQ(Walk(detail, u"n"), (std::vector<int64_t>{10, 11}));
  // Puts the detail on its second record, so that RecNo 1 after the master moves shows a restart.
  detail.First();
  detail.Next();
  master.Next();  // m2 (1,'y')
  EXPECT_EQ(detail.RecNo(), 1);
  EXPECT_EQ(detail.FieldValue(u"n").Int, 20);
  master.Next();  // m3 (2,'x')
  EXPECT_EQ(Walk(detail, u"n"), (std::vector<int64_t>{30}));
  master.Next();  // m4 (NULL,'x'): NULL equals nothing
  EXPECT_EQ(detail.RecordCount(), 0u);
  EXPECT_TRUE(detail.Eof());
  EXPECT_EQ(detail.FieldValue(u"n").Type, TDbType::Null);
  master.First();
  EXPECT_EQ(detail.RecordCount(), 2u);
  master.Close();
  EXPECT_EQ(detail.RecordCount(), 0u);
}

TEST_F(DatasetTest, DetailOfADetailFollowsTheWholeChain) {
  TDbQuery top(u"top", &db), mid(u"mid", &db), leaf(u"leaf", &db);
  top.SetSQL(u"SELECT DISTINCT a FROM m WHERE a IS NOT NULL ORDER BY a");
  mid.SetSQL(u"SELECT a, b, title FROM m ORDER BY title");
  leaf.SetSQL(u"SELECT ka, kb, n FROM d ORDER BY n");
  // mid is the detail of top and the master of leaf, so a step of top must filter mid again before
  // leaf can take its keys from mid's new record.
  mid.SetMasterSource(&top, u"a", u"a");
  leaf.SetMasterSource(&mid, u"a;b", u"ka;kb");
  top.Open(), mid.Open(), leaf.Open();
  EXPECT_EQ(Walk(leaf, u"n"), (std::vector<int64_t>{10, 11}));
  top.Next();  // a = 2: mid shows m3 only, and leaf its row
  EXPECT_EQ(mid.FieldValue(u"title").Text, u"m3");
  EXPECT_EQ(Walk(leaf, u"n"), (std::vector<int64_t>{30}));
}

TEST_F(DatasetTest, BadLinksAreRefused) {
  TDbQuery a(u"a", &db), b(u"b", &db);
  a.SetSQL(u"SELECT a FROM m");
  b.SetSQL(u"SELECT ka FROM d");
  EXPECT_THROW(b.SetMasterSource(&a, u"a;b", u"ka"), EDatabaseError);
  EXPECT_THROW(b.SetMasterSource(&a, u"", u""), EDatabaseError);
  b.SetMasterSource(&a, u"a", u"ka");
  // b already follows a, so this link would close a cycle; the next line tries the shortest cycle,
  // a query linked to itself.
  EXPECT_THROW(a.SetMasterSource(&b, u"ka", u"a"), EDatabaseError);
  EXPECT_THROW(a.SetMasterSource(&a, u"a", u"a"), EDatabaseError);
  // An unknown field name is accepted here and raises only when b opens.
  b.SetMasterSource(&a, u"a", u"nosuch");
  EXPECT_THROW(b.Open(), EDatabaseError);
}

TEST(FieldList, SplitsAtSemicolons) {
  // Blanks around a name are dropped, and so is the empty item between two semicolons.
  EXPECT_EQ(SplitFieldList(u" a ;b;;c "), (std::vector<WideString>{u"a", u"b", u"c"}));
  EXPECT_TRUE(SplitFieldList(u"").empty());
}

}  // namespace
}  // namespace rz
