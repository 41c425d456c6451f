// Defined names with formulas: compiled through the workbook's calculator,
// rendered back, followed through sheet changes and written as NAME records.
#include <gtest/gtest.h>

#include "model/xlsnames.h"
#include "model/xlsworkbook.h"

namespace rz {
namespace {

// Gives each test a workbook with two empty sheets. The formulas refer to them by their default
// names, Sheet1 and Sheet2. The book has to be declared first, because the other members are taken
// from it.
struct NameFormulaTest : ::testing::Test {
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  TXLSCustomNames& names = book->GetCustomNames();
  IXLSWorkSheets& sheets = book->GetWorkSheets();
  IXLSWorksheet* sheet1 = sheets.Add();
  IXLSWorksheet* sheet2 = sheets.Add();
};

TEST_F(NameFormulaTest, AddAndRenderBack) {
  TXLSCustomName* total = names.Add(u"Total", u"=Sheet1!$A$1", true);
  ASSERT_NE(total, nullptr);
  EXPECT_EQ(total->GetRefersTo(), u"=Sheet1!$A$1");
  EXPECT_FALSE(total->GetIsHidden());
  // The name is taken, so a different formula makes no difference.
  EXPECT_EQ(names.Add(u"Total", u"=Sheet1!$B$1", true), nullptr);
  // The row is missing after the last $, so the formula does not compile and no name is created.
  EXPECT_EQ(names.Add(u"Broken", u"=Sheet1!$A$", true), nullptr);
  // The last argument says whether the name is visible, so false creates a hidden one.
  EXPECT_EQ(names.Add(u"Hidden", u"=1+2", false)->GetIsHidden(), true);

  // Refused for lacking "=", and the next call for not compiling. Either way the earlier formula
  // has to survive.
  EXPECT_FALSE(total->SetRefersTo(u"Sheet1!$B$2"));
  EXPECT_FALSE(total->SetRefersTo(u"=(("));
  EXPECT_EQ(total->GetRefersTo(), u"=Sheet1!$A$1");
  EXPECT_TRUE(total->SetRefersTo(u"=Sheet2!$B$2:$C$3"));
  EXPECT_EQ(total->GetRefersTo(), u"=Sheet2!$B$2:$C$3");
}

TEST_F(NameFormulaTest, SheetNameBesideWorkbookName) {
  ASSERT_NE(names.Add(u"Total", u"=Sheet1!$A$1", true), nullptr);
  TXLSCustomNames* local = names.GetOrCreateChild(sheet2->GetSheetID());
  TXLSCustomName* shadow = local->Add(u"Total", u"=Sheet2!$C$3", true);
  ASSERT_NE(shadow, nullptr);
  // The sheet's own name wins on sheet2, while sheet1 still reaches the workbook's.
  EXPECT_EQ(names.GetNameIDByName(u"Total", sheet2->GetSheetID()), shadow->GetNameID());
  EXPECT_EQ(names.GetNameIDByName(u"Total", sheet1->GetSheetID()), names.GetItem(1)->GetNameID());
}

TEST_F(NameFormulaTest, IdsAreNeverHandedOutTwice) {
  for (const char16_t* n : {u"One", u"Two", u"Three"}) ASSERT_NE(names.Add(n, u"=1", true), nullptr);
  names.GetItemByName(u"Two")->Delete();
  TXLSCustomName* four = names.Add(u"Four", u"=4", true);
  // Id 2 is free after the deletion but is not reused: the new name gets 4, although its position
  // is 3.
  EXPECT_EQ(four->GetNameID(), 4);
  EXPECT_EQ(four->GetIndex(), 3);
  names.Add(10, u"FromFile", nullptr, false, 0);
  // An id read from a file moves the numbering on, so 10 is followed by 11. Sheet lists draw from
  // the same sequence, which gives 12 next.
  EXPECT_EQ(names.Add(u"Next", u"=1", true)->GetNameID(), 11);
  EXPECT_EQ(names.GetOrCreateChild(sheet1->GetSheetID())->Add(u"Local", u"=1", true)->GetNameID(), 12);
}

TEST_F(NameFormulaTest, NamesFollowSheetMovesRenamesAndDeletes) {
  TXLSCustomName* total = names.Add(u"Total", u"=Sheet2!$A$1:$B$3", true);
  ASSERT_NE(total, nullptr);
  TXLSCalcRange area;
  ASSERT_TRUE(names.GetSingleArea(*total, area));
  // Sheet indexes start at 1 but rows and columns at 0, so $B$3 becomes row 2, column 1.
  EXPECT_EQ(area.FSheetIndex, 2);
  EXPECT_EQ(area.FRow2, 2);
  EXPECT_EQ(area.FCol2, 1);

  // Puts sheet2 in front of sheet1. The formula is bound to the sheet and not to its position, so
  // its text stays while the index drops from 2 to 1.
  sheet2->Move(sheet1);
  EXPECT_EQ(total->GetRefersTo(), u"=Sheet2!$A$1:$B$3");
  ASSERT_TRUE(names.GetSingleArea(*total, area));
  EXPECT_EQ(area.FSheetIndex, 1);

  sheet2->SetName(u"My Data");
  // The space in the new sheet name makes quotes necessary when the formula is rendered.
  EXPECT_EQ(total->GetRefersTo(), u"='My Data'!$A$1:$B$3");

  sheet2->Delete();
  // The sheet is gone, so there is no area left to report and its name must no longer appear in
  // the formula.
  EXPECT_FALSE(names.GetSingleArea(*total, area));
  EXPECT_EQ(total->GetRefersTo().find(u"My Data"), WideString::npos);
}

TEST_F(NameFormulaTest, RangeOfSeveralSheetsIsNoSingleArea) {
  TXLSCustomName* both = names.Add(u"Both", u"=Sheet1:Sheet2!$A$1", true);
  ASSERT_NE(both, nullptr);
  TXLSCalcRange area;
  // A single area has to lie on one sheet. A range across Sheet1 and Sheet2 does not qualify, and
  // neither does a constant.
  EXPECT_FALSE(names.GetSingleArea(*both, area));
  TXLSCustomName* constant = names.Add(u"Rate", u"=0.25", true);
  EXPECT_FALSE(names.GetSingleArea(*constant, area));
  IXLSName view = book->GetNames()->GetItemByName(u"Both");
  EXPECT_FALSE(view->GetRefersToArea(area));
  names.Add(u"One", u"=Sheet2!$C$4", true);
  ASSERT_TRUE(book->GetNames()->GetItemByName(u"one")->GetRefersToArea(area));
  EXPECT_EQ(area.FSheetIndex, 2);
  // $C$4 is row 3, column 2 when counted from 0.
  EXPECT_EQ(area.FRow1, 3);
  EXPECT_EQ(area.FCol1, 2);
}

TEST_F(NameFormulaTest, NamesInCalculations) {
  ASSERT_NE(names.Add(u"Rate", u"=0.25", true), nullptr);
  // 0.25 and 1.0 are exact in binary floating point, so a plain equality check is enough.
  EXPECT_EQ(book->Calculate(u"Rate*4").AsDouble(), 1.0);
  // An unknown name makes the result Null instead of raising.
  EXPECT_TRUE(book->Calculate(u"Unknown*4").IsNull());
}

TEST_F(NameFormulaTest, PrintTitlesFollowTheirSheet) {
  IXLSPageSetup setup = sheet2->GetPageSetup();
  setup->SetPrintTitleRows(u"$1:$2");
  const int id = setup->GetExternID();
  // Extern ids start at 1.
  ASSERT_GE(id, 1);
  sheet2->Move(sheet1);
  int supBook = 0, first = 0, last = 0;
  ASSERT_EQ(book->GetExtern().GetSheetIDs(id, supBook, first, last), 1);
  // The reference holds sheet ids, not positions, so it still names sheet2 after the move, and
  // again after sheet1 is deleted.
  EXPECT_EQ(first, sheet2->GetSheetID());
  EXPECT_EQ(last, sheet2->GetSheetID());
  EXPECT_EQ(sheet2->GetPageSetup()->GetPrintTitleRows(), u"$1:$2");
  sheet1->Delete();
  EXPECT_EQ(sheet2->GetPageSetup()->GetPrintTitleRows(), u"$1:$2");
  ASSERT_EQ(book->GetExtern().GetSheetIDs(id, supBook, first, last), 1);
  EXPECT_EQ(first, sheet2->GetSheetID());
}

TEST_F(NameFormulaTest, StoreIndexesRunOnAcrossListsAndSkipUnwritableNames) {
  names.Add(u"A", u"=Sheet1!$A$1", true);
  // Has no formula, so no record can be written for it and it must not use up a store index.
  names.Add(5, u"NoFormula", nullptr, false, 0);
  names.Add(u"B", u"=2", true);
  names.GetOrCreateChild(sheet2->GetSheetID())->Add(u"Local", u"=Sheet2!$B$2", false);
  book->GetExtern().CreateReferredList();  // as the binary writer does before its names
  TXLSBlobList list;
  EXPECT_EQ(names.StoreData(list, 2, 0), 1);
  // Numbering continues from the workbook's list: A gets 1, B gets 2 and this sheet's Local gets
  // 3.
  EXPECT_EQ(names.StoreData(list, 2, sheet2->GetSheetID()), 1);
  EXPECT_EQ(names.StoreData(list, 2, 99), 1);  // no list for that sheet id
  // Adding up the single record sizes shows that the skipped name and the call with id 99 wrote no
  // bytes.
  uint64_t expected = 0;
  for (const char16_t* n : {u"A", u"B"}) expected += names.GetItemByName(n)->GetStoreData(2)->GetDataSize();
  expected += names.GetChild(sheet2->GetSheetID())->GetItem(1)->GetStoreData(2)->GetDataSize();
  EXPECT_EQ(list.DataSize(), expected);
  EXPECT_EQ(names.GetItemByName(u"A")->GetStoreIndex(), 1);
  EXPECT_EQ(names.GetItemByName(u"NoFormula")->GetStoreIndex(), -1);
  EXPECT_EQ(names.GetItemByName(u"B")->GetStoreIndex(), 2);
  EXPECT_EQ(names.GetChild(sheet2->GetSheetID())->GetItem(1)->GetStoreIndex(), 3);
  EXPECT_EQ(names.GetStoreIndexByID(names.GetItemByName(u"B")->GetNameID()), 2);
}

TEST_F(NameFormulaTest, NameRecordLayout) {
  TXLSCustomName* local = names.GetOrCreateChild(sheet2->GetSheetID())->Add(u"Итог", u"=Sheet2!$A$1", false);
  ASSERT_NE(local, nullptr);
  // Runs both layouts: format 2 stores 16-bit text, format 1 one byte per character.
  for (int format : {1, 2}) {
    book->SetFileFormat(format);
    book->GetExtern().CreateReferredList();
    std::unique_ptr<TXLSBlob> r = local->GetStoreData(format);
    ASSERT_NE(r, nullptr);
    const bool biff8 = format == 2;
    // For the four letters this is 1 flag byte + 8 = 9 bytes in format 2, and 4 bytes in format 1.
    const uint32_t nameBytes = biff8 ? 1 + 2 * 4 : 4;
    const uint32_t tokens = r->GetWord(8);
    EXPECT_EQ(r->GetWord(0), 0x0018);
    // The length field leaves out the 4-byte header made of the record type and the length itself.
    EXPECT_EQ(r->GetWord(2), r->GetDataSize() - 4);
    // 18 is the 4-byte header plus 14 bytes of fixed fields. The name follows, then the formula
    // tokens.
    EXPECT_EQ(r->GetDataSize(), 18 + nameBytes + tokens);
    EXPECT_EQ(r->GetWord(4), 0x0001);  // hidden
    EXPECT_EQ(r->GetByte(6), 0);
    // The name length counts characters, so it is 4 in both formats.
    EXPECT_EQ(r->GetByte(7), 4);
    EXPECT_EQ(r->GetWord(10), biff8 ? 0 : 2);
    EXPECT_EQ(r->GetWord(12), 2);
    EXPECT_EQ(r->GetLong(14), 0u);
    if (biff8) {
      // The flag byte marks the text as 16-bit. The letters after it start at offset 19 and take 8
      // bytes.
      EXPECT_EQ(r->GetByte(18), 0x01);
      EXPECT_EQ(r->GetWideString(19, 8), u"Итог");
    }
  }
  // Format 1 text is encoded through the workbook's code page, so it must be set before the record
  // is built.
  book->SetCodePage(1251);
  book->SetFileFormat(1);
  std::unique_ptr<TXLSBlob> biff5 = local->GetStoreData(1);
  EXPECT_EQ(biff5->GetString(18, 4), "\xC8\xF2\xEE\xE3");  // cp1251
  TXLSCustomName* bare = names.Add(7, u"Bare", nullptr, false, 0);
  // No formula means no record, which is why StoreData passes over such names.
  EXPECT_EQ(bare->GetStoreData(2), nullptr);
}

TEST(WorkbookCalculate, TextFormulas) {
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  // Works before the workbook has a single sheet.
  EXPECT_EQ(book->Calculate(u"1+2").AsDouble(), 3);
  EXPECT_TRUE(book->Calculate(u"1+").IsNull());
  IXLSWorksheet* sheet = book->GetWorkSheets().Add();
  EXPECT_EQ(book->Calculate(u"2*3").AsDouble(), 6);
  Variant value;
  bool outside = false;
  // Sheet numbers start at 1, so 0 is refused, and so is 2 further down while only one sheet
  // exists.
  EXPECT_EQ(book->GetCalcValue(0, 0, 0, value, outside), -1);
  // Rows run from 0 to 1048575 and columns from 0 to 16383, so this call and the next are each one
  // step too far.
  EXPECT_EQ(book->GetCalcValue(1, 1048576, 0, value, outside), -1);
  EXPECT_EQ(book->GetCalcValue(1, 0, 16384, value, outside), -1);
  EXPECT_EQ(book->GetCalcValue(2, 0, 0, value, outside), -1);
  // An empty cell inside the sheet is a success with a Null value, distinct from the -1 given for
  // a bad address.
  EXPECT_EQ(book->GetCalcValue(1, 5, 5, value, outside), 1);
  EXPECT_TRUE(value.IsNull());
  EXPECT_EQ(sheet->Calculate(u"10/4").AsDouble(), 2.5);
}

}  // namespace
}  // namespace rz
