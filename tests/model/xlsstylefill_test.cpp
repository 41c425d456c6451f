/*
 * Checks the fill table, whose setters return the index of an equal or new fill. The interior and
 * pattern colours swap places in storage: a solid fill keeps its interior colour as foreground,
 * other patterns keep it as background. Getters and pattern changes have to hide that swap. Fill 0
 * is the empty one, so an answer of 0 means the fill became empty again.
 */
#include "model/xlsstylefill.h"

#include <gtest/gtest.h>

#include "model/xlsblob.h"
#include "model/xlsstylerecord.h"

namespace rz {
namespace {

class FillsTest : public ::testing::Test {
 protected:
  FillsTest() {
    // Fills 0 and 1 are the same pair that a new workbook's default set begins with, empty and
    // gray.
    colors.SetPaletteXL97();
    fills.SetKeyItem(0, std::make_unique<TXLSStyleFill>());
    fills.SetKeyItem(1, std::make_unique<TXLSStyleFill>(PatternGray125));
  }
  // Looks at the colour as stored, without the swap that the interface getters apply to solid
  // fills.
  bool Stored(int Index, bool Fg, uint32_t Value) const {
    const TXLSStyleFill& f = fills.GetFill(Index);
    return (Fg ? f.GetFgColor() : f.GetBgColor()).IsEqual(ColorTypePalette, Value, 0.0);
  }
  TXLSColorManager colors;
  TXLSStyleFills fills{colors};
};

TEST_F(FillsTest, InteriorColourOnAnEmptyFillMakesItSolid) {
  // The setter takes a palette entry while the getter answers an interface index, hence 10 going
  // in and 3 coming out.
  const int i = fills.SetBgColorIndex(0, 10);
  EXPECT_EQ(fills.GetPatternType(i), PatternSolid);
  EXPECT_TRUE(Stored(i, true, 10));
  EXPECT_TRUE(Stored(i, false, 64));
  EXPECT_EQ(fills.GetBgColorIndex(i), 3);
  EXPECT_EQ(fills.GetFgColorIndex(i), ColorIndexAutomatic);
  EXPECT_EQ(fills.GetSideColor(i, fsInterior), 0x0000FFu);
  EXPECT_EQ(fills.SetBgColorIndex(0, 10), i);
  EXPECT_EQ(fills.SetBgColorIndex(i, 0), 0);
  const int pattern = fills.SetFgColorIndex(0, 12);
  // Only the pattern colour was given, so the interior side, stored as foreground, falls back to
  // entry 65.
  EXPECT_TRUE(Stored(pattern, true, 65));
  EXPECT_TRUE(Stored(pattern, false, 12));
}

TEST_F(FillsTest, PatternChangeKeepsInteriorAndPatternColours) {
  const int red = fills.SetBgColorIndex(0, 10);
  const int hatched = fills.SetPatternType(red, 2);
  // Pattern 2 is not solid, so interior entry 10 has moved from foreground to background. Going
  // back to solid moves it again and gives the very same fill.
  EXPECT_TRUE(Stored(hatched, false, 10));
  EXPECT_EQ(fills.GetBgColorIndex(hatched), 3);
  EXPECT_EQ(fills.SetPatternType(hatched, 2), hatched);
  const int solidAgain = fills.SetPatternType(hatched, 1);
  EXPECT_EQ(solidAgain, red);
  EXPECT_EQ(fills.SetPatternType(red, 0), 0);
  EXPECT_EQ(fills.GetPatternType(fills.SetPatternType(red, 130)), 2);  // taken and 127
}

TEST_F(FillsTest, EmptyFillsAreEqualWhateverTheirColours) {
  auto f = std::make_unique<TXLSStyleFill>();
  f->BgColor() = TXLSStyleColor(ColorTypeRGB, 0x123456);
  // An empty fill shows no colour, so the RGB value must not make a second entry.
  EXPECT_EQ(fills.SetFill(-1, std::move(f)), 0);
  EXPECT_EQ(fills.Count(), 2);
  EXPECT_EQ(fills.GetSideColorIndex(0, fsInterior), 0);
  EXPECT_EQ(fills.GetSideColor(0, fsPattern), 0u);
}

TEST_F(FillsTest, RgbThemeAndTintSetters) {
  const int rgb = fills.SetSideColor(0, fsInterior, 0x00FF00);
  EXPECT_EQ(fills.GetSideColor(rgb, fsInterior), 0x00FF00u);
  // The index is looked up in the palette from the RGB value; pure green is index 4.
  EXPECT_EQ(fills.GetSideColorIndex(rgb, fsInterior), 4);
  // Tint -1.0 darkens completely, so green turns black.
  const int tinted = fills.SetSideTintAndShade(rgb, fsInterior, -1.0);
  EXPECT_EQ(fills.GetSideColor(tinted, fsInterior), 0u);
  const int theme = fills.SetSideThemeColor(0, fsPattern, 4);
  EXPECT_EQ(fills.GetSideThemeColor(theme, fsPattern), 4);
  EXPECT_EQ(fills.GetPatternType(theme), PatternSolid);
}

TEST_F(FillsTest, RecordBits) {
  const int i = fills.SetBgColorIndex(0, 10);
  for (int k = 0; k < fills.Count(); ++k) fills.IncReferredCount(k);
  fills.CreateUniqueList();
  fills.CreateReferredList2();
  TXLSBlob r8(24);
  for (int k = 0; k < 24; ++k) r8.AddByte(0);
  fills.SetFillData(fills.GetSaveIndex(i), r8, FileFormatBIFF8);
  EXPECT_EQ(r8.GetLong(18), 1u << 26);
  // The foreground takes the low seven bits and the background the next seven: 10 + 64 * 128 =
  // 8202.
  EXPECT_EQ(r8.GetWord(22), 10u | 64u << 7);
  TXLSBlob r5(20);
  for (int k = 0; k < 20; ++k) r5.AddByte(0);
  fills.SetFillData(fills.GetSaveIndex(1), r5, FileFormatBIFF5);
  // BIFF5 packs both colours and the pattern into one value, with pattern 17 from bit 16.
  EXPECT_EQ(r5.GetLong(12), 64u | 65u << 7 | 17u << 16);
  fills.SetFillData(0, r5, FileFormatBIFF5);  // not saved: nothing written
  EXPECT_EQ(r5.GetLong(12), 64u | 65u << 7 | 17u << 16);
}

}  // namespace
}  // namespace rz
