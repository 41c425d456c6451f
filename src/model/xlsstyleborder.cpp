/*
 * Keeps cell borders as hash keys in a list, edits them one edge at a time and packs them into the
 * XF record. A setter takes the border at an index, changes a clone and hands it to SetBorder,
 * whose answer is the index to use from then on. Line style and weight are two views of one style
 * number, so setting either picks a new number that keeps what it can of the other. Both diagonals
 * share one line and differ just by their flags, which is why they take separate paths. Saving
 * works on BIFF5 or BIFF8 copies and leaves the listed borders unchanged.
 */
#include "model/xlsstyleborder.h"

#include <array>
#include <utility>

#include "model/xlsblob.h"
#include "model/xlsstylerecord.h"

namespace rz {

namespace {

// What one style number looks like through the interface. Several rows share a line style and
// differ in weight: 1, 2, 5 and 7 are all xlContinuous.
struct TLineLook {
  int LineStyle;
  int Weight;
};

// By the binary format's line style 0..13.
constexpr std::array<TLineLook, 14> LineLooks = {{{xlLineStyleNone, xlThin},
                                                  {xlContinuous, xlThin},
                                                  {xlContinuous, xlMedium},
                                                  {xlDash, xlThin},
                                                  {xlDot, xlThin},
                                                  {xlContinuous, xlThick},
                                                  {xlDouble, xlThick},
                                                  {xlContinuous, xlHairline},
                                                  {xlDash, xlMedium},
                                                  {xlDashDot, xlThin},
                                                  {xlDashDot, xlMedium},
                                                  {xlDashDotDot, xlThin},
                                                  {xlDashDotDot, xlMedium},
                                                  {xlSlantDashDot, xlMedium}}};

// These numbers are also the row indexes of LineLooks, so both must change together: StyleDashDot
// is 9, and row 9 is xlDashDot with xlThin.
constexpr uint8_t StyleThin = 1, StyleMedium = 2, StyleDashed = 3, StyleDotted = 4, StyleThick = 5, StyleDouble = 6,
                  StyleHair = 7, StyleMediumDashed = 8, StyleDashDot = 9, StyleMediumDashDot = 10,
                  StyleDashDotDot = 11, StyleMediumDashDotDot = 12, StyleSlantDashDot = 13;
// Styles up to 7 fit the 3-bit style fields that SetBorderData writes for BIFF5.
constexpr uint8_t LastBIFF5Style = StyleHair;

// A number outside 0..13 reads as row 0, no line with weight xlThin, so callers need no range
// check of their own.
TLineLook LookOf(int Style) {
  return Style >= 0 && Style < static_cast<int>(LineLooks.size()) ? LineLooks[static_cast<size_t>(Style)]
                                                                   : LineLooks[0];
}

// Maps an API colour index to the palette number kept in a line: 1 becomes 8, 3 becomes 10,
// automatic becomes PaletteSysForeground. What is out of range gives 0, as the "none" values do.
// GetEdgeColorIndex undoes this by subtracting 7, so the two offsets must agree.
uint32_t StoredBorderColor(int ColorIndex) {
  if (ColorIndex == ColorIndexAutomatic) return PaletteSysForeground;
  if (ColorIndex >= 1 && ColorIndex <= TXLSColorManager::SettableColors) return static_cast<uint32_t>(ColorIndex) + 7;
  return 0;
}

bool IsDiagonal(TXLSBorderEdge Edge) { return Edge == beDiagonalDown || Edge == beDiagonalUp; }

}  // namespace

int GetLineStyleFromBorderStyle(int Style) { return LookOf(Style).LineStyle; }

int GetWeightFromBorderStyle(int Style) { return LookOf(Style).Weight; }

// The current style contributes just its weight. Style 8 (medium dashed) set to xlContinuous gives
// 2, still medium. Style 0 reads as xlThin, so a new line starts thin.
uint8_t BorderStyleWithLineStyle(uint8_t Style, int LineStyle) {
  const int w = GetWeightFromBorderStyle(Style);
  switch (LineStyle) {
    case xlDouble:
      return StyleDouble;
    case xlDot:
      return StyleDotted;
    case xlDash:
      // Dashed patterns exist in thin and medium only; a thick or hairline line set to xlDash
      // falls back to 3.
      return w == xlMedium ? StyleMediumDashed : StyleDashed;
    case xlContinuous:
      return w == xlMedium ? StyleMedium : w == xlHairline ? StyleHair : w == xlThick ? StyleThick : StyleThin;
    case xlDashDot:
      return w == xlMedium ? StyleMediumDashDot : StyleDashDot;
    case xlDashDotDot:
      return w == xlMedium ? StyleMediumDashDotDot : StyleDashDotDot;
    case xlSlantDashDot:
      return StyleSlantDashDot;
    // xlLineStyleNone and unknown values both remove the line.
    default:
      return 0;
  }
}

// The counterpart of BorderStyleWithLineStyle: the pattern survives where the new weight has it.
// Style 9 (dash-dot) set to xlMedium gives 10, but a dotted line gives plain 2, and going back to
// xlThin then gives 1, not dotted.
uint8_t BorderStyleWithWeight(uint8_t Style, int Weight) {
  const int s = GetLineStyleFromBorderStyle(Style);
  switch (Weight) {
    case xlMedium:
      return s == xlDash ? StyleMediumDashed
             : s == xlDashDot ? StyleMediumDashDot
             : s == xlDashDotDot ? StyleMediumDashDotDot
             : s == xlSlantDashDot ? StyleSlantDashDot
                                   : StyleMedium;
    case xlHairline:
      // Hairline has a single style, so the former pattern is lost.
      return StyleHair;
    case xlThin:
      return s == xlDot ? StyleDotted
             : s == xlDash ? StyleDashed
             : s == xlDashDot ? StyleDashDot
             : s == xlDashDotDot ? StyleDashDotDot
                                 : StyleThin;
    case xlThick:
      // Double lines count as xlThick in LineLooks, so asking for that weight again must leave
      // them double.
      return s == xlDouble ? StyleDouble : StyleThick;
    default:
      return 0;
  }
}

// --- TXLSStyleBorderLine ---

uint32_t TXLSStyleBorderLine::_GetHashCode() const {
  // The colour of a line without style is left out because operator== ignores it too; equal lines
  // must hash alike or a lookup would miss them.
  const uint32_t h = HashMix(1, FStyle);
  return FStyle == 0 ? HashFold(h) : HashFold(HashMix(h, FColor._GetHashCode()));
}

bool TXLSStyleBorderLine::operator==(const TXLSStyleBorderLine& Other) const {
  return FStyle == Other.FStyle && (FStyle == 0 || FColor == Other.FColor);
}

bool TXLSStyleBorderLine::_Equals(const THashtableKey* Other) const {
  // The cast yields null for a null key or one of another class, and both then compare unequal.
  const auto* o = dynamic_cast<const TXLSStyleBorderLine*>(Other);
  return o && *this == *o;
}

TXLSStyleBorderLine TXLSStyleBorderLine::CloneBIFF8(const TXLSColorManager& ColorManager) const {
  TXLSStyleBorderLine c(*this);
  ColorManager.TransformColor(c.FColor, TransformModeBIFF8);
  return c;
}

TXLSStyleBorderLine TXLSStyleBorderLine::CloneBIFF5(const TXLSColorManager& ColorManager) const {
  TXLSStyleBorderLine c(*this);
  ColorManager.TransformColor(c.FColor, TransformModeBIFF5);
  // Styles 8..13 do not fit BIFF5, so they turn into 3 and lose their weight and pattern: medium
  // dash-dot (10) is saved as thin dashed.
  if (c.FStyle > LastBIFF5Style) c.FStyle = StyleDashed;
  return c;
}

void TXLSStyleBorderLine::AfterChangeStyle() {
  // The style was just set and wins: the colour is adapted to it. AfterChangeColor works the other
  // way round, so call the one that belongs to the changed field.
  if (FStyle != 0 && FColor.IsNone())
    FColor = TXLSStyleColor(ColorTypePalette, PaletteSysForeground);
  else if (FStyle == 0)
    FColor = TXLSStyleColor();
}

void TXLSStyleBorderLine::SetLineStyle(int LineStyle) {
  FStyle = BorderStyleWithLineStyle(FStyle, LineStyle);
  AfterChangeStyle();
}

void TXLSStyleBorderLine::SetWeight(int Weight) {
  FStyle = BorderStyleWithWeight(FStyle, Weight);
  AfterChangeStyle();
}

void TXLSStyleBorderLine::AfterChangeColor() {
  // Here the colour wins, and the style follows it. An existing style is kept, so recolouring a
  // double line leaves it double.
  if (FColor.IsNone())
    FStyle = 0;
  else if (FStyle == 0)
    FStyle = StyleThin;
}

// --- TXLSStyleBorder ---

uint32_t TXLSStyleBorder::_GetHashCode() const {
  // Covers the same lines and flags as _Equals; a field added to one must be added to the other.
  uint32_t h = HashMix(1, FBottom._GetHashCode());
  for (const TXLSStyleBorderLine* line : {&FLeft, &FRight, &FTop, &FDiagonal}) h = HashMix(h, line->_GetHashCode());
  h = HashMix(HashMix(h, FDiagonalUp), FDiagonalDown);
  return HashFold(h);
}

bool TXLSStyleBorder::_Equals(const THashtableKey* Other) const {
  if (Other == this) return true;
  const auto* o = dynamic_cast<const TXLSStyleBorder*>(Other);
  return o && FBottom == o->FBottom && FTop == o->FTop && FLeft == o->FLeft && FRight == o->FRight &&
         FDiagonal == o->FDiagonal && FDiagonalUp == o->FDiagonalUp && FDiagonalDown == o->FDiagonalDown;
}

std::unique_ptr<TXLSStyleBorder> TXLSStyleBorder::CloneBIFF8(const TXLSColorManager& ColorManager) const {
  auto c = std::make_unique<TXLSStyleBorder>();
  c->FBottom = FBottom.CloneBIFF8(ColorManager);
  c->FRight = FRight.CloneBIFF8(ColorManager);
  c->FLeft = FLeft.CloneBIFF8(ColorManager);
  c->FTop = FTop.CloneBIFF8(ColorManager);
  // A flag without a styled line draws nothing, so it is dropped. The line itself is copied when a
  // flag remains; otherwise it keeps its default, and borders differing in an undrawn diagonal
  // alone become equal copies.
  const bool styled = FDiagonal.GetStyle() != 0;
  c->FDiagonalUp = FDiagonalUp && styled;
  c->FDiagonalDown = FDiagonalDown && styled;
  if (c->FDiagonalUp || c->FDiagonalDown) c->FDiagonal = FDiagonal.CloneBIFF8(ColorManager);
  return c;
}

std::unique_ptr<TXLSStyleBorder> TXLSStyleBorder::CloneBIFF5(const TXLSColorManager& ColorManager) const {
  // The diagonal line and both flags keep their defaults, so borders that differ just in diagonals
  // become equal here.
  auto c = std::make_unique<TXLSStyleBorder>();
  c->FBottom = FBottom.CloneBIFF5(ColorManager);
  c->FRight = FRight.CloneBIFF5(ColorManager);
  c->FLeft = FLeft.CloneBIFF5(ColorManager);
  c->FTop = FTop.CloneBIFF5(ColorManager);
  return c;
}

const TXLSStyleBorderLine& TXLSStyleBorder::Line(TXLSBorderEdge Edge) const {
  switch (Edge) {
    case beLeft:
      return FLeft;
    case beRight:
      return FRight;
    case beTop:
      return FTop;
    case beBottom:
      return FBottom;
    default:
      return FDiagonal;
  }
}

TXLSStyleBorderLine& TXLSStyleBorder::Line(TXLSBorderEdge Edge) {
  // Reuses the const lookup so that the edge mapping stands in one place; the cast removes the
  // constness that as_const added.
  return const_cast<TXLSStyleBorderLine&>(std::as_const(*this).Line(Edge));
}

bool TXLSStyleBorder::IsDrawn(TXLSBorderEdge Edge) const {
  if (Edge == beDiagonalUp) return FDiagonalUp;
  if (Edge == beDiagonalDown) return FDiagonalDown;
  return true;
}

// --- TXLSStyleBorders ---

TXLSStyleBorders::TXLSStyleBorders(const TXLSColorManager& ColorManager)
    : TXLSObjectKeyList(std::make_unique<TXLSStyleBorder>(), 0, 0), FColorManager(ColorManager) {}

// Gives the list a new key in the form of the current transform mode. Other modes get an unchanged
// clone, and null stays null.
std::unique_ptr<THashtableKey> TXLSStyleBorders::TransformKey(const THashtableKey* Key) const {
  if (!Key) return nullptr;
  const auto& border = static_cast<const TXLSStyleBorder&>(*Key);
  switch (GetTransformMode()) {
    case TransformModeBIFF5:
      return border.CloneBIFF5(FColorManager);
    case TransformModeBIFF8:
      return border.CloneBIFF8(FColorManager);
    default:
      return border.Clone();
  }
}

int TXLSStyleBorders::GetEdgeColorIndex(int Index, TXLSBorderEdge Edge) const {
  const TXLSStyleBorder& b = GetBorder(Index);
  // An undrawn diagonal must not report the shared line's colour, which may belong to the other
  // one. The two answers differ, but SetEdgeColorIndex takes both as "none".
  if (!b.IsDrawn(Edge)) return Edge == beDiagonalUp ? ColorIndexNone : 0;
  const int v = FColorManager.GetColorIndex(b.Line(Edge).GetColor());
  if (v == 0) return ColorIndexNone;
  if (v == static_cast<int>(PaletteSysForeground)) return ColorIndexAutomatic;
  // Palette number 8 is API index 1, and 63 is 56.
  return v - 7;
}

int TXLSStyleBorders::GetEdgeThemeColor(int Index, TXLSBorderEdge Edge) const {
  const TXLSStyleBorder& b = GetBorder(Index);
  // The getters below share this pattern: an undrawn diagonal answers as an empty line would, even
  // while the other diagonal uses the shared line.
  return b.IsDrawn(Edge) ? FColorManager.GetThemeColor(b.Line(Edge).GetColor()) : 0;
}

double TXLSStyleBorders::GetEdgeTintAndShade(int Index, TXLSBorderEdge Edge) const {
  const TXLSStyleBorder& b = GetBorder(Index);
  return b.IsDrawn(Edge) ? b.Line(Edge).GetColor().GetTintAndShade() : 0.0;
}

uint32_t TXLSStyleBorders::GetEdgeColor(int Index, TXLSBorderEdge Edge) const {
  const TXLSStyleBorder& b = GetBorder(Index);
  return b.IsDrawn(Edge) ? FColorManager.GetRGBColor(b.Line(Edge).GetColor()) : 0;
}

int TXLSStyleBorders::GetEdgeStyle(int Index, TXLSBorderEdge Edge) const {
  const TXLSStyleBorder& b = GetBorder(Index);
  return b.IsDrawn(Edge) ? b.Line(Edge).GetStyle() : 0;
}

int TXLSStyleBorders::GetEdgeLineStyle(int Index, TXLSBorderEdge Edge) const {
  const TXLSStyleBorder& b = GetBorder(Index);
  return b.IsDrawn(Edge) ? b.Line(Edge).GetLineStyle() : xlLineStyleNone;
}

int TXLSStyleBorders::GetEdgeWeight(int Index, TXLSBorderEdge Edge) const {
  const TXLSStyleBorder& b = GetBorder(Index);
  return b.IsDrawn(Edge) ? b.Line(Edge).GetWeight() : xlThin;
}

// Edges: Index when SameFn(line) holds, else a changed clone. Diagonals:
// always a changed clone, whose flag follows the shared line's style.
template <class Same, class Change>
int TXLSStyleBorders::ChangeLine(int Index, TXLSBorderEdge Edge, Same SameFn, Change ChangeFn) {
  const TXLSStyleBorder& border = GetBorder(Index);
  // Diagonals skip this shortcut because the value alone does not tell whether they are drawn.
  // With the up diagonal drawn in style 1, setting style 1 on the down diagonal finds an equal
  // line but still has to set the down flag.
  if (!IsDiagonal(Edge) && SameFn(border.Line(Edge))) return Index;
  // The listed border is a hash key, and editing it in place would change its hash, so the change
  // goes to a clone.
  auto clone = CloneAs(border);
  ChangeFn(clone->Line(Edge));
  if (IsDiagonal(Edge)) {
    // Without a style the shared line can draw neither diagonal, so both flags go. Callers that
    // mean to remove one diagonal use ClearDiagonal instead.
    if (clone->Line(Edge).GetStyle() == 0) {
      clone->SetDiagonalUp(false);
      clone->SetDiagonalDown(false);
    } else if (Edge == beDiagonalUp) {
      clone->SetDiagonalUp(true);
    } else {
      clone->SetDiagonalDown(true);
    }
  }
  return SetBorder(Index, std::move(clone));
}

// Clears the flag of a diagonal; the shared line goes when the other
// diagonal is not drawn either.
int TXLSStyleBorders::ClearDiagonal(int Index, TXLSBorderEdge Edge, bool ResetColor) {
  auto clone = CloneAs(GetBorder(Index));
  const bool otherDrawn = Edge == beDiagonalUp ? clone->GetDiagonalDown() : clone->GetDiagonalUp();
  if (Edge == beDiagonalUp)
    clone->SetDiagonalUp(false);
  else
    clone->SetDiagonalDown(false);
  // With both diagonals drawn, clearing one drops just its flag, and the line stays for the other.
  // ResetColor is set for colour requests; after style requests a colour may remain, which
  // comparison ignores at style 0.
  if (!otherDrawn) {
    clone->Line(Edge).SetStyle(0);
    if (ResetColor) clone->Line(Edge).Color() = TXLSStyleColor();
  }
  return SetBorder(Index, std::move(clone));
}

int TXLSStyleBorders::SetEdgeColorValue(int Index, TXLSBorderEdge Edge, const TXLSStyleColor& Color) {
  return ChangeLine(
      Index, Edge, [&](const TXLSStyleBorderLine& l) { return l.GetColor() == Color; },
      [&](TXLSStyleBorderLine& l) {
        // The colour must be in place first, since AfterChangeColor derives the style from it: a
        // colour put on an empty left edge makes it thin.
        l.Color() = Color;
        l.AfterChangeColor();
      });
}

int TXLSStyleBorders::SetEdgeColorIndex(int Index, TXLSBorderEdge Edge, int ColorIndex) {
  const uint32_t stored = StoredBorderColor(ColorIndex);
  // ChangeLine would clear both flags once the style is gone; this route removes the requested
  // diagonal alone.
  if (stored == 0 && IsDiagonal(Edge)) return ClearDiagonal(Index, Edge, true);
  return SetEdgeColorValue(Index, Edge, TXLSStyleColor(ColorTypePalette, stored));
}

int TXLSStyleBorders::SetEdgeThemeColor(int Index, TXLSBorderEdge Edge, int Theme) {
  return SetEdgeColorValue(Index, Edge, TXLSStyleColor(ColorTypeTheme, static_cast<uint32_t>(Theme)));
}

int TXLSStyleBorders::SetEdgeColor(int Index, TXLSBorderEdge Edge, uint32_t RGB) {
  return SetEdgeColorValue(Index, Edge, TXLSStyleColor(ColorTypeRGB, RGB));
}

int TXLSStyleBorders::SetEdgeTintAndShade(int Index, TXLSBorderEdge Edge, double Value) {
  // Works on a copy of the line's colour, keeping all but the tint. For a diagonal this is the
  // shared line, so the other diagonal changes its tint too.
  TXLSStyleColor color = GetBorder(Index).Line(Edge).GetColor();
  color.SetTintAndShade(Value);
  return SetEdgeColorValue(Index, Edge, color);
}

int TXLSStyleBorders::SetEdgeStyle(int Index, TXLSBorderEdge Edge, uint8_t Style) {
  // Removes one diagonal and leaves the other, as in SetEdgeColorIndex, but without resetting the
  // colour.
  if (Style == 0 && IsDiagonal(Edge)) return ClearDiagonal(Index, Edge, false);
  return ChangeLine(
      Index, Edge, [&](const TXLSStyleBorderLine& l) { return l.GetStyle() == Style; },
      [&](TXLSStyleBorderLine& l) { l.SetStyle(Style); });
}

int TXLSStyleBorders::SetEdgeLineStyle(int Index, TXLSBorderEdge Edge, int LineStyle) {
  if (LineStyle == xlLineStyleNone && IsDiagonal(Edge)) return ClearDiagonal(Index, Edge, false);
  // Compares the line style alone: a medium line (2) asked for xlContinuous already matches, so
  // Index comes back and the weight stays.
  return ChangeLine(
      Index, Edge, [&](const TXLSStyleBorderLine& l) { return l.GetLineStyle() == LineStyle; },
      [&](TXLSStyleBorderLine& l) { l.SetLineStyle(LineStyle); });
}

int TXLSStyleBorders::SetEdgeWeight(int Index, TXLSBorderEdge Edge, int Weight) {
  // A line without style reads as xlThin, so the style test is needed: without it, xlThin on an
  // empty edge would count as already set and no line would appear.
  return ChangeLine(
      Index, Edge, [&](const TXLSStyleBorderLine& l) { return l.GetStyle() != 0 && l.GetWeight() == Weight; },
      [&](TXLSStyleBorderLine& l) { l.SetWeight(Weight); });
}

std::unique_ptr<TXLSStyleBorder> TXLSStyleBorders::SavedBorder(int SaveIndex, int FileFormat) const {
  // Save indexes start at 1, referred positions at 0. The caller must rule out values below 1, as
  // SetBorderData does. The copy is converted here, before its styles are packed into bits.
  const TXLSStyleBorder& b = GetReferredBorder(SaveIndex - 1);
  return FileFormat == FileFormatBIFF5 ? b.CloneBIFF5(FColorManager) : b.CloneBIFF8(FColorManager);
}

void TXLSStyleBorders::SetBorderData(int SaveIndex, TXLSBlob& Blob, int FileFormat) const {
  if (SaveIndex < 1) return;  // not saved: no lines
  const auto b = SavedBorder(SaveIndex, FileFormat);
  auto style = [&](TXLSBorderEdge e) { return static_cast<uint32_t>(b->Line(e).GetStyle()); };
  auto color = [&](TXLSBorderEdge e) {
    // Colour fields are 7 bits wide; the mask keeps a larger number from spilling into its
    // neighbours.
    return static_cast<uint32_t>(FColorManager.GetColorIndexToSore(b->Line(e).GetColor())) & 127;
  };
  // BIFF5 puts the bottom line apart from the other three. Bottom style 1 with colour number 8
  // gives 1 << 22 | 8 << 25 = 0x10400000 at offset 8.
  if (FileFormat == FileFormatBIFF5) {
    OrRecordLong(Blob, 8, RecordBits(style(beBottom), 3, 22) | RecordBits(color(beBottom), 7, 25));
    OrRecordLong(Blob, 12,
           RecordBits(style(beTop), 3, 0) | RecordBits(style(beLeft), 3, 3) | RecordBits(style(beRight), 3, 6) |
               RecordBits(color(beTop), 7, 9) | RecordBits(color(beLeft), 7, 16) | RecordBits(color(beRight), 7, 23));
    return;
  }
  // Styles take 4 bits here. Left 1 and right 2, both with colour number 64, and no other lines
  // give 0x20400021: 0x21 for the styles, 64 << 16 and 64 << 23 for the colours. The two top bits
  // are the diagonal flags.
  OrRecordLong(Blob, 10,
         RecordBits(style(beLeft), 4, 0) | RecordBits(style(beRight), 4, 4) | RecordBits(style(beTop), 4, 8) |
             RecordBits(style(beBottom), 4, 12) | RecordBits(color(beLeft), 7, 16) | RecordBits(color(beRight), 7, 23) |
             RecordBits(b->GetDiagonalDown(), 1, 30) | RecordBits(b->GetDiagonalUp(), 1, 31));
  // The diagonals have one colour and one style field, read through beDiagonalUp; beDiagonalDown
  // would give the same shared line.
  OrRecordLong(Blob, 14,
         RecordBits(color(beTop), 7, 0) | RecordBits(color(beBottom), 7, 7) | RecordBits(color(beDiagonalUp), 7, 14) |
             RecordBits(style(beDiagonalUp), 4, 21));
}

}  // namespace rz
