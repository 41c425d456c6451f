/*
 * Checks colour arithmetic and the lookup from a style colour to a plain RGB value or a palette
 * index. A style colour combines a type, a value and a tint; the manager finds the base colour in
 * the palette or theme and then applies the tint. Palette entries 8 to 63 are the settable ones,
 * and the API numbers them 1 to 56, so several expected numbers differ by 7.
 */
#include "model/xlscolor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/xlsrgb.h"

namespace rz {
namespace {

// Red is the lowest byte, so Rgb(0x12, 0x34, 0x56) is 0x563412 and not 0x123456.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

// Hue, lightness and saturation run on a scale up to 240. For 0x4F, 0x81, 0xBD the lightness is
// (189 + 79) * 240 / 510, about 126. Greys have saturation 0 and report hue 160, as they have none
// of their own.
TEST(XLSRgb, RGBToHLSVectors) {
  struct Row {
    int r, g, b, h, l, s;
  };
  const Row rows[] = {
      {128, 128, 128, 160, 120, 0}, {0, 0, 0, 160, 0, 0},     {255, 255, 255, 160, 240, 0},
      {255, 0, 0, 0, 120, 240},     {0, 255, 0, 80, 120, 240}, {0, 0, 255, 160, 120, 240},
      {0x4F, 0x81, 0xBD, 142, 126, 109},
  };
  for (const Row& r : rows) {
    int h, l, s;
    RGBToHLS(r.r, r.g, r.b, h, l, s);
    EXPECT_EQ(h, r.h) << r.r << "," << r.g << "," << r.b;
    EXPECT_EQ(l, r.l) << r.r << "," << r.g << "," << r.b;
    EXPECT_EQ(s, r.s) << r.r << "," << r.g << "," << r.b;
  }
}

// The way back is not exact for greys: 128 has lightness 120, which is 127.5 in RGB and gives 127.
TEST(XLSRgb, HLSToRGBVectors) {
  struct Row {
    int h, l, s, r, g, b;
  };
  const Row rows[] = {{160, 120, 0, 127, 127, 127}, {0, 120, 240, 255, 0, 0}, {80, 120, 240, 0, 255, 0},
                      {160, 120, 240, 0, 0, 255},   {0, 180, 240, 255, 128, 128}};
  for (const Row& r : rows) {
    int red, green, blue;
    HLSToRGB(r.h, r.l, r.s, red, green, blue);
    EXPECT_EQ(red, r.r) << r.h << "," << r.l << "," << r.s;
    EXPECT_EQ(green, r.g) << r.h << "," << r.l << "," << r.s;
    EXPECT_EQ(blue, r.b) << r.h << "," << r.l << "," << r.s;
  }
}

// A positive tint moves the lightness toward white, a negative one toward black. Pure red has
// lightness 120; halfway to 240 is 180, which is the last row of the table above. NaN counts as no
// tint.
TEST(XLSRgb, TintAndShadeVectors) {
  struct Row {
    uint32_t rgb;
    double t;
    uint32_t expected;
  };
  const Row rows[] = {
      {Rgb(255, 0, 0), 0.5, Rgb(255, 128, 128)},
      {Rgb(255, 0, 0), -0.5, Rgb(128, 0, 0)},
      {Rgb(0x12, 0x34, 0x56), 1.0, Rgb(255, 255, 255)},
      {Rgb(0x12, 0x34, 0x56), -1.0, 0},
      {0xAB123456, 0.0, 0xAB123456},  // unchanged bit for bit, high byte included
      {Rgb(255, 0, 0), 7.0, Rgb(255, 255, 255)},  // clamped to 1
      {Rgb(255, 0, 0), std::numeric_limits<double>::quiet_NaN(), Rgb(255, 0, 0)},
  };
  for (const Row& r : rows) EXPECT_EQ(ApplyTintAndShade(r.rgb, r.t), r.expected) << std::hex << r.rgb << " " << r.t;
}

TEST(TXLSStyleColor, AssignValidatesTypeAndClampsTint) {
  TXLSStyleColor c;
  EXPECT_TRUE(c.IsNone());
  EXPECT_THROW(c.Assign(3, 5, 0.0), Exception);
  // The type is checked before anything is stored, so the failed call leaves the colour as it was.
  EXPECT_TRUE(c.IsNone());
  c.Assign(ColorTypeRGB, 5, 2.0);
  EXPECT_EQ(c.GetTintAndShade(), 1.0);
  c.Assign(ColorTypeRGB, 5, std::nan(""));
  // A NaN tint must become 0, because NaN differs from itself and a colour holding it would not
  // equal its own copy.
  EXPECT_EQ(c.GetTintAndShade(), 0.0);
  EXPECT_FALSE(c.IsNone());
  EXPECT_TRUE(c.IsEqual(ColorTypeRGB, 5, 0.0));
  const TXLSStyleColor d(ColorTypeRGB, 5);
  EXPECT_EQ(c, d);
  // Equal colours must have equal hashes, or a hashed table would store the same colour twice.
  EXPECT_EQ(c._GetHashCode(), d._GetHashCode());
  EXPECT_FALSE(c == TXLSStyleColor(ColorTypeTheme, 5));
}

class ColorManagerTest : public ::testing::Test {
 protected:
  // The tests need known palette colours, so the default palette is loaded before each of them.
  ColorManagerTest() { cm.SetPaletteXL97(); }
  TXLSColorManager cm;
};

TEST_F(ColorManagerTest, NearestPaletteEntry) {
  struct Row {
    uint32_t rgb;
    int index;
  };
  const Row rows[] = {{Rgb(0, 0, 0), 1},          {Rgb(255, 255, 255), 2},    {Rgb(0, 0, 0x7F), 11},
                      {Rgb(0xFF, 0x7F, 0x7F), 22}, {Rgb(0x33, 0x33, 0x34), 56}, {Rgb(0xC1, 0xC1, 0xC1), 15}};
  // The inputs are slightly off a palette colour or exactly on one; the result is the API index,
  // counted from 1.
  for (const Row& r : rows) EXPECT_EQ(cm.GetPaletteColorIndex(r.rgb), r.index) << std::hex << r.rgb;
}

TEST_F(ColorManagerTest, PaletteAccessByApiIndex) {
  EXPECT_EQ(cm.GetPaletteColor(0), 0u);
  EXPECT_EQ(cm.GetPaletteColor(3), Rgb(255, 0, 0));
  // Reading an index outside the palette gives 0, while writing one throws, as the tests below
  // show.
  EXPECT_EQ(cm.GetPaletteColor(57), 0u);
  EXPECT_EQ(cm.GetPaletteColor(ColorIndexAutomatic), XLSSysColor(SysColorWindowText));
  EXPECT_EQ(cm.GetPaletteColor(80), Rgb(0xFF, 0xFF, 0xE1));
  EXPECT_EQ(cm.GetPaletteColor(1000), 0u);
  EXPECT_THROW(cm.SetPaletteColor(57, 0), Exception);
  EXPECT_THROW(cm.SetPaletteColor(0, 0), Exception);
  // EXPECT_THROW would not show the message, which has to carry the rejected index.
  try {
    cm.SetPaletteColor(-3, 0);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Invalid color index value! (-3)");
  }
  EXPECT_FALSE(cm.GetPaletteIsChanged());
  cm.SetPaletteColor(56, 0xFF123456);
  // API index 56 is entry 63, and the top byte of the given value is dropped.
  EXPECT_EQ(cm.GetPaletteValue(63), 0x123456u);
  EXPECT_TRUE(cm.GetPaletteIsChanged());
}

TEST_F(ColorManagerTest, ChangedFlagFollowsRealChanges) {
  cm.SetPaletteColor(1, 0);  // entry 8 is black already
  cm.SetPaletteValue(64, 0x123456);  // outside: ignored
  EXPECT_FALSE(cm.GetPaletteIsChanged());
  cm.SetPaletteColor(1, Rgb(1, 2, 3));
  cm.SetPaletteColor(1, 0);
  // The flag stays set although the palette is back to its default colours: it records that a
  // change took place, not a difference. Loading the default palette is what clears it.
  EXPECT_TRUE(cm.GetPaletteIsChanged());
  cm.SetPaletteXL97();
  EXPECT_FALSE(cm.GetPaletteIsChanged());
}

TEST_F(ColorManagerTest, PaletteRecordIsCappedAt56Colours) {
  std::vector<uint32_t> colors(60, Rgb(9, 9, 9));
  // The colours go into entries 8 to 63, which takes 56 of the 60. The rest is ignored without an
  // error.
  EXPECT_NO_THROW(cm.LoadPalette(colors));
  EXPECT_EQ(cm.GetPaletteValue(8), Rgb(9, 9, 9));
  EXPECT_EQ(cm.GetPaletteValue(63), Rgb(9, 9, 9));
  // The fixed entries below 8 are not touched by a load.
  EXPECT_EQ(cm.GetPaletteValue(7), Rgb(0, 255, 255));
}

TEST_F(ColorManagerTest, RGBOfStyleColours) {
  struct Row {
    TXLSStyleColor color;
    uint32_t rgb;
  };
  const Row rows[] = {
      {TXLSStyleColor(ColorTypePalette, 1), Rgb(255, 255, 255)},  // entry 1 itself, not entry 8
      {TXLSStyleColor(ColorTypePalette, 10), Rgb(255, 0, 0)},
      {TXLSStyleColor(ColorTypePalette, 0), 0},
      {TXLSStyleColor(ColorTypePalette, PaletteSysForeground), 0},
      {TXLSStyleColor(ColorTypePalette, PaletteSysBackground), Rgb(255, 255, 255)},
      {TXLSStyleColor(ColorTypePalette, PaletteSysTooltip), Rgb(0xFF, 0xFF, 0xE1)},
      {TXLSStyleColor(ColorTypePalette, PaletteAutomatic), 0},
      {TXLSStyleColor(ColorTypePalette, 10, 0.5), Rgb(255, 128, 128)},
      {TXLSStyleColor(ColorTypeTheme, 0), Rgb(255, 255, 255)},
      {TXLSStyleColor(ColorTypeTheme, 1), 0},
      {TXLSStyleColor(ColorTypeTheme, 4), Rgb(0x4F, 0x81, 0xBD)},
      {TXLSStyleColor(ColorTypeTheme, 12), 0},
      {TXLSStyleColor(ColorTypeTheme, 0xFFFFFFFF), 0},
      {TXLSStyleColor(ColorTypeRGB, Rgb(255, 0, 0), -0.5), Rgb(128, 0, 0)},
  };
  // Palette colours here use entry numbers, not API indexes: red is entry 10, which the API calls
  // 3. Unknown theme numbers give black, and the tint is applied after the lookup.
  for (const Row& r : rows)
    EXPECT_EQ(cm.GetRGBColor(r.color), r.rgb)
        << int(r.color.GetColorType()) << " " << r.color.GetColorValue() << " " << r.color.GetTintAndShade();
}

TEST_F(ColorManagerTest, StoredPaletteValues) {
  struct Row {
    TXLSStyleColor color;
    int index, stored;
  };
  const Row rows[] = {
      {TXLSStyleColor(ColorTypePalette, 12), 12, 12},
      {TXLSStyleColor(ColorTypePalette, 2), 10, 2},  // fixed red reads as the settable red
      {TXLSStyleColor(ColorTypePalette, PaletteAutomatic), 0x7FFF, 0x7FFF},
      {TXLSStyleColor(ColorTypePalette, 10, 0.5), 10, 29},
      {TXLSStyleColor(ColorTypeRGB, Rgb(255, 0, 0), 0.5), 29, 29},
      {TXLSStyleColor(ColorTypeRGB, Rgb(255, 0, 0)), 10, 10},
      {TXLSStyleColor(ColorTypeTheme, 4), 54, 54},  // 666699 is the nearest
  };
  for (const Row& r : rows) {
    // The index ignores the tint of a palette colour, but the stored value cannot, as the stored
    // form has no tint. Entry 10 at 0.5 is (255, 128, 128), so its index is 10 and its stored
    // value 29.
    EXPECT_EQ(cm.GetColorIndex(r.color), r.index) << r.color.GetColorValue();
    EXPECT_EQ(cm.GetColorIndexToSore(r.color), r.stored) << r.color.GetColorValue();
    // TransformColor changes its argument, so it works on a copy and the row stays intact for the
    // second mode.
    TXLSStyleColor c = r.color;
    cm.TransformColor(c, TransformModeBIFF8);
    EXPECT_TRUE(c.IsEqual(ColorTypePalette, static_cast<uint32_t>(r.stored), 0.0));
    c = r.color;
    cm.TransformColor(c, 0);
    // Any type and tint survive a mode that does not ask for palette colours.
    EXPECT_EQ(c, r.color);
  }
  EXPECT_EQ(cm.GetThemeColor(TXLSStyleColor(ColorTypeTheme, 7)), 7);
  // 0 is also a valid theme number, so the type has to be checked to tell the two apart.
  EXPECT_EQ(cm.GetThemeColor(TXLSStyleColor(ColorTypeRGB, 7)), 0);
}

TEST(TXLSThemeColors, DefaultScheme) {
  const TXLSThemeColors theme;
  EXPECT_TRUE(theme.IsSysColor(0));
  EXPECT_EQ(theme.GetThemeSysColor(0), SysColorWindow);
  EXPECT_EQ(theme.GetThemeSysColor(1), SysColorWindowText);
  // -1 marks a slot that holds an RGB value instead of a system colour.
  EXPECT_EQ(theme.GetThemeSysColor(2), -1);
  EXPECT_EQ(theme.GetThemeRGBColor(2), Rgb(0xEE, 0xEC, 0xE1));
  EXPECT_EQ(theme.GetThemeRGBColor(11), Rgb(0x80, 0x00, 0x80));
  EXPECT_EQ(theme.GetThemeRGBColor(0, -1.0), 0u);
  EXPECT_FALSE(theme.IsSysColor(-1));
  // The scheme has slots 0 to 11; beyond them the colour is 0, with no exception.
  EXPECT_EQ(theme.GetThemeRGBColor(12), 0u);
}

}  // namespace
}  // namespace rz
