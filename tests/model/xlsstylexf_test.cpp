/*
 * Checks the cell format table, which ties fonts, fills, borders, number formats and named styles
 * together by index. Setters take an XF index and a change, find or make the part, then answer an
 * equal or new XF and move one reference to it. Style XFs supply attributes and cell XFs derive
 * from them through a parent index. On save, references decide what is kept, the lists assign save
 * indexes, and the records are compared byte by byte.
 */
#include "model/xlsstylexf.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/xlsblob.h"
#include "model/xlsstylerecord.h"

namespace rz {
namespace {

// Takes the whole record including its id and length, so the expected arrays start with those four
// bytes.
std::vector<uint8_t> Bytes(const TXLSBlob& b) { return {b.GetBuff(), b.GetBuff() + b.GetDataSize()}; }

class XFsTest : public ::testing::Test {
 protected:
  XFsTest() {
    colors.SetPaletteXL97();
    xfs.CreateDefault();
  }
  TXLSColorManager colors;
  TXLSStyleXFs xfs{colors};
};

TEST_F(XFsTest, DefaultSetOfANewBinaryWorkbook) {
  EXPECT_EQ(xfs.Count(), 21);
  EXPECT_EQ(xfs.GetDefaultCount(), 21);
  EXPECT_EQ(xfs.GetFonts().Count(), 4);
  EXPECT_EQ(xfs.GetBorders().Count(), 1);
  EXPECT_EQ(xfs.GetFills().Count(), 2);
  EXPECT_EQ(xfs.GetFills().GetPatternType(1), PatternGray125);
  EXPECT_EQ(xfs.GetStyles().Count(), 6);
  for (int f = 5; f <= 8; ++f) EXPECT_TRUE(xfs.GetFormats().FmtExists(xfs.GetFormats().GetItem(f))) << f;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(xfs.GetFonts().GetName(i), u"Arial");
    EXPECT_EQ(xfs.GetFonts().GetSize(i), 10.0f);
  }
  struct Row {
    int xf, font, format;
    bool style;
    uint8_t used;
  };
  // XF 15 is the one cell format in the set, the rest being styles. In a style a clear bit of the
  // used mask marks an attribute the style supplies: 0 supplies them all, 0x3D only the font (bit
  // 1), 0x3E only the number format (bit 0).
  const Row rows[] = {{0, 0, 0, true, 0},     {1, 1, 0, true, 0x3D},  {2, 1, 0, true, 0x3D},  {3, 2, 0, true, 0x3D},
                      {4, 2, 0, true, 0x3D},  {5, 0, 0, true, 0x3D},  {14, 0, 0, true, 0x3D}, {15, 0, 0, false, 0},
                      {16, 1, 44, true, 0x3E}, {17, 1, 42, true, 0x3E}, {18, 1, 9, true, 0x3E}, {19, 1, 43, true, 0x3E},
                      {20, 1, 41, true, 0x3E}};
  for (const Row& r : rows) {
    const TXLSStyleXF& x = xfs.GetXF(r.xf);
    EXPECT_EQ(x.FFontIndex, r.font) << r.xf;
    EXPECT_EQ(x.FNumFormatIndex, r.format) << r.xf;
    EXPECT_EQ(x.IsStyleXF(), r.style) << r.xf;
    // A style has no parent, written as -1; a cell XF points to style 0.
    EXPECT_EQ(x.FParentStyleIndex, r.style ? -1 : 0) << r.xf;
    // Bit 0 is the locked flag and bit 2 marks a style XF, so a locked style has 5 and a locked
    // cell 1.
    EXPECT_EQ(x.FProtection, r.style ? 5 : 1) << r.xf;
    EXPECT_EQ(x.FUsedAttributes, r.used) << r.xf;
    EXPECT_EQ(x.FVerAlign, 2) << r.xf;
  }
  // The default fonts are equal: a lookup finds the first.
  EXPECT_EQ(xfs.GetFonts().SetFont(-1, CloneAs(xfs.GetFonts().GetFont(2))), 0);
}

TEST_F(XFsTest, DefaultSetOfANewOpenXmlWorkbook) {
  // The fixture has already built the binary defaults, which must go before another default set is
  // made.
  xfs._Clear();
  xfs.CreateDefault2007();
  EXPECT_EQ(xfs.Count(), 21);
  // The default count ends after XF 15 although 21 XFs exist. The ones behind it, checked at 16
  // and 20, hold a reference of their own.
  EXPECT_EQ(xfs.GetDefaultCount(), 16);
  EXPECT_EQ(xfs.GetFonts().GetName(0), u"Calibri");
  EXPECT_EQ(xfs.GetFonts().GetSize(3), 11.0f);
  EXPECT_EQ(xfs.GetFonts().GetName(100), u"Calibri");  // the default key too
  EXPECT_EQ(xfs.GetRefCount(16), 1);
  EXPECT_EQ(xfs.GetRefCount(20), 1);
  EXPECT_EQ(xfs.GetRefCount(15), 0);
}

TEST_F(XFsTest, EqualFormatsGiveOneIndex) {
  const int bold = xfs.SetFontBold(0, true, false);
  // 0 to 20 are the defaults, so a new format cannot get a lower index.
  EXPECT_GE(bold, 21);
  EXPECT_FALSE(xfs.GetXF(bold).IsStyleXF());
  // XF 0 is a style, so changing a cell that has it makes a cell XF with style 0 as parent and
  // does not copy the style flag.
  EXPECT_EQ(xfs.GetXF(bold).FParentStyleIndex, 0);
  EXPECT_TRUE(xfs.GetFontBold(bold));
  EXPECT_FALSE(xfs.GetFontBold(0));
  EXPECT_EQ(xfs.SetFontBold(bold, true, false), bold);
  // Another cell reaching the same format from XF 0 gets the same index.
  EXPECT_EQ(xfs.SetFontBold(0, true, false), bold);
  // The two changes from XF 0 each left a reference here; the call that changed nothing did not
  // add one.
  EXPECT_EQ(xfs.GetRefCount(bold), 2);
  // Undoing the change reaches an XF equal in every field but the font.
  const int plain = xfs.SetFontBold(bold, false, false);
  EXPECT_FALSE(xfs.GetFontBold(plain));
  EXPECT_EQ(xfs.GetRefCount(bold), 1);
}

TEST_F(XFsTest, CellXFWithoutOwnFontUnderAFontStyleShowsItsOwnFont) {
  auto x = TXLSStyleXFs::CreateNewXFormat();
  x->FParentStyleIndex = 16;
  x->FFontIndex = 2;
  const int i = xfs.SetXF(-1, std::move(x));
  EXPECT_EQ(xfs.GetFontIndex(i), 2);  // style 16 leaves the font to its cells
  // The same own font under style 0, which supplies the font, so the XF's font 2 is not shown.
  auto y = TXLSStyleXFs::CreateNewXFormat();
  y->FParentStyleIndex = 0;
  y->FFontIndex = 2;
  EXPECT_EQ(xfs.GetFontIndex(xfs.SetXF(-1, std::move(y))), 0);  // the Normal style's font
}

TEST_F(XFsTest, AlignmentRulesForIndent) {
  // An indent has no effect with general alignment, so setting one also sets left alignment (1).
  const int indented = xfs.SetIndentLevel(0, 3, false);
  EXPECT_EQ(xfs.GetHorAlign(indented), 1);
  EXPECT_EQ(xfs.GetIndentLevel(indented), 3);
  // Centring cannot carry an indent, so the level falls back to 0. A new indent then switches the
  // cell to left once more.
  const int centred = xfs.SetHorAlign(indented, 2, false);
  EXPECT_EQ(xfs.GetIndentLevel(centred), 0);
  const int again = xfs.SetIndentLevel(centred, 2, false);
  EXPECT_EQ(xfs.GetHorAlign(again), 1);
  EXPECT_EQ(xfs.GetIndentLevel(again), 2);
  // The level is limited to 15, the largest value of its four-bit field.
  EXPECT_EQ(xfs.GetIndentLevel(xfs.SetIndentLevel(0, 99, false)), 15);
  // The new XF keeps the alignment that applied before.
  const int wrapped = xfs.SetWrap(again, true, false);
  EXPECT_EQ(xfs.GetIndentLevel(wrapped), 2);
  EXPECT_TRUE(xfs.GetWrap(wrapped));
}

TEST_F(XFsTest, BorderMaskChangesEveryEdgeInOneXF) {
  const int before = xfs.Count();
  // The mask is a sum of edge bits, 1 + 2 + 4 + 8 = 15, and the edges are changed one after
  // another. Bit 16 is not in the mask and stays without a line.
  const int i = xfs.SetBorderLineStyle(0, 15, false, xlContinuous);
  for (int mask : {1, 2, 4, 8}) {
    EXPECT_EQ(xfs.GetBorderLineStyle(i, mask), xlContinuous) << mask;
    EXPECT_EQ(xfs.GetBorderColorIndex(i, mask), ColorIndexAutomatic) << mask;
  }
  EXPECT_EQ(xfs.GetBorderLineStyle(i, 16), xlLineStyleNone);
  EXPECT_EQ(xfs.GetBorderColorIndex(i, 0), ColorIndexNone);
  EXPECT_TRUE(xfs.GetBordersDefined(i));
  EXPECT_FALSE(xfs.GetBordersDefined(0));
  // Intermediate XFs are left without references.
  int referenced = 0;
  for (int x = before; x < xfs.Count(); ++x) referenced += xfs.GetRefCount(x);
  // Each step hands its reference to the next XF, so just the final one holds any. Without that,
  // the XFs in between would be saved too.
  EXPECT_EQ(referenced, 1);
  // Mask 0 names no edge, so nothing changes.
  EXPECT_EQ(xfs.SetBorderLineStyle(i, 0, false, xlDouble), i);
}

TEST_F(XFsTest, BorderTintArrivesEncoded) {
  const int i = xfs.SetBorderColorIndex(0, 8, false, 3);
  // The tint is passed as a scaled integer; 1500000000 must read back as 0.5.
  const int t = xfs.SetBorderTintAndShade(i, 8, false, 1500000000);
  EXPECT_DOUBLE_EQ(xfs.GetBorderTintAndShade(t, 8), 0.5);
}

TEST_F(XFsTest, NumberFormatsResolveToBuiltinOrOwnIndexes) {
  const int a = xfs.SetNumFormat(0, u"0.00", false);
  // The text matches built-in format 2, so no new format is made. The next one has no built-in
  // match and gets 164, the first custom id.
  EXPECT_EQ(xfs.GetNumFormatIndex(a), 2);
  const int b = xfs.SetNumFormat(0, u"0.000", false);
  EXPECT_EQ(xfs.GetNumFormatIndex(b), 164);
  const int d = xfs.SetNumFormat(0, u"dd.mm.yyyy", false);
  EXPECT_TRUE(xfs.IsDateFormat(d));
  EXPECT_FALSE(xfs.IsDateFormat(b));
  // Text that is not a number must throw, not set some default size.
  EXPECT_THROW(xfs.SetFontSize(0, u"big", false), EConvertError);
}

TEST_F(XFsTest, ProtectionThroughACellStaysACellXF) {
  // XF 0 carries the style flag in the same field as the lock, so only the lock bit may change and
  // the flag must not reach the new cell XF.
  const int i = xfs.SetLocked(0, false, false);
  EXPECT_FALSE(xfs.GetLocked(i));
  EXPECT_FALSE(xfs.GetXF(i).IsStyleXF());
  EXPECT_EQ(xfs.GetXF(i).FParentStyleIndex, 0);
  const int h = xfs.SetHidden(i, true, false);
  EXPECT_TRUE(xfs.GetHidden(h));
  EXPECT_FALSE(xfs.GetLocked(h));
}

TEST_F(XFsTest, InteriorColourMakesASolidFill) {
  const int i = xfs.SetInteriorColorIndex(0, 10, false);
  // The default fill is empty and would hide the colour, so the pattern turns solid along with it.
  EXPECT_EQ(xfs.GetInteriorPattern(i), PatternSolid);
  EXPECT_EQ(xfs.GetInteriorColorIndex(i), 3);
  EXPECT_EQ(xfs.GetInteriorColor(i), 0x0000FFu);
  EXPECT_EQ(xfs.GetInteriorPatternColorIndex(i), ColorIndexAutomatic);
}

TEST_F(XFsTest, FullFormatCarriesToAnotherWorkbook) {
  const int bold = xfs.SetFontBold(0, true, false);
  const int plain = xfs.SetFontItalic(0, false, false);
  TXLSColorManager otherColors;
  otherColors.SetPaletteXL97();
  TXLSStyleXFs other(otherColors);
  other.CreateDefault();
  // Font numbers of one workbook mean nothing in another, so the full format has to carry the font
  // itself. The target has no bold font before this call.
  const int b = other.SetFullFormat(xfs.GetFullFormat(bold));
  EXPECT_TRUE(other.GetFontBold(b));
  const int p = other.SetFullFormat(xfs.GetFullFormat(plain));
  // A font the target already has is found again, not added.
  EXPECT_EQ(other.GetXF(p).FFontIndex, 0);
  EXPECT_NE(p, b);
  EXPECT_FALSE(other.GetFontBold(p));
}

TEST_F(XFsTest, CopyFormatReplacesAStyleXF) {
  const int src = xfs.SetNumFormat(0, u"0.0000", false);
  // XF 19 is overwritten at its index, so whatever refers to that index follows along. The
  // reference on the source is given up.
  xfs.CopyFormat(src, 19);
  EXPECT_EQ(xfs.GetXF(19).FNumFormatIndex, xfs.GetXF(src).FNumFormatIndex);
  EXPECT_EQ(xfs.GetRefCount(src), 0);
}

TEST_F(XFsTest, FreshBinaryRecords) {
  // The lists must exist before records are fetched, and the mode has to match the format of the
  // records; that is why they are built again for BIFF5 below.
  xfs.CreateAllReferredList(TransformModeBIFF8);
  ASSERT_EQ(xfs.GetReferredListSize(), 21);
  // The id 0x00E0 and length 20 come first. Word 8 is 1, locked with parent 0; 0x20 is bottom
  // alignment, 2 shifted by four bits. The last word 0x20C0 holds fill colours 64 and 65: 64 + 65
  // * 128.
  const std::vector<uint8_t> xf15 = {0xE0, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x20, 0x00,
                                     0x00, 0x00, 0,    0,    0,    0,    0,    0,    0,    0,    0xC0, 0x20};
  EXPECT_EQ(Bytes(*xfs.GetXFBlob(15, FileFormatBIFF8)), xf15);
  // Word 8 is 0xFFF5: the parent field filled with ones because a style has none, then style flag
  // and lock. 0xF4 is the used mask 0x3D shifted left by two.
  const std::vector<uint8_t> xf1 = {0xE0, 0x00, 0x14, 0x00, 0x01, 0x00, 0x00, 0x00, 0xF5, 0xFF, 0x20, 0x00,
                                    0x00, 0xF4, 0,    0,    0,    0,    0,    0,    0,    0,    0xC0, 0x20};
  EXPECT_EQ(Bytes(*xfs.GetXFBlob(1, FileFormatBIFF8)), xf1);
  // BIFF5 needs 16 bytes of data, and the fill colours come directly after the alignment word.
  const std::vector<uint8_t> xf15biff5 = {0xE0, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
                                          0x20, 0x00, 0xC0, 0x20, 0,    0,    0,    0,    0,    0};
  xfs.CreateAllReferredList(TransformModeBIFF5);
  EXPECT_EQ(Bytes(*xfs.GetXFBlob(15, FileFormatBIFF5)), xf15biff5);
  // 0x8013 is XF 19 with the top bit set for a built-in style, followed by the style's number 3.
  const std::vector<uint8_t> comma = {0x93, 0x02, 0x04, 0x00, 0x13, 0x80, 0x03, 0xFF};
  EXPECT_EQ(Bytes(*xfs.GetStyles().GetStyleBlob(0, FileFormatBIFF8, 1252)), comma);
}

TEST_F(XFsTest, RecountSavesEveryUsedFormatAndItsParent) {
  // A style XF outside the defaults, with a cell XF derived from it.
  auto style = TXLSStyleXFs::CreateNewXFormat();
  style->SetIsStyleXF(true);
  style->FNumFormatIndex = 10;
  const int s = xfs.SetXF(-1, std::move(style));
  const int cell = xfs.SetFontBold(s, true, false);  // the style's only user moves to the cell XF
  ASSERT_NE(cell, s);
  EXPECT_EQ(xfs.GetXF(cell).FParentStyleIndex, s);
  EXPECT_EQ(xfs.GetRefCount(s), 0);
  const int orphan = xfs.SetFontItalic(0, true, false);
  auto named = TXLSStyleXFs::CreateNewXFormat();
  named->SetIsStyleXF(true);
  named->FFontIndex = 3;
  const int n = xfs.SetXF(-1, std::move(named));
  xfs.GetStyles().AddStyle(u"Mine", n);
  // The cells hold `cell` twice; the count drifted (orphan is no longer used).
  xfs.RecountReferences([&](const std::function<void(int)>& use) {
    use(cell);
    use(cell);
    use(0);
  });
  EXPECT_EQ(xfs.GetRefCount(cell), 2);
  EXPECT_EQ(xfs.GetRefCount(orphan), 0);
  EXPECT_EQ(xfs.GetRefCount(n), 1);  // named by a style
  xfs.CreateAllReferredList(TransformModeBIFF8);
  EXPECT_GT(xfs.GetSaveIndex(n), 0);
  // Save index 0 means the XF is left out of the file, which is what happens without references.
  EXPECT_EQ(xfs.GetSaveIndex(orphan), 0);
  EXPECT_GT(xfs.GetSaveIndex(cell), 0);
  // No cell uses the style directly, but a saved cell XF names it as parent, so it is held during
  // the list building and saved as well.
  EXPECT_GT(xfs.GetSaveIndex(s), 0);
  EXPECT_EQ(xfs.GetRefCount(s), 0);  // the parent's pin is released
  const auto record = xfs.GetXFBlob(xfs.GetSaveIndex(cell) - 1, FileFormatBIFF8);
  // The upper twelve bits of word 8 hold the parent's record number, which counts from 0 while
  // save indexes count from 1.
  EXPECT_EQ(record->GetWord(8) >> 4, xfs.GetSaveIndex(s) - 1);
  // The bold font is saved too, as font number 5 (4 is left out).
  EXPECT_EQ(record->GetWord(4), 5);
}

}  // namespace
}  // namespace rz
