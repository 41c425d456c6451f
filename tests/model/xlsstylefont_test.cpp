/*
 * Checks the font table from attribute setters to the bytes of font records. Setters return an
 * equal font if the table has one and add a font only otherwise. For a save, references are
 * counted, fonts are compared in the form the target format can hold, and the survivors get save
 * numbers that skip 4. Records are then fetched by position in the list, which is the save number
 * less one for fonts after the first four.
 */
#include "model/xlsstylefont.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/xlsblob.h"
#include "model/xlsstylerecord.h"

namespace rz {
namespace {

class FontsTest : public ::testing::Test {
 protected:
  FontsTest() {
    colors.SetPaletteXL97();
    for (int i = 0; i < 4; ++i) fonts.SetKeyItem(i, fonts.GetDefaultKey()->Clone());
    // The four fonts are equal, so the key is tied to index 0 to make lookups find the first of
    // them.
    fonts.SetKeyIndex(*fonts.GetDefaultKey(), 0);
  }
  // Compacts with every font used once.
  void Compact(int mode) {
    for (int i = 0; i < fonts.Count(); ++i) fonts.IncReferredCount(i);
    // Must be set before the unique list is built, because the mode decides which fonts count as
    // equal there. It is reset at the end so that later lookups compare full fonts again.
    fonts.SetTransformMode(mode);
    fonts.CreateUniqueList();
    fonts.CreateReferredList2();
    fonts.ClearUniqueList();
    fonts.SetTransformMode(0);
  }
  TXLSColorManager colors;
  TXLSStyleFonts fonts{colors};
};

TEST_F(FontsTest, SettersAnswerEqualFontsWithoutAdding) {
  const int bold = fonts.SetBold(0, true);
  EXPECT_EQ(bold, 4);
  EXPECT_EQ(fonts.SetBold(bold, true), bold);
  // Font 2 equals font 0, so its bold form is the entry already made at index 4.
  EXPECT_EQ(fonts.SetBold(2, true), bold);  // the bold twin is found
  EXPECT_EQ(fonts.SetBold(bold, false), 0);
  EXPECT_EQ(fonts.Count(), 5);
  EXPECT_EQ(fonts.GetRefCount(bold), 1);
}

TEST_F(FontsTest, AttributeRoundTrips) {
  // The two positions exclude each other: setting subscript clears superscript, but clearing
  // superscript leaves a subscript alone.
  const int sub = fonts.SetSubScript(fonts.SetSuperScript(0, true), true);
  EXPECT_TRUE(fonts.GetSubScript(sub));
  EXPECT_FALSE(fonts.GetSuperScript(sub));
  EXPECT_TRUE(fonts.GetSubScript(fonts.SetSuperScript(sub, false)));
  const int sized = fonts.SetSize(0, 10.5f);
  // Sizes are kept in twentieths of a point: 10.5 * 20 = 210. Oversized values stop at 65535, the
  // top of the 16-bit field.
  EXPECT_EQ(fonts.GetFont(sized).GetSizeTwips(), 210);
  EXPECT_EQ(fonts.GetSize(sized), 10.5f);
  EXPECT_EQ(fonts.GetFont(fonts.SetSize(0, 1e9f)).GetSizeTwips(), 65535);
  EXPECT_NE(fonts.SetName(0, u"arial"), 0);  // names compare with case
  EXPECT_EQ(fonts.SetName(0, u"Arial"), 0);
  EXPECT_EQ(fonts.GetUnderLine(fonts.SetUnderLine(0, UnderlineDoubleAccounting)), UnderlineDoubleAccounting);
  // An index outside the table answers with the default font instead of failing.
  EXPECT_EQ(fonts.GetName(99), u"Arial");
  EXPECT_EQ(fonts.GetSize(99), 10.0f);
}

TEST_F(FontsTest, ColourIndexes) {
  struct Row {
    int set;
    uint32_t stored;
    int get;
  };
  // Indexes 1 to 56 map to entries seven higher, as 3 to 10 and 56 to 63. Automatic has its own
  // stored value, and 0 reads back as none.
  const Row rows[] = {{3, 10, 3}, {56, 63, 56}, {ColorIndexAutomatic, 0x7FFF, ColorIndexAutomatic},
                      {ColorIndexNone, 0, ColorIndexNone}, {0, 0, ColorIndexNone}};
  for (const Row& r : rows) {
    const int i = fonts.SetColorIndex(0, r.set);
    EXPECT_TRUE(fonts.GetFont(i).GetColor().IsEqual(ColorTypePalette, r.stored, 0.0)) << r.set;
    EXPECT_EQ(fonts.GetColorIndex(i), r.get) << r.set;
  }
  auto fixedRed = CloneAs(fonts.GetFont(0));
  fixedRed->Color() = TXLSStyleColor(ColorTypePalette, 2);  // as a file may store it
  // Entry 2 reads as the same interface index as entry 10.
  EXPECT_EQ(fonts.GetColorIndex(fonts.SetFont(-1, std::move(fixedRed))), 3);
  // An index outside the range leaves the font as it was.
  EXPECT_EQ(fonts.SetColorIndex(0, 57), 0);
  EXPECT_EQ(fonts.SetColorIndex(0, -1), 0);
  const int rgb = fonts.SetColor(0, 0x0000FF);
  EXPECT_EQ(fonts.GetColorIndex(rgb), 3);
  EXPECT_EQ(fonts.GetColor(rgb), 0x0000FFu);
  const int tinted = fonts.SetTintAndShade(rgb, 3.0);
  // The tint is limited to 1.0, which lightens the red fully to white.
  EXPECT_EQ(fonts.GetTintAndShade(tinted), 1.0);
  EXPECT_EQ(fonts.GetColor(tinted), 0xFFFFFFu);
  EXPECT_EQ(fonts.GetThemeColor(fonts.SetThemeColor(0, 5)), 5);
}

TEST_F(FontsTest, BinaryTransformMergesFontsOfTheSamePaletteEntry) {
  const int a = fonts.SetColor(0, 0x0000FF);
  const int b = fonts.SetColor(0, 0x0101FE);  // nearest entry: red too
  ASSERT_NE(a, b);
  Compact(TransformModeBIFF8);
  // BIFF8 stores palette entries, so both reds become one record next to the four default fonts,
  // which are not merged. With mode 0 the two stay apart, giving 6.
  EXPECT_EQ(fonts.GetReferredListSize(), 5);
  EXPECT_EQ(fonts.GetSaveIndex(a), fonts.GetSaveIndex(b));
  EXPECT_EQ(fonts.GetOrigIndex(b), b);
  Compact(0);
  EXPECT_EQ(fonts.GetReferredListSize(), 6);
}

TEST_F(FontsTest, SaveNumbersLeaveOutFour) {
  fonts.SetBold(0, true);
  fonts.SetItalic(0, true);
  Compact(0);
  // The fifth font gets number 5 because BIFF font numbering has no 4.
  const int expected[] = {0, 1, 2, 3, 5, 6};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(fonts.GetSaveIndex(i), expected[i]) << i;
  EXPECT_EQ(fonts.GetSaveIndex(50), 0);
}

TEST_F(FontsTest, FontRecords) {
  const int i = fonts.SetName(fonts.SetColor(fonts.SetBold(0, true), 0x0000FF), WideString(31, u'x'));
  const int huge = fonts.SetName(0, WideString(300, u'y'));
  Compact(0);
  const auto r = fonts.GetFontData(fonts.GetSaveIndex(i) - 1, FileFormatBIFF8, 1252);
  // 20 bytes of header and fixed fields plus 31 characters of two bytes. The length word after the
  // id leaves out the 4 header bytes, hence 78.
  ASSERT_EQ(r->GetDataSize(), 82u);
  EXPECT_EQ(r->GetWord(0), 0x0031);
  EXPECT_EQ(r->GetWord(2), 78);
  EXPECT_EQ(r->GetWord(4), 200);
  EXPECT_EQ(r->GetWord(8), 10);   // red: entry 10
  EXPECT_EQ(r->GetWord(10), 700);
  EXPECT_EQ(r->GetByte(18), 31);
  EXPECT_EQ(r->GetByte(19), 1);
  EXPECT_EQ(r->GetWideString(20, 62), WideString(31, u'x'));
  const auto plain = fonts.GetFontData(0, FileFormatBIFF8, 1252);
  EXPECT_EQ(plain->GetWord(8), 0x7FFF);
  const auto cut = fonts.GetFontData(fonts.GetSaveIndex(huge) - 1, FileFormatBIFF8, 1252);
  // The name length is a single byte, so 300 characters are cut to 255.
  EXPECT_EQ(cut->GetByte(18), 255);
  EXPECT_EQ(cut->GetDataSize(), 20u + 510u);
}

TEST_F(FontsTest, Biff5RecordUsesTheGivenCodePage) {
  const int i = fonts.SetName(0, u"\u0410\u0411");
  Compact(0);
  const auto r = fonts.GetFontData(4, FileFormatBIFF5, 1251);
  // BIFF5 has no flag byte before the name and one byte per character: 19 + 2. Under code page
  // 1251 the two Cyrillic letters become 0xC0 and 0xC1.
  ASSERT_EQ(r->GetDataSize(), 21u);
  EXPECT_EQ(r->GetByte(18), 2);
  EXPECT_EQ(r->GetByte(19), 0xC0);
  EXPECT_EQ(r->GetByte(20), 0xC1);
  EXPECT_EQ(fonts.GetSaveIndex(i), 5);
}

}  // namespace
}  // namespace rz
