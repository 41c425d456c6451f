// The sheet substream of binary saves, checked by walking its records.
#include "biff/xlswritesheet.h"

#include "biffwalk.h"

namespace rz {
namespace {

using test::TBiffRec;

// Builds small workbooks in memory, saves them in file format 1 or 2 and checks the ids, fields
// and offsets of the records that come out. Save walks the whole stream and also cuts out the
// first sheet; CellIds reduces that cut to the order of its cell records. The tests on cell
// contents need just the cut, while the offset test also searches the full list, because offsets
// count from the start of the stream. The fixture gives each test a new book with one sheet, and
// the suite runs once for each format.
struct TSaved {
  std::vector<TBiffRec> Recs;
  // The records of the first sheet, from its BOF to its EOF.
  std::vector<TBiffRec> Sheet;
};

TSaved Save(TXLSWorkbook& Book, int FileFormat) {
  TSaved out;
  out.Recs = test::WalkRecords(test::BookStream(test::SaveToBytes(Book, FileFormat), FileFormat),
                               FileFormat == 1 ? 2080 : 8224);
  // The first BOF opens the workbook globals, so the sheet begins at the second. Counting before
  // the push puts that BOF into the slice, and breaking after the push keeps its EOF.
  int bofs = 0;
  for (const auto& r : out.Recs) {
    if (r.Id == 0x0809) ++bofs;
    if (bofs == 2) out.Sheet.push_back(r);
    if (bofs == 2 && r.Id == 0x000A) break;
  }
  return out;
}

// Keeps stream order. 0x00E5, the merged areas, is no cell but is listed too, so that a test can
// see it follow the cells.
std::vector<uint16_t> CellIds(const std::vector<TBiffRec>& Sheet) {
  std::vector<uint16_t> ids;
  for (const auto& r : Sheet)
    if (r.Id == 0x027E || r.Id == 0x00BD || r.Id == 0x0203 || r.Id == 0x0201 || r.Id == 0x00BE || r.Id == 0x00FD ||
        r.Id == 0x00E5 || r.Id == 0x0205 || r.Id == 0x0204)
      ids.push_back(r.Id);
  return ids;
}

class SheetRecords : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { sheet = book->GetWorkSheets().Add(); }
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  IXLSWorksheet* sheet = nullptr;
};

TEST_P(SheetRecords, RunsOfNumbersAndBlanks) {
  for (int c = 0; c < 3; ++c) test::SetCell(*sheet, 0, c, Variant(double(c + 1)));
  test::SetCell(*sheet, 1, 0, Variant(1.0));
  // One third does not fit the short RK form, so it becomes a NUMBER and splits its row into three
  // single records, where row 0 makes one 0x00BD.
  test::SetCell(*sheet, 1, 1, Variant(1.0 / 3));
  test::SetCell(*sheet, 1, 2, Variant(2.0));
  test::SetCell(*sheet, 2, 0, Variant::FromDate(45000.0));
  const int bold = book->GetXFList().SetFontBold(0, true, false);
  for (int c = 0; c < 3; ++c) sheet->GetCells().GetOrCreateValue(3, c)->SetXFIndex(*sheet, bold);
  const TSaved s = Save(*book, GetParam());
  EXPECT_EQ(CellIds(s.Sheet), (std::vector<uint16_t>{0x00BD, 0x027E, 0x0203, 0x027E, 0x0203, 0x00BE}));
  for (const auto& r : s.Sheet)
    if (r.Id == 0x00BD) {
      EXPECT_EQ(r.W(0), 0);
      EXPECT_EQ(r.W(2), 0);
      // The last column closes the record: 4 bytes, three cells of 6 and this word make 24, so it
      // is read at 22.
      EXPECT_EQ(r.W(r.Body.size() - 2), 2);
    }
}

TEST_P(SheetRecords, MergedAreaWritesItsBlanksAndMergedCells) {
  test::SetCell(*sheet, 0, 0, Variant(u"head"));
  sheet->GetCells().MergeCells(0, 0, 1, 1);
  const TSaved s = Save(*book, GetParam());
  const std::vector<uint16_t> ids = CellIds(s.Sheet);
  ASSERT_FALSE(ids.empty());
  // Format 1 keeps the text in the cell record itself; format 2 writes an index into the shared
  // strings.
  EXPECT_EQ(ids.front(), GetParam() == 1 ? 0x0204 : 0x00FD);
  EXPECT_EQ(ids.back(), 0x00E5);
  for (const auto& r : s.Sheet)
    if (r.Id == 0x00E5) {
      // One area, then its first and last row and its first and last column.
      EXPECT_EQ(r.W(0), 1);
      EXPECT_EQ(r.W(2), 0);
      EXPECT_EQ(r.W(4), 1);
      EXPECT_EQ(r.W(6), 0);
      EXPECT_EQ(r.W(8), 1);
    }
}

// A new cell takes the default cell format 15 as its own, and an empty one
// is kept as a BLANK (as a BLANK read from a file is); an empty cell that
// holds no format of its own (XF 0) writes nothing.
TEST_P(SheetRecords, EmptyCellsWriteABlankOnlyWithAFormatOfTheirOwn) {
  TXLSCellRef* kept = sheet->GetCells().GetOrCreateValue(0, 0);
  ASSERT_EQ(kept->GetXFIndex(), 15);
  sheet->GetCells().GetOrCreateValue(0, 2)->SetXFIndex(*sheet, 0);
  const TSaved s = Save(*book, GetParam());
  std::vector<std::pair<int, int>> blanks;
  for (const auto& r : s.Sheet)
    if (r.Id == 0x0201) blanks.emplace_back(r.W(2), r.W(4));
  EXPECT_EQ(blanks, (std::vector<std::pair<int, int>>{{0, 15}}));
}

TEST_P(SheetRecords, EmptySheetHasDefaultDimensionsAndNoIndex) {
  const TSaved s = Save(*book, GetParam());
  for (const auto& r : s.Sheet) {
    EXPECT_NE(r.Id, 0x020B);
    if (r.Id != 0x0200) continue;
    // The two row bounds ahead of the columns take 2 bytes each in format 1 and 4 each in format
    // 2.
    const size_t colAt = GetParam() == 1 ? 4 : 8;
    EXPECT_EQ(r.W(colAt), 0);
    EXPECT_EQ(r.W(colAt + 2), 256);
  }
}

TEST_P(SheetRecords, RowBlocksAndIndexPointAtTheirRecords) {
  // Blocks hold 32 rows, so 70 rows make blocks of 32, 32 and 6, each with its own DBCELL.
  for (int row = 0; row < 70; ++row) test::SetCell(*sheet, row, 1, Variant(double(row)));
  const TSaved s = Save(*book, GetParam());
  const TBiffRec* index = nullptr;
  std::vector<const TBiffRec*> dbcells;
  for (const auto& r : s.Sheet) {
    if (r.Id == 0x020B) index = &r;
    if (r.Id == 0x00D7) dbcells.push_back(&r);
  }
  ASSERT_NE(index, nullptr);
  ASSERT_EQ(dbcells.size(), 3u);
  const size_t first = GetParam() == 1 ? 12 : 16;
  ASSERT_EQ(index->Body.size(), first + 12);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(index->L(first + 4 * i), dbcells[i]->Offset) << i;
  // DBCELL: back to the block's first ROW, then each row's first cell.
  for (const TBiffRec* db : dbcells) {
    const TBiffRec* firstRow = test::FindAt(s.Recs, db->Offset - db->L(0));
    ASSERT_NE(firstRow, nullptr);
    EXPECT_EQ(firstRow->Id, 0x0208);
    // The first distance counts from the end of the block's first ROW, which is a 4-byte header
    // and 16 bytes of body. Each later distance counts from the previous row's first cell, so the
    // position adds up.
    uint32_t at = firstRow->Offset + 20;
    for (size_t k = 4; k < db->Body.size(); k += 2) {
      at += db->W(k);
      const TBiffRec* cell = test::FindAt(s.Recs, at);
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->Id, 0x027E);
    }
  }
  EXPECT_EQ(dbcells[2]->Body.size(), 4u + 2 * 6);
}

