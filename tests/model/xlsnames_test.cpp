/*
 * Covers defined names: which names are valid, how the workbook's list and the lists of single
 * sheets share ids, and how lookups, renames and deletions behave. The workbook's list is the
 * root, and each sheet list is its child, reached by sheet id, with 0 standing for the workbook.
 * Names added with an explicit id, as a file reader does, skip the checks that apply to names
 * added by text and formula. The wrapper objects look their name up again on use, so they must
 * notice when it is renamed, deleted or replaced.
 */
#include "model/xlsnames.h"

#include <gtest/gtest.h>

#include "model/xlsworkbook.h"

namespace rz {
namespace {

TEST(TXLSCustomNamesText, ValidNames) {
  struct Case {
    WideString name;
    bool valid;
  };
  // A name that reads as a cell reference is refused only while it lies inside the sheet, whose
  // last cell is XFD1048576. "abc1" is column 731 and is refused, while XFE1 is one column too far
  // and A1048577 one row too far, so both are allowed. The same limits apply to the R1C1 forms,
  // and letter case does not matter. The length limit is 255 characters.
  const Case cases[] = {
      {u"Total", true},      {u"_abc", true},        {u"Итог", true},         {u"a.b", true},
      {u"RC_1", true},       {u"XFE1", true},        {u"R1048577", true},     {u"A1048577", true},
      {u"", false},          {u"1abc", false},       {u".abc", false},        {u"a b", false},
      {u"a-b", false},       {u"a$b", false},        {u"it's", false},        {u"a!b", false},
      {u"a=b", false},       {u"a~b", false},        {u"a:b", false},         {u"a[1]", false},
      {u"abc1", false},      {u"A1", false},         {u"xfd1048576", false},  {u"R", false},
      {u"c", false},         {u"RC", false},         {u"R1C1", false},        {u"r2c16384", false},
      {u"R5", false},        {u"C7", false},         {WideString(255, u'n'), true},
      {WideString(256, u'n'), false},
  };
  // The name is printed on failure, since all cases share this one line.
  for (const Case& c : cases) EXPECT_EQ(TXLSCustomNames::IsValidName(c.name), c.valid) << WideToUtf8(c.name);
}

// The members are initialized in the order declared, so book has to come first: the list and both
// sheets are taken from it.
struct NamesTest : ::testing::Test {
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  TXLSCustomNames& names = book->GetCustomNames();
  IXLSWorksheet* sheet1 = book->GetWorkSheets().Add();
  IXLSWorksheet* sheet2 = book->GetWorkSheets().Add();
};

TEST_F(NamesTest, NamesReadFromAFileGoToTheirSheetsList) {
  TXLSCustomName* total = names.Add(10, u"Total", nullptr, false, 0);
  // The same text is accepted because the sheet id sends it to sheet2's list, and the workbook's
  // own count stays at 1.
  TXLSCustomName* local = names.Add(3, u"Total", nullptr, true, sheet2->GetSheetID());
  ASSERT_NE(total, nullptr);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(names.Count(), 1);
  TXLSCustomNames* child = names.GetChild(sheet2->GetSheetID());
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Count(), 1);
  EXPECT_EQ(&local->GetParent(), child);
  EXPECT_EQ(local->GetSheetID(), sheet2->GetSheetID());
  EXPECT_TRUE(local->GetIsHidden());
  // Ids are shared by the whole tree, so either list finds a name stored in the other.
  EXPECT_EQ(names.GetItemByID(3), local);
  EXPECT_EQ(child->GetItemByID(10), total);
  EXPECT_EQ(child->Add(4, u"x", nullptr, false, 0), nullptr);  // a sheet's list keeps to its own id
  EXPECT_EQ(names.Add(10, u"Again", nullptr, false, 0), nullptr);  // id taken
  // Sheet lists do not nest: a child cannot have children.
  EXPECT_EQ(child->GetOrCreateChild(5), nullptr);
  // GetChild only looks. It does not create a list for a sheet that has none.
  EXPECT_EQ(names.GetChild(sheet1->GetSheetID()), nullptr);
}

TEST_F(NamesTest, FileNamesAreKeptAsTheyAre) {
  EXPECT_NE(names.Add(1, u"1 odd name", nullptr, false, 0), nullptr);
  EXPECT_NE(names.Add(2, u"abc1", nullptr, false, 0), nullptr);
  // Positions start at 1, so both 0 and 3 are outside a list of two.
  EXPECT_EQ(names.GetItem(1)->GetName(), u"1 odd name");
  EXPECT_EQ(names.GetItem(2)->GetIndex(), 2);
  EXPECT_EQ(names.GetItem(3), nullptr);
  EXPECT_EQ(names.GetItem(0), nullptr);
}

TEST_F(NamesTest, LookupIgnoresLetterCase) {
  names.Add(1, u"Total", nullptr, false, 0);
  EXPECT_EQ(names.GetItemByName(u"TOTAL"), names.GetItem(1));
  EXPECT_EQ(names.GetItemByName(u"tot"), nullptr);
  EXPECT_EQ(names.GetNameIDByName(u"total", 0), 1);
  EXPECT_EQ(names.GetNameByID(1), u"Total");
  EXPECT_EQ(names.GetNameByID(2), u"");
  EXPECT_EQ(names.GetSheetIDByNameID(1), 0);
  // -1 means an unknown id, whereas 0 is the valid answer for a workbook name.
  EXPECT_EQ(names.GetSheetIDByNameID(2), -1);
  // The name has not been written, so it has no store index.
  EXPECT_EQ(names.GetStoreIndexByID(1), -1);
}

TEST_F(NamesTest, SheetNamesShadowWorkbookNames) {
  const int id1 = sheet1->GetSheetID(), id2 = sheet2->GetSheetID();
  names.Add(1, u"Total", nullptr, false, 0);
  names.Add(2, u"Total", nullptr, false, id2);
  names.Add(3, u"Rate", nullptr, false, id2);
  EXPECT_EQ(names.GetNameIDByName(u"Total", id2), 2);
  EXPECT_EQ(names.GetNameIDByName(u"Total", id1), 1);
  // Asking for sheet id 0 sees the workbook's names alone.
  EXPECT_EQ(names.GetNameIDByName(u"Total", 0), 1);
  EXPECT_EQ(names.GetNameIDByName(u"Rate", id1), -1);
  EXPECT_EQ(names.GetNameIDByName(u"Rate", id2), 3);
  TXLSCustomNames* child = names.GetChild(id2);
  EXPECT_EQ(child->GetNameIDByName(u"Total", id2), 2);
  EXPECT_EQ(child->GetNameIDByName(u"none", id2), -1);
  // The sheet's first name is id 2, the "Total" that hid the workbook's one.
  child->GetItem(1)->Delete();
  EXPECT_EQ(child->GetNameIDByName(u"Total", id2), 1);  // falls back to the workbook's
}

TEST_F(NamesTest, RenameRules) {
  names.Add(1, u"Alpha", nullptr, false, 0);
  TXLSCustomName* beta = names.Add(2, u"Beta", nullptr, false, 0);
  // Setting the identical text is reported as no change.
  EXPECT_FALSE(beta->SetName(u"Beta"));
  EXPECT_FALSE(beta->SetName(u"ALPHA"));
  EXPECT_FALSE(beta->SetName(u"a b"));
  EXPECT_FALSE(beta->SetName(u"B2"));
  // The duplicate check must skip the name itself, or changing only its letter case would be
  // refused.
  EXPECT_TRUE(beta->SetName(u"BETA"));  // same name in other letters
  EXPECT_TRUE(beta->SetName(u"Gamma"));
  EXPECT_EQ(names.GetItemByName(u"gamma"), beta);
  EXPECT_EQ(names.GetItemByName(u"beta"), nullptr);
  EXPECT_EQ(beta->GetName(), u"Gamma");
}

TEST_F(NamesTest, DeleteMovesLaterNamesDown) {
  const char16_t* texts[] = {u"One", u"Two", u"Three", u"Four"};
  for (int id = 1; id <= 4; ++id) names.Add(id, texts[id - 1], nullptr, false, 0);
  names.GetItem(2)->Delete();
  EXPECT_EQ(names.Count(), 3);
  EXPECT_EQ(names.GetItemByID(2), nullptr);
  // Positions close up after a deletion while ids stay: id 3 moves from position 3 to 2.
  EXPECT_EQ(names.GetItem(2)->GetNameID(), 3);
  EXPECT_EQ(names.GetItemByName(u"Four")->GetIndex(), 3);
  EXPECT_EQ(names.GetItemByName(u"Two"), nullptr);
  EXPECT_NE(names.Add(2, u"Two", nullptr, false, 0), nullptr);  // the id is free again for a file name
}

TEST_F(NamesTest, UserAddRefusals) {
  names.Add(1, u"Total", nullptr, false, 0);
  EXPECT_EQ(names.Add(u"total", u"=1", true), nullptr);
  EXPECT_EQ(names.Add(u"1abc", u"=1", true), nullptr);
  EXPECT_EQ(names.Add(u"abc1", u"=1", true), nullptr);
  // A formula has to begin with "=".
  EXPECT_EQ(names.Add(u"Fine", u"1", true), nullptr);
  EXPECT_EQ(names.Add(u"Fine", u"", true), nullptr);
  // A refused Add must leave nothing behind in the list.
  EXPECT_EQ(names.Count(), 1);
}

TEST_F(NamesTest, WrappersFindTheirNameAgain) {
  names.Add(1, u"Total", nullptr, false, 0);
  IXLSNames view = book->GetNames();
  EXPECT_EQ(view->GetCount(), 1);
  IXLSName byIndex = view->GetItem(1);
  IXLSName byName = view->GetItemByName(u"TOTAL");
  ASSERT_TRUE(byIndex);
  ASSERT_TRUE(byName);
  EXPECT_EQ(byName->GetName(), u"Total");
  EXPECT_TRUE(byName->GetVisible());
  byName->SetVisible(false);
  EXPECT_TRUE(names.GetItem(1)->GetIsHidden());
  EXPECT_FALSE(view->GetItem(2));
  EXPECT_EQ(view->GetItem(Variant(int32_t{1}))->GetName(), u"Total");
  EXPECT_EQ(view->GetItem(Variant(u"total"))->GetName(), u"Total");
  // A numeric Variant is taken as a position, and position 2 is past the single name.
  EXPECT_FALSE(view->GetItem(Variant(2.0)));
  EXPECT_FALSE(view->GetItem(Variant::Null()));
  EXPECT_TRUE(byIndex->SetName(u"Sum"));
  // Both wrappers refer to the same name, so a rename through one is seen by the other.
  EXPECT_EQ(byName->GetName(), u"Sum");
  byIndex->Delete();
  EXPECT_FALSE(byName->IsValid());
  EXPECT_EQ(byName->GetName(), u"");
  EXPECT_EQ(byName->GetIndex(), -1);
  EXPECT_FALSE(byName->SetName(u"Back"));
  // Deleting through a wrapper whose name is already gone has no effect.
  byName->Delete();
  EXPECT_EQ(view->GetCount(), 0);
}

TEST_F(NamesTest, WrappersOfReplacedNamesOrDeletedSheetsHoldNothing) {
  names.Add(1, u"Total", nullptr, false, 0);
  names.Add(2, u"Local", nullptr, false, sheet2->GetSheetID());
  IXLSName total = book->GetNames()->GetItem(1);
  IXLSNames sheetView = sheet2->GetNames();
  EXPECT_EQ(sheetView->GetCount(), 1);
  EXPECT_EQ(sheetView->GetItemByName(u"local")->GetName(), u"Local");
  sheet2->Delete();
  // The view outlives its sheet and reads as empty, even though the names themselves are kept.
  EXPECT_EQ(sheetView->GetCount(), 0);
  EXPECT_FALSE(sheetView->GetItem(1));
  EXPECT_FALSE(sheetView->Add(u"New", u"=1"));
  EXPECT_EQ(names.GetItemByID(2)->GetName(), u"Local");  // the sheet's names stay in the workbook

  book->_Clear();
  // The new name takes the same id and position as the old one. The old wrapper must not attach
  // itself to it, so matching by id or position alone would not do.
  book->GetCustomNames().Add(1, u"Other", nullptr, false, 0);
  EXPECT_FALSE(total->IsValid());
  EXPECT_EQ(total->GetName(), u"");
}

TEST_F(NamesTest, ASheetsNamesViewMakesItsList) {
  IXLSNames view = sheet1->GetNames();
  EXPECT_EQ(view->GetCount(), 0);
  // Opening the view and reading its count is enough to create the sheet's list, unlike a bare
  // GetChild call.
  EXPECT_NE(names.GetChild(sheet1->GetSheetID()), nullptr);
}

}  // namespace
}  // namespace rz
