/*
 * Compares row, column and default-size records word by word with the values expected in a binary
 * workbook. Tests put sizes, formats and outline levels into a fresh sheet's lists, ask for a blob
 * and read it as 16-bit words, where word 0 is the record id and word 1 the body length. The row
 * and column writers share maxLevel by reference, so it gathers the highest level over several
 * calls.
 */
#include "model/xlsrowcolrecords.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/xlsstylexf.h"
#include "model/xlsworkbook.h"

namespace rz {
namespace {

std::vector<uint16_t> Words(const std::unique_ptr<TXLSBlob>& Blob) {
  std::vector<uint16_t> words;
  for (uint32_t i = 0; i + 1 < Blob->GetDataSize(); i += 2) words.push_back(Blob->GetWord(i));
  return words;
}

struct RecordsTest : ::testing::Test {
  int32_t maxLevel = 0;  // this save's highest written level - 1
  // The references below are bound from book in declaration order, so it has to stay first.
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  IXLSWorksheet& sheet = *book->GetWorkSheets().Add();
  TXLSRowInfoList& rows = sheet.GetRowInfoList();
  TXLSColumnInfoList& cols = sheet.GetColumnInfoList();
  TXLSStyleXFs& xfs = book->GetXFList();

  // Makes a bold format from XF 0, reports it as the one format in use, then builds the save list
  // that GetSaveIndex answers from.
  int CompactedBold() {
    const int bold = xfs.SetFontBold(0, Variant(true), false);
    xfs.RecountReferences([&](const std::function<void(int)>& use) { use(bold); });
    xfs.CreateAllReferredList(0x600);
    return bold;
  }
};

TEST_F(RecordsTest, ColInfoRunsAndTheirLastColumn) {
  CompactedBold();
  cols.SetWidth(1, 10);
  cols.SetHidden(1, true);
  cols.SetOutlineLevel(1, 3);
  // Three columns from 1 end at 1 + 3 - 1 = 3. In 0x0203 the high byte is level 3 stored as 2, and
  // the lowest bit is the hidden flag.
  EXPECT_EQ(Words(GetColInfoBlob(cols, xfs, 1, 2, 3, maxLevel)),
            (std::vector<uint16_t>{0x007D, 12, 1, 3, 2742, 15, 0x0203, 2}));
  cols.SetWidth(250, 10);
  // Six columns from 250 end at 255, the last binary column, which is written as 256.
  EXPECT_EQ(Words(GetColInfoBlob(cols, xfs, 250, 2, 6, maxLevel))[3], 256);
  EXPECT_EQ(Words(GetColInfoBlob(cols, xfs, 250, 2, 1, maxLevel))[3], 250);
  EXPECT_EQ(cols.GetMaxOutlineLevel(), 2);
  EXPECT_EQ(maxLevel, 2);
  EXPECT_EQ(GetColInfoBlob(cols, xfs, 7, 2, 1, maxLevel), nullptr);
  cols.SetXF(8, 0);  // a column without a format writes XF 0
  EXPECT_EQ(Words(GetColInfoBlob(cols, xfs, 8, 2, 1, maxLevel))[5], 0);
}

TEST_F(RecordsTest, DefaultWidthsAndHeights) {
  EXPECT_EQ(GetDefColInfoBlob(cols), nullptr);
  cols.SetDefaultWidth(10);
  EXPECT_EQ(Words(GetDefColInfoBlob(cols)), (std::vector<uint16_t>{0x0099, 2, 2742}));
  EXPECT_EQ(Words(GetDefColWidthBlob()), (std::vector<uint16_t>{0x0055, 2, 8}));
  EXPECT_EQ(Words(GetDefRowInfoBlob(rows)), (std::vector<uint16_t>{0x0225, 4, 0, 255}));
  rows.SetDefaultHeight(20);
  EXPECT_EQ(Words(GetDefRowInfoBlob(rows)), (std::vector<uint16_t>{0x0225, 4, 0, 400}));
}

TEST_F(RecordsTest, RowRecords) {
  EXPECT_EQ(Words(GetRowInfoBlob(rows, xfs, 9, maxLevel)),
            (std::vector<uint16_t>{0x0208, 16, 9, 0, 0, 255, 0, 0, 0x0100, 15}));
  const int bold = CompactedBold();
  rows.SetXF(3, bold);
  rows.SetHeight(3, 20);
  TXLSRowInfo* r = rows.GetRowInfo(3);
  r->FMinCol = 2;
  r->FMaxCol = 299;
  // The end column is one past the last cell, so 299 gives 300, capped at 256. 0x01C0 is the plain
  // row's 0x0100 plus 0x0080 for its format and 0x0040 for its height.
  EXPECT_EQ(Words(GetRowInfoBlob(rows, xfs, 3, maxLevel)),
            (std::vector<uint16_t>{0x0208, 16, 3, 2, 256, 400, 0, 0, 0x01C0,
                                   static_cast<uint16_t>(xfs.GetSaveIndex(bold) - 1)}));
  rows.SetOutlineLevel(5, 2);  // row 6 between rows of level 1
  // Level 2 is stored as 1 in the low bits; 0x0010 marks a level that differs from a neighbouring
  // row's.
  EXPECT_EQ(Words(GetRowInfoBlob(rows, xfs, 5, maxLevel))[8], 0x0111);
  rows.SetHidden(4, false);  // an entry at level 1 next to it
  EXPECT_EQ(Words(GetRowInfoBlob(rows, xfs, 4, maxLevel))[8] & 0x0010, 0x0010);
  rows.SetHidden(3, true);
  // Hiding adds 0x0020 and drops 0x0040, although a height was set earlier.
  EXPECT_EQ(Words(GetRowInfoBlob(rows, xfs, 3, maxLevel))[8], 0x01A0);
  EXPECT_EQ(rows.GetMaxOutlineLevel(), 1);
  EXPECT_EQ(maxLevel, 1);
}

TEST_F(RecordsTest, RowsWithoutOwnHeightTakeTheDefaultHeight) {
  rows.SetDefaultHeight(20);
  rows.SetHidden(2, false);
  EXPECT_EQ(Words(GetRowInfoBlob(rows, xfs, 9, maxLevel))[5], 400);  // no entry
  EXPECT_EQ(Words(GetRowInfoBlob(rows, xfs, 2, maxLevel))[5], 400);
  rows.SetHeight(2, 30);
  EXPECT_EQ(Words(GetRowInfoBlob(rows, xfs, 2, maxLevel))[5], 600);
}

TEST_F(RecordsTest, RowFormatZeroIsTheDefaultCellFormat) {
  CompactedBold();
  rows.SetXF(2, 0);
  const std::vector<uint16_t> words = Words(GetRowInfoBlob(rows, xfs, 2, maxLevel));
  EXPECT_EQ(words[8] & 0x0080, 0x0080);
  EXPECT_EQ(words[9], xfs.GetSaveIndex(DefaultCellXF) - 1);
}

TEST_F(RecordsTest, CellColumnsCappedAtTheGrid) {
  TXLSRowInfo* r = rows.GetOrCreateRowInfo(2);
  r->FMinCol = 300;  // every cell of the row beyond the last binary column
  r->FMaxCol = 400;
  const std::vector<uint16_t> words = Words(GetRowInfoBlob(rows, xfs, 2, maxLevel));
  EXPECT_EQ(words[3], 255);
  EXPECT_EQ(words[4], 256);
}

TEST_F(RecordsTest, FirstRowComparesItsLevelWithTheNextRowOnly) {
  rows.SetOutlineLevel(0, 2);
  rows.SetOutlineLevel(1, 2);
  EXPECT_EQ(Words(GetRowInfoBlob(rows, xfs, 0, maxLevel))[8], 0x0101);
  rows.SetOutlineLevel(1, 3);
  EXPECT_EQ(Words(GetRowInfoBlob(rows, xfs, 0, maxLevel))[8], 0x0111);
}

TEST_F(RecordsTest, MaxLevelOnlyRises) {
  maxLevel = 4;
  rows.SetOutlineLevel(2, 3);
  cols.SetOutlineLevel(2, 3);
  GetRowInfoBlob(rows, xfs, 2, maxLevel);
  GetColInfoBlob(cols, xfs, 2, 2, 1, maxLevel);
  // Level 3 counts as 2, below the 4 already gathered; level 7 later counts as 6 and raises it.
  EXPECT_EQ(maxLevel, 4);
  rows.SetOutlineLevel(2, 7);
  GetRowInfoBlob(rows, xfs, 2, maxLevel);
  EXPECT_EQ(maxLevel, 6);
}

}  // namespace
}  // namespace rz
