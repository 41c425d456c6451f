/*
 * Exercises the ordered collection of sheets: adding, naming, finding, moving, deleting,
 * activating and selecting. Positions run from 1 and shift as sheets come and go, while a sheet's
 * id stays with it. Most tests build a few sheets with default names, change the order and compare
 * the full list of names. Bad positions and missing targets are expected to be harmless, either
 * doing nothing or adding at the end.
 */
#include "model/xlsworksheets.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/xlsworkbook.h"

namespace rz {
namespace {

struct SheetsTest : ::testing::Test {
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  IXLSWorkSheets& sheets = book->GetWorkSheets();

  // Also checks that each sheet reports the position it was fetched from, so every comparison of
  // names tests the numbering too.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (int i = 1; i <= sheets.Count(); ++i) {
      EXPECT_EQ(sheets.Get(i)->GetIndex(), i);
      out.push_back(WideToUtf8(sheets.Get(i)->GetName()));
    }
    return out;
  }
};

TEST_F(SheetsTest, DefaultNamesAndIdsAreNeverReused) {
  for (int i = 0; i < 3; ++i) sheets.Add();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Sheet1", "Sheet2", "Sheet3"}));
  EXPECT_EQ(sheets.Get(3)->GetSheetID(), 3);
  sheets.Delete(2);
  // The gap left by Sheet2 is not filled: both the name and the id go on from the highest number
  // given out, 3.
  IXLSWorksheet* added = sheets.Add();
  EXPECT_EQ(added->GetName(), u"Sheet4");
  EXPECT_EQ(added->GetSheetID(), 4);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Sheet1", "Sheet3", "Sheet4"}));
}

TEST_F(SheetsTest, DefaultNameSkipsTakenNamesIgnoringCase) {
  sheets.Add()->SetName(u"sheet2");
  // The second sheet would be called Sheet2, but "sheet2" already takes that name when case is
  // ignored, so the number moves on to 3.
  EXPECT_EQ(sheets.Add()->GetName(), u"Sheet3");
}

TEST_F(SheetsTest, FirstSheetBecomesActiveAndSelected) {
  EXPECT_EQ(sheets.GetActiveSheet(), nullptr);
  IXLSWorksheet* first = sheets.Add();
  sheets.Add();
  EXPECT_EQ(sheets.GetActiveSheet(), first);
  EXPECT_TRUE(first->GetSelected());
  EXPECT_FALSE(sheets.Get(2)->GetSelected());
}

