/*
 * Checks an in-memory table that is used through a cursor: fields are declared first, then the
 * table is opened, and rows are appended, located and deleted at the current record. The fixture
 * starts with three rows, and many checks depend on where the call before them left the cursor.
 */
#include "platform/memtable.h"

#include <gtest/gtest.h>

namespace rz {
namespace {

class MemTableTest : public ::testing::Test {
 protected:
  MemTableTest() : t(u"tab") {
    t.AddField(u"name", TDbType::Text);
    t.AddField(u"type", TDbType::Int32);
    t.Open();
    // An Int64 value is accepted for an Int32 field as long as it fits.
    t.Append({TDbValue::OfText(u"a"), TDbValue::OfInt64(1)});
    t.Append({TDbValue::OfText(u"b"), TDbValue::OfInt32(2)});
    t.Append({TDbValue::OfText(u"A"), TDbValue::Null()});
  }
  // Walks the table with its own cursor, so a call also moves the current record.
  std::vector<WideString> Names() {
    std::vector<WideString> names;
    for (t.First(); !t.Eof(); t.Next()) names.push_back(t.FieldValue(u"name").Text);
    return names;
  }
  TMemTable t;
};

TEST_F(MemTableTest, LocatesByExactValue) {
  // Field names ignore letter case but text values don't: A is found in record 3, not a in record
  // 1.
  EXPECT_TRUE(t.Locate(u"NAME", TDbValue::OfText(u"A")));
  EXPECT_EQ(t.RecNo(), 3);
  // Numbers compare by value across types, so the double 2.0 finds the integer 2.
  EXPECT_TRUE(t.Locate(u"type", TDbValue::OfDouble(2.0)));
  EXPECT_EQ(t.FieldValue(u"name").Text, u"b");
  EXPECT_FALSE(t.Locate(u"name", TDbValue::OfText(u"c")));
  EXPECT_EQ(t.RecNo(), 2);  // unchanged
  // A null search value finds nothing, even though the third row holds a null in this field.
  EXPECT_FALSE(t.Locate(u"type", TDbValue::Null()));
  EXPECT_THROW(t.Locate(u"nosuch", TDbValue::Null()), EDatabaseError);
}

TEST_F(MemTableTest, AppendsAndDeletesInOrder) {
  EXPECT_EQ(Names(), (std::vector<WideString>{u"a", u"b", u"A"}));
  ASSERT_TRUE(t.Locate(u"name", TDbValue::OfText(u"b")));
  // Deleting moves the cursor to the row that follows, here A; when the last row goes, it falls
  // back to the one before, here a.
  t.Delete();
  EXPECT_EQ(t.FieldValue(u"name").Text, u"A");
  t.Delete();
  EXPECT_EQ(t.FieldValue(u"name").Text, u"a");
  t.Append({TDbValue::OfText(u"z"), TDbValue::OfInt32(9)});
  // The appended row has become the current record.
  EXPECT_EQ(t.FieldValue(u"type").Int, 9);
  EXPECT_EQ(Names(), (std::vector<WideString>{u"a", u"z"}));
  // Names() has just run to the end with two rows left, and both deletes still find a record. A
  // third has none and throws.
  t.Delete(), t.Delete();
  EXPECT_TRUE(t.Eof());
  EXPECT_THROW(t.Delete(), EDatabaseError);
  EXPECT_EQ(t.FieldValue(u"name").Type, TDbType::Null);
}

TEST_F(MemTableTest, RefusesValuesThatDoNotFit) {
  // The refused rows have too few values, a number in a text field, and 2^40, which is beyond
  // Int32.
  EXPECT_THROW(t.Append({TDbValue::OfText(u"x")}), EDatabaseError);
  EXPECT_THROW(t.Append({TDbValue::OfInt32(1), TDbValue::OfInt32(1)}), EDatabaseError);
  EXPECT_THROW(t.Append({TDbValue::OfText(u"x"), TDbValue::OfInt64(INT64_C(1) << 40)}),
               EDatabaseError);
  EXPECT_EQ(t.RecordCount(), 3u);
  // The field list is fixed while the table is open.
  EXPECT_THROW(t.AddField(u"late", TDbType::Text), EDatabaseError);
  t.Close();
  EXPECT_THROW(t.Append({TDbValue::OfText(u"x"), TDbValue::Null()}), EDatabaseError);
}

TEST_F(MemTableTest, KeepsLongUnicodeTextWhole) {
  const WideString text(5000, u'\u0416');
  t.Append({TDbValue::OfText(text), TDbValue::Null()});
  EXPECT_EQ(t.FieldValue(u"name").Text, text);
}

}  // namespace
}  // namespace rz