TEST_P(SheetRecords, CellsBeyondTheGridAreLeftOut) {
  // Column 300 and row 70000 lie outside the grid of both formats, so the expected count of 2
  // holds for either.
  test::SetCell(*sheet, 0, 300, Variant(1.0));
  test::SetCell(*sheet, 70000, 0, Variant(1.0));
  test::SetCell(*sheet, 0, 0, Variant(2.0));
  const TSaved s = Save(*book, GetParam());
  EXPECT_EQ(CellIds(s.Sheet), (std::vector<uint16_t>{0x027E}));
  EXPECT_EQ(book->GetSaveCutCount(), 2);
  // A second save must count from zero again: 2, not 4.
  test::SaveToBytes(*book, GetParam());
  EXPECT_EQ(book->GetSaveCutCount(), 2);
  sheet->GetCells().DeleteValue(0, 300);
  sheet->GetCells().DeleteValue(70000, 0);
  test::SaveToBytes(*book, GetParam());
  EXPECT_EQ(book->GetSaveCutCount(), 0);
}

// A row without a height of its own has the sheet's default height, which
// its ROW record repeats; a row with its own height keeps that.
TEST_P(SheetRecords, RowRecordsCarryTheDefaultHeightUnlessSetOwn) {
  TXLSRowInfoList& rows = sheet->GetRowInfoList();
  rows.GetDefaultRowInfo().FHeight = 300;
  test::SetCell(*sheet, 0, 0, Variant(1.0));
  // Hiding gives row 1 a ROW record but no height of its own, so 300 is expected there. Row 2 is
  // set to 20 and stored as 400, in twentieths.
  rows.SetHidden(1, true);
  rows.SetHeight(2, 20);
  const TSaved s = Save(*book, GetParam());
  std::vector<std::pair<int, int>> heights;
  // The default height record is listed as row -1 to set it apart from real rows; its height is at
  // byte 2, that of a ROW at byte 6.
  for (const auto& r : s.Sheet)
    if (r.Id == 0x0225 || r.Id == 0x0208) heights.emplace_back(r.Id == 0x0225 ? -1 : r.W(0), r.W(r.Id == 0x0225 ? 2 : 6));
  EXPECT_EQ(heights, (std::vector<std::pair<int, int>>{{-1, 300}, {0, 300}, {1, 300}, {2, 400}}));
}

INSTANTIATE_TEST_SUITE_P(Formats, SheetRecords, ::testing::Values(1, 2));

}  // namespace
}  // namespace rz
