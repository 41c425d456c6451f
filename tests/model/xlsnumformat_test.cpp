/*
 * Checks which number format texts count as dates, how the format list hands out indexes, and what
 * the format and style records hold. A fresh list answers built-in texts with low indexes; a new
 * text is numbered from 164, or after an index set explicitly. The record tests read a blob by
 * byte offset: record id, body length, then the body, whose text layout differs between BIFF5 and
 * BIFF8.
 */
#include "model/xlsnumformat.h"

#include <gtest/gtest.h>

#include "model/xlsblob.h"
#include "model/xlslist2.h"
#include "model/xlsstylerecord.h"

namespace rz {
namespace {

TEST(IsDateFormatText, Table) {
  struct Row {
    const char16_t* text;
    bool isDate;
  };
  // Date letters have to be doubled, so d/m/y fails while h:mm passes through mm. Letters that are
  // quoted, escaped by a backslash or placed after _ or * do not count, and an unclosed quote or
  // bracket takes in the rest of the text.
  const Row rows[] = {
      {u"dd.mm.yyyy", true},    {u"DD/MM/YY", true},       {u"d/m/y", false},       {u"0.0\" mm\"", false},
      {u"0.00", false},         {u"General", false},       {u"h:mm", true},         {u"[h]:mm:ss", true},
      {u"[hh]", true},          {u"[mm]", true},           {u"[Red]0.00", false},   {u"[$-409]mmm", true},
      {u"[DD]0", false},        {u"\\d\\d0", false},       {u"_d_d0", false},       {u"*d0", false},
      {u"\"dd\"0", false},      {u"mmm-yy", true},         {u"\"unclosed dd", false}, {u"[unclosed dd", false},
      {u"yyyy", true},          {u"ss.0", true},           {u"", false},            {u"d\"x\"d", false},
  };
  for (const Row& r : rows) EXPECT_EQ(IsDateFormatText(r.text), r.isDate) << WideToUtf8(r.text);
}

TEST(TXLSNumFormatList, AddValueAnswersBuiltinOrOwnIndexes) {
  TXLSNumFormatList list;
  EXPECT_EQ(list.AddValue(u"0.00"), 2);
  EXPECT_EQ(list.AddValue(u"0.000"), 164);
  EXPECT_EQ(list.AddValue(u"0.000"), 164);
  EXPECT_EQ(list.AddValue(u"general"), 165);  // texts compare with case
  EXPECT_EQ(list.AddValue(u""), 0);
  // FmtExists knows own formats only, so it denies 0.00 although AddValue finds it at 2.
  EXPECT_FALSE(list.FmtExists(u""));
  EXPECT_TRUE(list.FmtExists(u"0.000"));
  EXPECT_FALSE(list.FmtExists(u"0.00"));
  EXPECT_EQ(list.GetItem(2), u"0.00");
  EXPECT_EQ(list.GetItem(164), u"0.000");
  EXPECT_EQ(list.GetItem(30), u"");
  EXPECT_EQ(list.GetItem(-1), u"");
  EXPECT_EQ(list.GetItem(5000), u"");
}

TEST(TXLSNumFormatList, DateFlags) {
  TXLSNumFormatList list;
  EXPECT_TRUE(list.IsDateFormat(14));
  EXPECT_TRUE(list.IsDateFormat(22));
  EXPECT_TRUE(list.IsDateFormat(46));
  EXPECT_FALSE(list.IsDateFormat(48));
  EXPECT_TRUE(list.IsDateFormat(list.AddValue(u"dd/mm/yyyy")));
  EXPECT_FALSE(list.IsDateFormat(list.AddValue(u"d/m/y")));
  // Replacing a built-in text also renews its date flag.
  list.SetItem(14, u"0.00");
  EXPECT_FALSE(list.IsDateFormat(14));
}

TEST(TXLSNumFormatList, SetItemAcceptsFileIndexesWithinSixteenBits) {
  TXLSNumFormatList list;
  list.SetItem(200, u"0.0");
  EXPECT_EQ(list.GetItem(200), u"0.0");
  EXPECT_EQ(list.AddValue(u"0.0"), 200);
  // Numbering goes on one past the explicit 200.
  EXPECT_EQ(list.AddValue(u"0.0000"), 201);
  list.SetItem(0x10000, u"x");
  list.SetItem(-1, u"y");
  EXPECT_FALSE(list.FmtExists(u"x"));
  EXPECT_FALSE(list.FmtExists(u"y"));
}

TEST(TXLSNumFormatList, FormatRecordsOnlyForOwnFormats) {
  TXLSNumFormatList list;
  // Storing the built-in text back under 5 makes it an own format, which is what gets it a record;
  // 3 was not set and gives null.
  list.SetItem(5, list.GetItem(5));
  const auto r = list.GetNumFormatBlob(5, FileFormatBIFF8, 1252);
  ASSERT_NE(r, nullptr);
  const WideString text = list.GetItem(5);
  EXPECT_EQ(r->GetWord(0), 0x041E);
  // Five fixed bytes (index word, count word, flag byte) and two bytes per character.
  EXPECT_EQ(r->GetWord(2), 5 + 2 * text.size());
  EXPECT_EQ(r->GetWord(4), 5);
  EXPECT_EQ(r->GetWord(6), text.size());
  EXPECT_EQ(r->GetByte(8), 1);
  EXPECT_EQ(r->GetWideString(9, static_cast<uint32_t>(2 * text.size())), text);
  EXPECT_EQ(list.GetNumFormatBlob(3, FileFormatBIFF8, 1252), nullptr);
  EXPECT_EQ(list.GetNumFormatBlob(999, FileFormatBIFF8, 1252), nullptr);
  const int own = list.AddValue(WideString(300, u'0'));
  // BIFF5 counts characters in one byte, so 300 are cut to 255.
  const auto cut = list.GetNumFormatBlob(own, FileFormatBIFF5, 1252);
  EXPECT_EQ(cut->GetByte(6), 255);
  EXPECT_EQ(cut->GetDataSize(), 4u + 2 + 1 + 255);
}

// All instances are equal, so they must share one hash code.
class TNoKey : public THashtableKey {
 public:
  std::unique_ptr<THashtableKey> Clone() const override { return std::make_unique<TNoKey>(); }
  uint32_t _GetHashCode() const override { return 0; }
  bool _Equals(const THashtableKey* Other) const override { return dynamic_cast<const TNoKey*>(Other) != nullptr; }
};

TEST(TXLSStyles, StyleRecords) {
  TXLSObjectKeyList xfs(std::make_unique<TNoKey>(), 0, 0);
  TXLSStyles styles(xfs);
  styles.AddBuiltinStyle(0x103, 0, 2);
  styles.AddStyle(u"Mine", 0);
  EXPECT_EQ(styles.GetStyleEntry(0).FBuiltinID, 3);
  EXPECT_EQ(styles.GetXFIndex(1), 0);
  // An unknown index answers 0 here, whereas GetStyleEntry throws.
  EXPECT_EQ(styles.GetXFIndex(7), 0);
  EXPECT_THROW(styles.GetStyleEntry(2), Exception);
  const auto user = styles.GetStyleBlob(1, FileFormatBIFF8, 1252);
  EXPECT_EQ(user->GetWord(2), 2 + 2 + 1 + 8);
  EXPECT_EQ(user->GetWord(4), 0x0FFF);  // an unsaved XF
  EXPECT_EQ(user->GetWord(6), 4);
  const auto user5 = styles.GetStyleBlob(1, FileFormatBIFF5, 1252);
  EXPECT_EQ(user5->GetByte(6), 4);
  EXPECT_EQ(user5->GetString(7, 4), "Mine");
  const auto builtin = styles.GetStyleBlob(0, FileFormatBIFF8, 1252);
  // The low byte is the built-in id, 0x103 cut to 3, and the high byte is the third argument, 2.
  EXPECT_EQ(builtin->GetWord(6), 0x0203);
}

}  // namespace
}  // namespace rz
