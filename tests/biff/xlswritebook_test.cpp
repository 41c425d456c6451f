// The binary writer's framing and globals, checked by walking the records
// of saved workbooks.
#include "biff/xlswritebook.h"

#include "biffwalk.h"

namespace rz {
namespace {

using test::TBiffRec;

// Checks the binary writer at two levels. The framing tests call SplitRecord and AddRecord
// directly on hand-made records, while the others save a workbook, cut its stream into records
// with WalkRecords and check their order, contents and stream positions. Ids and IndexOf turn the
// record list into positions that can be compared. The BiffGlobals tests run for formats 1 and 2,
// and the limit given to WalkRecords has to fit the format: 2080 bytes for BIFF5, 8224 for BIFF8.
std::vector<uint16_t> Ids(const std::vector<TBiffRec>& Recs) {
  std::vector<uint16_t> ids;
  for (const auto& r : Recs) ids.push_back(r.Id);
  return ids;
}

// Gives the first position of Id, or SIZE_MAX when it is absent. A record missing on the left side
// of an EXPECT_LT therefore fails the check.
size_t IndexOf(const std::vector<uint16_t>& Ids, uint16_t Id) {
  for (size_t i = 0; i < Ids.size(); ++i)
    if (Ids[i] == Id) return i;
  return SIZE_MAX;
}

// Sheets are only added, so the result has exactly this number only if a new book starts with no
// more than that.
IXLSWorkBook BookWithSheets(int Sheets) {
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  while (book->GetWorkSheets().Count() < Sheets) book->GetWorkSheets().Add();
  return book;
}

TEST(BiffFraming, SplitRecordCutsIntoContinueRecords) {
  TBiffRecord r(0x00FC, 20000);
  for (int i = 0; i < 10000; ++i) r.Word(static_cast<uint16_t>(i));
  const auto rec = r.Finish();
  const auto cut = SplitRecord(*rec, 8224);
  // 20000 bytes are cut into 8224, 8224 and 3552, and each piece has its own 4-byte header, 20012
  // bytes in all.
  ASSERT_EQ(cut->GetDataSize(), 20000u + 3 * 4);
  EXPECT_EQ(cut->GetWord(0), 0x00FC);
  EXPECT_EQ(cut->GetWord(2), 8224);
  // The second header follows the first header and its full body, at 4 + 8224 = 8228. The third
  // lies one header and one body further on.
  EXPECT_EQ(cut->GetWord(4 + 8224), 0x003C);
  EXPECT_EQ(cut->GetWord(6 + 8224), 8224);
  EXPECT_EQ(cut->GetWord(8 + 2 * 8224), 0x003C);
  EXPECT_EQ(cut->GetWord(10 + 2 * 8224), 20000 - 2 * 8224);
  // The bytes run on unchanged across the cuts.
  EXPECT_EQ(cut->GetWord(4 + 8224 + 4), 8224 / 2);
}

TEST(BiffFraming, AddRecordCountsTheCutSize) {
  TXLSBlobList list;
  uint32_t size = 0;
  TBiffRecord small(0x0042, 2);
  small.Word(1200);
  EXPECT_EQ(AddRecord(list, *small.Finish(), 2080, size), 1);
  EXPECT_EQ(size, 6u);
  TBiffRecord big(0x00FC, 5000);
  for (int i = 0; i < 5000; ++i) big.Byte(1);
  // The size adds up over calls and includes the headers of the cuts: 5000 bytes become 2080, 2080
  // and 840, so 5012 bytes join the 6 already counted.
  EXPECT_EQ(AddRecord(list, *big.Finish(), 2080, size), 1);
  EXPECT_EQ(size, 6u + 5000 + 3 * 4);
  EXPECT_EQ(list.TotalSize(), size);
}

class BiffGlobals : public ::testing::TestWithParam<int> {};

TEST_P(BiffGlobals, GlobalsOrderAndBoundSheetOffsets) {
  const int ff = GetParam();
  IXLSWorkBook book = BookWithSheets(3);
  IXLSWorksheet& s1 = *book->GetWorkSheets().Get(1);
  // The texts all differ, so sharing cannot shrink them. Even at one byte per character they need
  // about 34,900 bytes with their 3-byte string headers, far over one 8224-byte record.
  for (int i = 0; i < 3000; ++i) test::SetCell(s1, i, 0, Variant(WideString(u"text ") + Utf8ToWide(std::to_string(i))));
  const auto recs = test::WalkRecords(test::BookStream(test::SaveToBytes(*book, ff), ff), ff == 1 ? 2080 : 8224);
  const auto ids = Ids(recs);
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids[0], 0x0809);
  EXPECT_EQ(recs[0].W(2), 0x0005);
  EXPECT_EQ(recs[1].Id, 0x0042);
  // The code page is 1252 for the byte strings of BIFF5 and 1200, UTF-16, for BIFF8.
  EXPECT_EQ(recs[1].W(0), ff == 1 ? 1252 : 1200);
  const bool b5 = ff == 1;
  // Each of these must be present in BIFF8 and absent in BIFF5, so both sides of the comparison
  // are Booleans.
  for (uint16_t biff8Only : {0x0161, 0x009C, 0x008C, 0x01C1, 0x00FC, 0x00FF})
    EXPECT_EQ(IndexOf(ids, biff8Only) != SIZE_MAX, !b5) << std::hex << biff8Only;
  EXPECT_LT(IndexOf(ids, 0x003D), IndexOf(ids, 0x0031));  // WINDOW1 before FONT
  EXPECT_LT(IndexOf(ids, 0x00E0), IndexOf(ids, 0x0092));  // XF before PALETTE
  if (b5) {
    EXPECT_LT(IndexOf(ids, 0x0017), IndexOf(ids, 0x003D));  // EXTERNSHEET before WINDOW1
  }
  int bound = 0;
  for (const auto& r : recs) {
    if (r.Id != 0x0085) continue;
    ++bound;
    // BOUNDSHEET starts with the stream position of its sheet's BOF. Anything that changes the
    // size of the globals after these positions are set would make the lookup miss.
    const TBiffRec* bof = test::FindAt(recs, r.L(0));
    ASSERT_NE(bof, nullptr) << "BOUNDSHEET " << bound << " points at " << r.L(0);
    EXPECT_EQ(bof->Id, 0x0809);
    EXPECT_EQ(bof->W(2), 0x0010);
  }
  EXPECT_EQ(bound, 3);
  // The SST's CONTINUE records are counted: the strings need more than one record.
  if (!b5) {
    EXPECT_EQ(recs[IndexOf(ids, 0x00FC) + 1].Id, 0x003C);
  }
}

// Only BIFF8 has shared strings.
TEST(BiffSharedStrings, ExtSstOffsetsPointIntoTheSst) {
  const int ff = 2;
  IXLSWorkBook book = BookWithSheets(1);
  IXLSWorksheet& s1 = *book->GetWorkSheets().Get(1);
  for (int i = 0; i < 2000; ++i) test::SetCell(s1, i, 1, Variant(Utf8ToWide("string number " + std::to_string(i))));
  const auto recs = test::WalkRecords(test::BookStream(test::SaveToBytes(*book, ff), ff), 8224);
  const auto ids = Ids(recs);
  const TBiffRec& ext = recs[IndexOf(ids, 0x00FF)];
  // A 2-byte head and one 8-byte entry make 10 bytes, so the loop below runs at least once.
  ASSERT_GE(ext.Body.size(), 10u);
  const uint32_t sstStart = recs[IndexOf(ids, 0x00FC)].Offset;
  for (size_t at = 2; at + 8 <= ext.Body.size(); at += 8) {
    const uint32_t pos = ext.L(at);
    // An entry holds the string's position in the stream (4 bytes), its offset within its record
    // (2 bytes) and 2 reserved bytes.
    const uint16_t inRecord = ext.W(at + 4);
    EXPECT_GT(pos, sstStart);
    // The position lies inside the SST record or one of its CONTINUE records.
    const TBiffRec* holder = nullptr;
    for (const auto& r : recs)
      if (r.Offset <= pos && pos < r.Offset + 4 + r.Body.size()) holder = &r;
    ASSERT_NE(holder, nullptr);
    EXPECT_TRUE(holder->Id == 0x00FC || holder->Id == 0x003C);
    // The offset counts from the record's header, not its body. The first string of the SST thus
    // has offset 12: 4 header bytes and two 4-byte counts.
    EXPECT_EQ(pos - holder->Offset, inRecord);
  }
}

TEST_P(BiffGlobals, SavingTwiceGivesIdenticalBytes) {
  const int ff = GetParam();
  IXLSWorkBook book = BookWithSheets(2);
  IXLSWorksheet& s = *book->GetWorkSheets().Get(2);
  test::SetCell(s, 0, 0, Variant(1.5));
  test::SetCell(s, 1, 1, Variant(u"x"));
  // Adds sheet 2 to the selection instead of replacing it, which gives the two selected tabs
  // expected in WINDOW1.
  s.Select(false);
  const std::string first = test::SaveToBytes(*book, ff);
  const std::string second = test::SaveToBytes(*book, ff);
  EXPECT_EQ(first, second);
  const auto recs = test::WalkRecords(test::BookStream(second, ff), ff == 1 ? 2080 : 8224);
  for (const auto& r : recs)
    if (r.Id == 0x003D) {
      EXPECT_EQ(r.W(14), 2);  // two selected tabs, both times
    }
}

TEST_P(BiffGlobals, WorkbookWithoutSheetsGetsOne) {
  const int ff = GetParam();
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  while (book->GetWorkSheets().Count() > 0) book->GetWorkSheets().Get(1)->Delete();
  // The book has no sheet left at this point, so the BOUNDSHEET found below can only come from the
  // save itself.
  const auto recs = test::WalkRecords(test::BookStream(test::SaveToBytes(*book, ff), ff), ff == 1 ? 2080 : 8224);
  EXPECT_EQ(IndexOf(Ids(recs), 0x0085) != SIZE_MAX, true);
}

INSTANTIATE_TEST_SUITE_P(Formats, BiffGlobals, ::testing::Values(1, 2));

}  // namespace
}  // namespace rz
