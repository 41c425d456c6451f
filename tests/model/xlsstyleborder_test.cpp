/*
 * Checks how raw line styles map to the interface's line style and weight, then the border table
 * that builds on this. The table's setters take the index of a border and return the index of one
 * with the change applied, reusing an equal entry, so an answer of 0 means the change led back to
 * the plain border the fixture stores there. Colours go in as interface indexes and are kept as
 * palette entries. Saving needs the reference counts first, then the two lists, and only then save
 * indexes and record bits.
 */
#include "model/xlsstyleborder.h"

#include <gtest/gtest.h>

#include "model/xlsblob.h"
#include "model/xlsstylerecord.h"

namespace rz {
namespace {

class BordersTest : public ::testing::Test {
 protected:
  BordersTest() {
    colors.SetPaletteXL97();
    borders.SetKeyItem(0, std::make_unique<TXLSStyleBorder>());
  }
  // A bottom line of the given raw style on border 0.
  int Bottom(uint8_t style) { return borders.SetEdgeStyle(0, beBottom, style); }
  // Stands before borders because that member's constructor takes it, and members are built in
  // declaration order.
  TXLSColorManager colors;
  TXLSStyleBorders borders{colors};
};

TEST(BorderLineStyles, InterfaceLookOfEveryStyle) {
  struct Row {
    int style, lineStyle, weight;
  };
  // Styles 1, 2, 5 and 7 are one line style in four weights, so neither value alone identifies the
  // raw style. 14 lies past the last mapped style and must answer like 0.
  const Row rows[] = {{0, xlLineStyleNone, xlThin}, {1, xlContinuous, xlThin},   {2, xlContinuous, xlMedium},
                      {3, xlDash, xlThin},          {4, xlDot, xlThin},          {5, xlContinuous, xlThick},
                      {6, xlDouble, xlThick},       {7, xlContinuous, xlHairline}, {8, xlDash, xlMedium},
                      {9, xlDashDot, xlThin},       {10, xlDashDot, xlMedium},   {11, xlDashDotDot, xlThin},
                      {12, xlDashDotDot, xlMedium}, {13, xlSlantDashDot, xlMedium}, {14, xlLineStyleNone, xlThin}};
  for (const Row& r : rows) {
    EXPECT_EQ(GetLineStyleFromBorderStyle(r.style), r.lineStyle) << r.style;
    EXPECT_EQ(GetWeightFromBorderStyle(r.style), r.weight) << r.style;
  }
}

TEST(BorderLineStyles, SettingLineStyleOrWeightKeepsTheOther) {
  struct Row {
    uint8_t from;
    int lineStyle, weight;  // 0: not set
    uint8_t to;
  };
  // The value not being set survives where a raw style for the pair exists: a thin dash (3) made
  // medium becomes 8, and a medium line (2) made a dash also becomes 8. Where there is no such
  // pair the style stays, as 13 does, and an unknown weight (99) or line style (77) gives 0.
  const Row rows[] = {
      {3, 0, xlMedium, 8},  {9, 0, xlMedium, 10}, {11, 0, xlMedium, 12}, {13, 0, xlMedium, 13}, {1, 0, xlMedium, 2},
      {5, 0, xlHairline, 7}, {4, 0, xlThin, 4},   {8, 0, xlThin, 3},     {0, 0, xlThin, 1},     {6, 0, xlThick, 6},
      {1, 0, xlThick, 5},   {1, 0, 99, 0},       {5, xlContinuous, 0, 5}, {2, xlDash, 0, 8},     {1, xlDash, 0, 3},
      {7, xlContinuous, 0, 7}, {2, xlDashDot, 0, 10}, {1, xlDashDotDot, 0, 11}, {1, xlDouble, 0, 6}, {1, xlDot, 0, 4},
      {1, xlSlantDashDot, 0, 13}, {1, xlLineStyleNone, 0, 0}, {1, 77, 0, 0},
  };
  for (const Row& r : rows) {
    // Weight 0 selects the line style function, so a row must leave exactly one of the two at 0.
    const uint8_t got = r.weight ? BorderStyleWithWeight(r.from, r.weight) : BorderStyleWithLineStyle(r.from, r.lineStyle);
    // The cast makes the stream print a number, since uint8_t would come out as a character.
    EXPECT_EQ(got, r.to) << int(r.from) << " " << r.lineStyle << " " << r.weight;
  }
}

TEST_F(BordersTest, EdgeColourAddsAndRemovesALine) {
  // A colour on an edge without a line has to bring a line with it, otherwise nothing would show
  // it; the edge gets raw style 1. Interface index 3 is stored as palette entry 10, seven higher.
  const int i = borders.SetEdgeColorIndex(0, beBottom, 3);
  EXPECT_EQ(borders.GetEdgeStyle(i, beBottom), 1);
  EXPECT_TRUE(borders.GetBorder(i).Line(beBottom).GetColor().IsEqual(ColorTypePalette, 10, 0.0));
  EXPECT_EQ(borders.GetEdgeColorIndex(i, beBottom), 3);
  EXPECT_EQ(borders.SetEdgeColorIndex(i, beBottom, 3), i);
  // Taking the colour away takes the line away too, and the result equals border 0 again.
  EXPECT_EQ(borders.SetEdgeColorIndex(i, beBottom, ColorIndexNone), 0);
  const int automatic = borders.SetEdgeColorIndex(0, beTop, ColorIndexAutomatic);
  EXPECT_EQ(borders.GetEdgeColorIndex(automatic, beTop), ColorIndexAutomatic);
  // Border 0 still has no top line: the setter returned another entry instead of changing the one
  // it was given.
  EXPECT_EQ(borders.GetEdgeColorIndex(0, beTop), ColorIndexNone);
}

TEST_F(BordersTest, WeightAndLineStyleSetters) {
  EXPECT_EQ(borders.GetEdgeStyle(borders.SetEdgeWeight(Bottom(3), beBottom, xlMedium), beBottom), 8);
  EXPECT_EQ(borders.GetEdgeStyle(borders.SetEdgeLineStyle(Bottom(5), beBottom, xlContinuous), beBottom), 5);
  const int thin = borders.SetEdgeWeight(0, beBottom, xlThin);
  EXPECT_EQ(borders.GetEdgeStyle(thin, beBottom), 1);
  // A weight on an empty edge adds a line in colour entry 64, the automatic one.
  EXPECT_TRUE(borders.GetBorder(thin).Line(beBottom).GetColor().IsEqual(ColorTypePalette, 64, 0.0));
  EXPECT_EQ(borders.SetEdgeWeight(thin, beBottom, xlThin), thin);
  // Returns to 0 although the colour had been set, because a line without style does not take part
  // in comparison by its colour.
  EXPECT_EQ(borders.SetEdgeLineStyle(thin, beBottom, xlLineStyleNone), 0);
}

TEST_F(BordersTest, DiagonalsShareOneLine) {
  const int up = borders.SetEdgeColorIndex(0, beDiagonalUp, 3);
  EXPECT_TRUE(borders.GetBorder(up).GetDiagonalUp());
  EXPECT_FALSE(borders.GetBorder(up).GetDiagonalDown());
  EXPECT_EQ(borders.GetEdgeColorIndex(up, beDiagonalDown), 0);
  EXPECT_EQ(borders.GetEdgeLineStyle(up, beDiagonalDown), xlLineStyleNone);
  // Both directions draw the one stored diagonal line, so colouring the second also recolours the
  // first from 3 to 5.
  const int both = borders.SetEdgeColorIndex(up, beDiagonalDown, 5);
  EXPECT_EQ(borders.GetEdgeColorIndex(both, beDiagonalUp), 5);
  EXPECT_EQ(borders.GetEdgeColorIndex(both, beDiagonalDown), 5);
  // Only the up flag goes off here; the shared line must stay because down still uses it.
  const int downOnly = borders.SetEdgeColorIndex(both, beDiagonalUp, ColorIndexNone);
  EXPECT_FALSE(borders.GetBorder(downOnly).GetDiagonalUp());
  EXPECT_EQ(borders.GetEdgeColorIndex(downOnly, beDiagonalDown), 5);
  EXPECT_EQ(borders.GetEdgeColorIndex(downOnly, beDiagonalUp), ColorIndexNone);
  EXPECT_EQ(borders.SetEdgeStyle(downOnly, beDiagonalDown, 0), 0);
}

TEST_F(BordersTest, LinesWithoutStyleIgnoreTheirColour) {
  TXLSStyleBorder a, b;
  a.Line(beLeft).Color() = TXLSStyleColor(ColorTypePalette, 10);
  b.Line(beLeft).Color() = TXLSStyleColor(ColorTypeRGB, 0x123456);
  // Equality and hash have to ignore the same things, or a lookup by hash would miss an equal
  // border. That is what lets SetBorder find entry 0 for a below.
  EXPECT_TRUE(a._Equals(&b));
  EXPECT_EQ(a._GetHashCode(), b._GetHashCode());
  EXPECT_EQ(borders.SetBorder(-1, CloneAs(a)), 0);
}

TEST_F(BordersTest, BinaryTransforms) {
  const int i = borders.SetEdgeColorIndex(borders.SetEdgeStyle(0, beLeft, 10), beDiagonalUp, 3);
  // The BIFF5 copy turns style 10 into 3 and drops the diagonal, while the BIFF8 copy keeps both.
  const auto b5 = borders.GetBorder(i).CloneBIFF5(colors);
  EXPECT_EQ(b5->Line(beLeft).GetStyle(), 3);
  EXPECT_FALSE(b5->GetDiagonalUp());
  EXPECT_EQ(b5->Line(beDiagonalUp).GetStyle(), 0);
  const auto b8 = borders.GetBorder(i).CloneBIFF8(colors);
  EXPECT_EQ(b8->Line(beLeft).GetStyle(), 10);
  EXPECT_TRUE(b8->GetDiagonalUp());
  // A diagonal flag without a line style draws nothing, so the copy clears it.
  TXLSStyleBorder flagOnly;
  flagOnly.SetDiagonalDown(true);
  EXPECT_FALSE(flagOnly.CloneBIFF8(colors)->GetDiagonalDown());
}

TEST_F(BordersTest, RecordBitsOfBothFormats) {
  int i = borders.SetEdgeColorIndex(0, beLeft, 3);           // thin, entry 10
  i = borders.SetEdgeStyle(i, beBottom, 6);                  // double, colour 64
  i = borders.SetEdgeColorIndex(i, beDiagonalDown, 5);       // thin, entry 12
  // Gives each border a reference before the lists are built, since save indexes come from those
  // lists.
  for (int k = 0; k < borders.Count(); ++k) borders.IncReferredCount(k);
  borders.CreateUniqueList();
  borders.CreateReferredList2();
  // SetBorderData writes into bytes that already exist, so the record is first filled with zeros
  // to its full size.
  TXLSBlob r8(24);
  for (int k = 0; k < 24; ++k) r8.AddByte(0);
  borders.SetBorderData(borders.GetSaveIndex(i), r8, FileFormatBIFF8);
  // Left style 1 starts at bit 0, bottom style 6 at bit 12, left colour 10 at bit 16, and bit 30
  // marks the diagonal going down: 0x400A6001 in all.
  EXPECT_EQ(r8.GetLong(14), 1u | 6u << 12 | 10u << 16 | 1u << 30);
  EXPECT_EQ(r8.GetLong(18), 12u << 14 | 1u << 21);  // the raw style setter left the bottom colour none (0)
  TXLSBlob r5(20);
  for (int k = 0; k < 20; ++k) r5.AddByte(0);
  borders.SetBorderData(borders.GetSaveIndex(i), r5, FileFormatBIFF5);
  // Bottom style 6 sits at bit 22 here. The diagonal has no place in the BIFF5 bits, so it is
  // missing from both values.
  EXPECT_EQ(r5.GetLong(12), 6u << 22);
  EXPECT_EQ(r5.GetLong(16), 1u << 3 | 10u << 16);
  TXLSBlob tooShort(8);
  // Only four bytes are present, so a write at offset 14 must throw instead of running past the
  // end.
  tooShort.AddLong(0);
  EXPECT_THROW(borders.SetBorderData(borders.GetSaveIndex(i), tooShort, FileFormatBIFF8), EXLSBlobError);
}

}  // namespace
}  // namespace rz
