/*
 * Checks the page setup's defaults, the ranges its setters accept, and how its settings affect
 * each other. Zoom and fit to pages share one scaling switch, so setting one turns the other off.
 * Print areas and titles can be given as numbers or as text, and they make the setup ask its host
 * sheet for an extern id, which it then keeps. A refused value leaves the earlier one in place and
 * raises no exception.
 */
#include "model/xlspagesetup.h"

#include <gtest/gtest.h>

#include <cmath>

namespace rz {
namespace {

// Counts the requests, so a test can tell an id taken once from one taken again or not at all.
struct FakeSheet : TXLSPageSetupHost {
  int calls = 0;
  int GetOwnExternID() override {
    ++calls;
    return 7;
  }
};

struct PageSetupTest : ::testing::Test {
  // Must stay declared before setup, which receives its address: members are built in this order
  // and destroyed in reverse, so the host outlives the fixture's reference.
  FakeSheet sheet;
  IXLSPageSetup setup = MakeXLS<TXLSPageSetup>(&sheet);
};

TEST_F(PageSetupTest, Defaults) {
  EXPECT_EQ(setup->GetOrientation(), 1);
  EXPECT_EQ(setup->GetOrder(), 0);
  EXPECT_EQ(setup->GetPaperSize(), 256);
  EXPECT_EQ(setup->GetHeaderMargin(), 0.5);
  EXPECT_EQ(setup->GetFooterMargin(), 0.5);
  EXPECT_EQ(setup->GetBottomMargin(), 1.0);
  EXPECT_EQ(setup->GetTopMargin(), 1.0);
  EXPECT_EQ(setup->GetLeftMargin(), 0.75);
  EXPECT_EQ(setup->GetRightMargin(), 0.75);
  EXPECT_EQ(setup->GetZoomPercent(), 100);
  EXPECT_FALSE(setup->GetScaleToFit());
  EXPECT_FALSE(setup->GetIsFitToPages());
  EXPECT_FALSE(setup->HasPrintArea());
  EXPECT_FALSE(setup->HasPrintTitles());
  // -1 means that no id has been taken from the host yet.
  EXPECT_EQ(setup->GetExternID(), -1);
}

TEST_F(PageSetupTest, PlainValuesReadBack) {
  setup->SetOrientation(2);
  setup->SetOrder(1);
  setup->SetPaperSize(9);
  setup->SetLeftMargin(0.25);
  setup->SetTopMargin(2);
  setup->SetHeaderMargin(0.1);
  setup->SetCenterHeader(u"&P of &N");
  setup->SetLeftFooter(u"left");
  setup->SetRightFooter(u"right");
  setup->SetPrintGridlines(true);
  setup->SetCenterVertically(true);
  setup->SetBlackAndWhite(true);
  EXPECT_EQ(setup->GetOrientation(), 2);
  EXPECT_EQ(setup->GetOrder(), 1);
  EXPECT_EQ(setup->GetPaperSize(), 9);
  EXPECT_EQ(setup->GetLeftMargin(), 0.25);
  EXPECT_EQ(setup->GetTopMargin(), 2);
  EXPECT_EQ(setup->GetHeaderMargin(), 0.1);
  EXPECT_EQ(setup->GetCenterHeader(), u"&P of &N");
  EXPECT_EQ(setup->GetLeftFooter(), u"left");
  EXPECT_EQ(setup->GetRightFooter(), u"right");
  EXPECT_TRUE(setup->GetPrintGridlines());
  EXPECT_TRUE(setup->GetCenterVertically());
  EXPECT_FALSE(setup->GetCenterHorizontally());
  EXPECT_TRUE(setup->GetBlackAndWhite());
  // The default 256 is also a valid argument, so a chosen paper size can be undone.
  setup->SetPaperSize(256);
  EXPECT_EQ(setup->GetPaperSize(), 256);
}

TEST_F(PageSetupTest, InvalidValuesAreIgnored) {
  setup->SetOrientation(0);
  setup->SetOrientation(3);
  setup->SetOrder(2);
  setup->SetPaperSize(-1);
  setup->SetPaperSize(70000);
  setup->SetLeftMargin(-1);
  // Comparisons with NaN are false, so a plain test for values below zero would let it through.
  setup->SetRightMargin(std::nan(""));
  EXPECT_EQ(setup->GetOrientation(), 1);
  EXPECT_EQ(setup->GetOrder(), 0);
  EXPECT_EQ(setup->GetPaperSize(), 256);
  EXPECT_EQ(setup->GetLeftMargin(), 0.75);
  EXPECT_EQ(setup->GetRightMargin(), 0.75);
}

TEST_F(PageSetupTest, ZoomIsRangeCheckedNotTruncated) {
  struct Case {
    double value;
    int zoom;
  };
  // The value is rounded first and then checked against 10 to 400: 9.6 becomes 10 and is accepted.
  // Halves go to the even number, so 55.5 and 56.5 both give 56. 65586 cut to 16 bits would be a
  // valid 50, hence the check on the full value.
  const Case cases[] = {{5, 100}, {10, 10}, {400, 400}, {401, 100}, {65536 + 50, 100}, {55.5, 56}, {56.5, 56}, {9.6, 10}, {-100, 100}};
  for (const Case& c : cases) {
    // A new object per case makes a refused value show up as the default 100 and not as the
    // previous case's zoom.
    FakeSheet s;
    TXLSPageSetup p(&s);
    p.SetZoomPercent(c.value);
    EXPECT_EQ(p.GetZoomPercent(), c.zoom) << c.value;
  }
}

TEST_F(PageSetupTest, ZoomAndFitToPagesSwitchScaling) {
  setup->SetZoomEnabled(false);
  EXPECT_TRUE(setup->GetScaleToFit());
  setup->SetZoomPercent(80);
  EXPECT_FALSE(setup->GetScaleToFit());
  EXPECT_EQ(setup->GetZoomPercent(), 80);

  // Giving a page count is enough to switch scaling from zoom to fit.
  setup->SetFitToPagesWideCount(2);
  EXPECT_TRUE(setup->GetScaleToFit());
  EXPECT_TRUE(setup->GetIsFitToPages());
  EXPECT_EQ(setup->GetFitToPagesWideCount(), 2);
  setup->SetFitToPagesTallCount(40000);  // past the field's range
  EXPECT_EQ(setup->GetFitToPagesTallCount(), 0);
  // A fractional count is stored as a whole number, here 2.
  setup->SetFitToPagesTallCount(2.5);
  EXPECT_EQ(setup->GetFitToPagesTallCount(), 2);

  setup->SetZoomEnabled(true);
  EXPECT_FALSE(setup->GetScaleToFit());
  // Switching zoom on left the wide count of 2 stored, so enabling it again brings it back.
  // Disabling it sets the count to 0.
  setup->SetFitToPagesWideEnabled(true);
  EXPECT_TRUE(setup->GetScaleToFit());
  EXPECT_EQ(setup->GetFitToPagesWideCount(), 2);
  setup->SetFitToPagesWideEnabled(false);
  EXPECT_FALSE(setup->GetScaleToFit());
  EXPECT_EQ(setup->GetFitToPagesWideCount(), 0);
  // GetIsFitToPages looks at the counts and not at the scaling switch, so it can be true while
  // GetScaleToFit is false.
  EXPECT_TRUE(setup->GetIsFitToPages());  // the tall count is still 2
  setup->SetFitToPagesTallEnabled(false);
  EXPECT_FALSE(setup->GetIsFitToPages());
}

TEST_F(PageSetupTest, ScalingAsVariants) {
  // Zoom reads as an integer while zoom is in force and as a Boolean while fit to pages is on. A
  // page count of 0 likewise reads as False.
  EXPECT_EQ(setup->GetZoom().VarType(), varInteger);
  EXPECT_EQ(setup->GetZoom().AsInteger(), 100);
  EXPECT_TRUE(setup->GetFitToPagesTall().IsBoolean());
  EXPECT_FALSE(setup->GetFitToPagesTall().AsBoolean());

  setup->SetZoom(Variant(false));  // Zoom := False turns scaling to fit on
  EXPECT_TRUE(setup->GetScaleToFit());
  EXPECT_TRUE(setup->GetZoom().IsBoolean());
  setup->SetZoom(Variant(true));
  EXPECT_FALSE(setup->GetScaleToFit());
  setup->SetZoom(Variant(int32_t{5}));
  // Text is not converted to a number, so this is ignored just like the 5 before it, which is
  // below the minimum of 10.
  setup->SetZoom(Variant(u"75"));
  EXPECT_EQ(setup->GetZoom().AsInteger(), 100);
  setup->SetZoom(Variant(75.0));
  EXPECT_EQ(setup->GetZoom().AsInteger(), 75);

  setup->SetFitToPagesWide(Variant(int32_t{3}));
  EXPECT_TRUE(setup->GetScaleToFit());
  EXPECT_EQ(setup->GetFitToPagesWide().AsInteger(), 3);
  EXPECT_TRUE(setup->GetZoom().IsBoolean());
  setup->SetFitToPagesWide(Variant(false));
  EXPECT_FALSE(setup->GetScaleToFit());
  EXPECT_FALSE(setup->GetFitToPagesWide().AsBoolean());
  // True turns fitting on but supplies no number, so the count stays 0.
  setup->SetFitToPagesTall(Variant(true));
  EXPECT_TRUE(setup->GetScaleToFit());
  EXPECT_EQ(setup->GetFitToPagesTallCount(), 0);
  setup->SetFitToPagesTall(Variant(int32_t{70000}));
  EXPECT_EQ(setup->GetFitToPagesTallCount(), 0);
}

TEST_F(PageSetupTest, PrintAreaCornersMustBeOrderedAndInsideTheGrid) {
  // The order is row, column, row, column, counted from 0, so this is A1:C10.
  setup->SetPrintArea(0, 0, 9, 2);
  EXPECT_EQ(setup->GetPrintAreaRowMin(), 0);
  EXPECT_EQ(setup->GetPrintAreaRowMax(), 9);
  EXPECT_EQ(setup->GetPrintAreaColMin(), 0);
  EXPECT_EQ(setup->GetPrintAreaColMax(), 2);
  EXPECT_EQ(setup->GetExternID(), 7);
  // Reversed corners, a row past the grid, a column past the grid, and a negative row. The whole
  // call is refused, so no corner changes.
  const int refused[][4] = {{9, 2, 0, 0}, {0, 0, 1048576, 0}, {0, 0, 0, 16384}, {-1, 0, 0, 0}};
  for (const auto& r : refused) {
    setup->SetPrintArea(r[0], r[1], r[2], r[3]);
    EXPECT_EQ(setup->GetPrintAreaRowMax(), 9);
    EXPECT_EQ(setup->GetPrintAreaColMax(), 2);
  }
  setup->ClearPrintArea();
  EXPECT_FALSE(setup->HasPrintArea());
  EXPECT_EQ(setup->GetPrintAreaColMax(), -1);
}

TEST_F(PageSetupTest, PrintTitlesTakeTheExternIDOnce) {
  // Title rows and columns count from 1, unlike the print area's corners.
  setup->SetPrintTitleRows(1, 2);
  setup->SetPrintTitleColumns(1, 3);
  EXPECT_EQ(setup->GetPrintTitleRowFrom(), 1);
  EXPECT_EQ(setup->GetPrintTitleRowTo(), 2);
  EXPECT_EQ(setup->GetPrintTitleColumnFrom(), 1);
  EXPECT_EQ(setup->GetPrintTitleColumnTo(), 3);
  EXPECT_EQ(setup->GetExternID(), 7);
  // Two setters ran but the host was asked once, because the id is kept.
  EXPECT_EQ(sheet.calls, 1);
  setup->SetPrintTitleRows(3, 2);
  setup->SetPrintTitleColumns(1, 16385);
  EXPECT_EQ(setup->GetPrintTitleRowTo(), 2);
  EXPECT_EQ(setup->GetPrintTitleColumnTo(), 3);
  // Zeros take the title rows away. Columns 1 to 3 remain, so there are still print titles.
  setup->SetPrintTitleRows(0, 0);
  EXPECT_EQ(setup->GetPrintTitleRowFrom(), 0);
  EXPECT_TRUE(setup->HasPrintTitles());
}

TEST_F(PageSetupTest, PrintAreaText) {
  struct Case {
    const char16_t* text;
    const char16_t* stored;  // nullptr: refused, the previous area stays
  };
  // Dollar signs are dropped and letter case is ignored. Reversed corners such as C10:A1 are
  // refused and not swapped.
  const Case cases[] = {
      {u"A1:C10", u"A1:C10"}, {u"$B$2", u"B2"},     {u"C10:A1", nullptr}, {u"A0", nullptr},
      {u"junk", nullptr},     {u"a1:xfd1048576", u"A1:XFD1048576"},       {u"A1:", nullptr},
  };
  for (const Case& c : cases) {
    // Puts a known area back before each case, so a refused text is recognised by D4 still being
    // there.
    setup->SetPrintArea(u"D4");
    setup->SetPrintArea(c.text);
    EXPECT_EQ(setup->GetPrintArea(), c.stored ? c.stored : u"D4") << WideToUtf8(c.text);
  }
  setup->SetPrintArea(u"A1:C10");
  EXPECT_EQ(setup->GetPrintAreaRowMax(), 9);
  EXPECT_EQ(setup->GetPrintAreaColMax(), 2);
  // Empty text clears the area, unlike malformed text, which is ignored.
  setup->SetPrintArea(u"");
  EXPECT_FALSE(setup->HasPrintArea());
  EXPECT_EQ(setup->GetPrintArea(), u"");
}

TEST_F(PageSetupTest, PrintTitleText) {
  EXPECT_EQ(setup->GetPrintTitleRows(), u"");
  EXPECT_EQ(setup->GetExternID(), 7);  // reading the titles takes the entry too
  setup->SetPrintTitleRows(u"$1:$2");
  EXPECT_EQ(setup->GetPrintTitleRowFrom(), 1);
  EXPECT_EQ(setup->GetPrintTitleRowTo(), 2);
  EXPECT_EQ(setup->GetPrintTitleRows(), u"$1:$2");
  // Neither a single number nor column letters form a row range, so both are ignored.
  setup->SetPrintTitleRows(u"5");
  setup->SetPrintTitleRows(u"A:B");
  EXPECT_EQ(setup->GetPrintTitleRows(), u"$1:$2");
  // Reversed columns are put in order here, unlike print area corners, and the text reads back
  // with dollar signs and capitals.
  setup->SetPrintTitleColumns(u"C:$a");
  EXPECT_EQ(setup->GetPrintTitleColumns(), u"$A:$C");
  setup->SetPrintTitleColumns(u"1:2");
  EXPECT_EQ(setup->GetPrintTitleColumns(), u"$A:$C");
}

TEST_F(PageSetupTest, DetachedSetupOutlivesItsSheet) {
  IXLSPageSetup kept = setup;
  // Cuts the link to the host. The setup still accepts a print area afterwards, but it cannot get
  // an id, so that stays -1 and the host is not called.
  kept->Detach();
  kept->SetPrintArea(0, 0, 1, 1);
  EXPECT_TRUE(kept->HasPrintArea());
  EXPECT_EQ(kept->GetExternID(), -1);
  EXPECT_EQ(sheet.calls, 0);
}

}  // namespace
}  // namespace rz