TEST_F(SheetsTest, AddBeforeInsertsConsecutiveSheets) {
  sheets.Add();
  sheets.Add();
  sheets.Add();
  // The two new sheets take positions 2 and 3 and push Sheet2 to 4. The call returns the last one
  // added, hence index 3.
  IXLSWorksheet* last = sheets.Add(sheets.Get(2), nullptr, 2);
  EXPECT_EQ(last->GetIndex(), 3);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Sheet1", "Sheet4", "Sheet5", "Sheet2", "Sheet3"}));
  EXPECT_EQ(sheets.Add(nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(sheets.Count(), 5);
  sheets.Add(nullptr, sheets.Get(1));
  EXPECT_EQ(sheets.Get(2)->GetName(), u"Sheet6");
}

TEST_F(SheetsTest, AddBeforeAndAfterByIndexNameAndSheet) {
  sheets.Add();
  sheets.Add();
  // From Sheet1, Sheet2 the list becomes Sheet3, Sheet1, Sheet2, and then Sheet4 goes in third,
  // right after Sheet1. The unknown position 99 and the unknown name both append, giving 5 and 6.
  EXPECT_EQ(sheets.AddBefore(1)->GetIndex(), 1);
  EXPECT_EQ(sheets.AddAfter(u"SHEET1")->GetIndex(), 3);
  EXPECT_EQ(sheets.AddBefore(99)->GetIndex(), 5);
  EXPECT_EQ(sheets.AddAfter(u"missing")->GetIndex(), 6);
  IXLSWorksheet* two = sheets.Get(sheets.GetIndexByName(u"Sheet2"));
  EXPECT_EQ(sheets.AddAfter(two)->GetIndex(), two->GetIndex() + 1);
}

TEST_F(SheetsTest, SheetNameRules) {
  sheets.Add();
  IXLSWorksheet* sheet = sheets.Add();
  struct Case {
    const char16_t* name;
    bool accepted;
  };
  const Case cases[] = {
      {u"Report", true},
      {u"Sheet2", true},  // its own name
      {u"sheet2", true},  // its own name in other letters
      {u"Sheet1", false},
      {u"SHEET1", false},  // another sheet's name in other letters
      {u"", false},
      {u"'quoted", false},
      {u"quoted'", false},
      {u"it's", true},
      {u"a[b", false},
      {u"a]b", false},
      {u"a:b", false},
      {u"a*b", false},
      {u"a?b", false},
      {u"a/b", false},
      {u"a\\b", false},
      {u"1234567890123456789012345678901", true},    // 31 characters
      {u"12345678901234567890123456789012", false},  // 32 characters
      {u"Лист 1", true},
  };
  for (const Case& c : cases) {
    // Puts the known name back first, so a refused name leaves Sheet2 and cannot be confused with
    // one accepted earlier. The comparison is exact, so "sheet2" passes only if the change of
    // letter case was really stored.
    sheet->SetName(u"Sheet2");
    sheet->SetName(c.name);
    EXPECT_EQ(sheet->GetName() == c.name, c.accepted) << WideToUtf8(c.name);
  }
}

TEST_F(SheetsTest, LookupsIgnoreLetterCase) {
  sheets.Add()->SetName(u"Data");
  // A letter outside ASCII makes sure that case folding is not limited to A to Z.
  sheets.Add()->SetName(u"Ärger");
  EXPECT_EQ(sheets.GetIndexByName(u"DATA"), 1);
  EXPECT_EQ(sheets.GetIndexByName(u"ärger"), 2);
  EXPECT_EQ(sheets.GetIDByName(u"data"), 1);
  // The start of a name is not a match.
  EXPECT_EQ(sheets.GetIndexByName(u"Dat"), -1);
  EXPECT_EQ(sheets.GetIDByName(u"none"), -1);
  EXPECT_EQ(sheets.GetNameByID(2), u"Ärger");
  EXPECT_EQ(sheets.GetNameByID(9), u"");
  EXPECT_EQ(sheets.GetIndexByID(9), -1);
  EXPECT_EQ(sheets.Get(0), nullptr);
  EXPECT_EQ(sheets.Get(3), nullptr);
}

TEST_F(SheetsTest, MoveSheets) {
  for (int i = 0; i < 4; ++i) sheets.Add();
  sheets.Get(1)->Move(sheets.Get(3));  // right of it: lands before it
  EXPECT_EQ(Names(), (std::vector<std::string>{"Sheet2", "Sheet1", "Sheet3", "Sheet4"}));
  sheets.Get(4)->Move(sheets.Get(1));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Sheet4", "Sheet2", "Sheet1", "Sheet3"}));
  // Sheet4 goes from the front to the end, so the others each move down by one.
  sheets.Get(1)->Move(nullptr, sheets.Get(4));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Sheet2", "Sheet1", "Sheet3", "Sheet4"}));
  sheets.Get(4)->Move(nullptr, sheets.Get(1));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Sheet2", "Sheet4", "Sheet1", "Sheet3"}));
  // No target at all, position 0 and position 5 of four sheets must all leave the order unchanged.
  sheets.Get(2)->Move(nullptr, nullptr);
  sheets.MoveSheet(0, 2);
  sheets.MoveSheet(1, 5);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Sheet2", "Sheet4", "Sheet1", "Sheet3"}));
  EXPECT_EQ(sheets.Get(1)->GetNext()->GetName(), u"Sheet4");
  EXPECT_EQ(sheets.Get(1)->GetPrevious(), nullptr);
  EXPECT_EQ(sheets.Get(4)->GetNext(), nullptr);
}

TEST_F(SheetsTest, DeletingTheActiveSheetActivatesTheFirst) {
  for (int i = 0; i < 3; ++i) sheets.Add();
  sheets.Get(3)->Activate();
  EXPECT_TRUE(sheets.Get(3)->GetSelected());
  EXPECT_FALSE(sheets.Get(1)->GetSelected());
  sheets.Get(3)->Delete();
  EXPECT_EQ(sheets.GetActiveSheet(), sheets.Get(1));
  EXPECT_TRUE(sheets.Get(1)->GetSelected());
  // Two sheets are left, so 0 and 3 are just outside the valid positions and nothing is removed.
  sheets.Delete(0);
  sheets.Delete(3);
  EXPECT_EQ(sheets.Count(), 2);
  sheets.Delete(2);
  sheets.Delete(1);
  EXPECT_EQ(sheets.GetActiveSheet(), nullptr);
}

TEST_F(SheetsTest, SelectWithAndWithoutReplace) {
  for (int i = 0; i < 3; ++i) sheets.Add();
  // Without replacing, the second sheet joins the selection and the first stays active. The plain
  // call below drops the others and also moves the activation.
  sheets.Get(2)->Select(false);
  EXPECT_TRUE(sheets.Get(1)->GetSelected());
  EXPECT_TRUE(sheets.Get(2)->GetSelected());
  EXPECT_EQ(sheets.GetActiveSheet(), sheets.Get(1));
  sheets.Get(3)->Select();
  EXPECT_FALSE(sheets.Get(1)->GetSelected());
  EXPECT_FALSE(sheets.Get(2)->GetSelected());
  EXPECT_EQ(sheets.GetActiveSheet(), sheets.Get(3));
}

}  // namespace
}  // namespace rz
