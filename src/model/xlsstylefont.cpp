/*
 * Every font setter of the list ends in Update, which answers the old index if nothing would
 * change and otherwise alters a clone and passes it to SetFont. Callers must therefore go on with
 * the returned index, not the one they passed in. Hash and equality cover the same attributes, so
 * fonts that compare equal can be found again by hash. Colours pass through FColorManager when
 * they are read as index, theme or RGB, and when GetFontData lays out a saved font as a FONT
 * record.
 */
#include "model/xlsstylefont.h"

#include <algorithm>
#include <cmath>

#include "model/xlsblob.h"
#include "model/xlshash.h"
#include "model/xlsstylerecord.h"

namespace rz {

namespace {

constexpr int DefaultFontCount = 4;
// In twips, twentieths of a point: 200 is 10 points.
constexpr uint16_t DefaultFontTwips = 200;
constexpr uint16_t FontRecordId = 0x0031;

std::unique_ptr<TXLSStyleFont> DefaultFont() {
  return std::make_unique<TXLSStyleFont>(u"Arial", DefaultFontTwips, TXLSStyleColor(ColorTypePalette, PaletteAutomatic));
}

}  // namespace

// --- TXLSStyleFont ---

TXLSStyleFont::TXLSStyleFont(const WideString& Name, uint16_t SizeTwips, const TXLSStyleColor& Color)
    : FName(Name), FSize(SizeTwips), FColor(Color) {}

std::unique_ptr<THashtableKey> TXLSStyleFont::Clone() const { return std::make_unique<TXLSStyleFont>(*this); }

uint32_t TXLSStyleFont::_GetHashCode() const {
  // Each attribute has its own bit, so different combinations give different numbers: bold with
  // italic is 3, strikethrough alone 4. An attribute added to _Equals should be mixed in here too,
  // or lookups will tell apart fewer fonts by hash.
  const uint32_t flags = FBold + 2u * FItalic + 4u * FStrikethrough + 8u * FOutLineFont + 16u * FSubScript +
                         32u * FSuperScript + 64u * FShadow;
  uint32_t h = HashFold(HashMix(1, FSize));
  h = HashFold(HashMix(h, flags));
  // The three values are single bytes and get a byte each, so they cannot overlap: underline 1
  // with family 2 and character set 0 gives 513.
  h = HashMix(h, FUnderline + 256u * FFamily + 65536u * FCharSet);
  h = HashMix(h, WideStringHash(FName));
  h = HashMix(h, FColor._GetHashCode());
  return HashFold(HashFold(h));
}

bool TXLSStyleFont::_Equals(const THashtableKey* Other) const {
  if (Other == this) return true;
  const auto* o = dynamic_cast<const TXLSStyleFont*>(Other);
  return o && FName == o->FName && FSize == o->FSize && FBold == o->FBold && FItalic == o->FItalic &&
         FOutLineFont == o->FOutLineFont && FStrikethrough == o->FStrikethrough && FSubScript == o->FSubScript &&
         FSuperScript == o->FSuperScript && FShadow == o->FShadow && FUnderline == o->FUnderline &&
         FFamily == o->FFamily && FCharSet == o->FCharSet && FColor == o->FColor;
}

std::unique_ptr<TXLSStyleFont> TXLSStyleFont::CloneBIFF8(const TXLSColorManager& ColorManager) const {
  auto c = CloneAs(*this);
  ColorManager.TransformColor(c->FColor, TransformModeBIFF8);
  return c;
}

std::unique_ptr<TXLSStyleFont> TXLSStyleFont::CloneBIFF5(const TXLSColorManager& ColorManager) const {
  auto c = CloneAs(*this);
  ColorManager.TransformColor(c->FColor, TransformModeBIFF5);
  return c;
}

void TXLSStyleFont::SetSize(float Points) {
  // 10.5 points become 210 twips, and 10.125 points (202.5) become 202 in the default rounding
  // mode.
  const double twips = std::nearbyint(static_cast<double>(Points) * 20.0);
  // Clamping comes before the cast because converting a floating-point value outside the target
  // range is undefined. NaN would pass through the clamp, so it is caught separately and stored as
  // 0.
  FSize = std::isnan(twips) ? 0 : static_cast<uint16_t>(std::clamp(twips, 0.0, 65535.0));
}

void TXLSStyleFont::SetSubScript(bool Value) {
  FSubScript = Value;
  // Only switching on clears the other flag; switching subscript off leaves superscript alone.
  if (Value) FSuperScript = false;
}

void TXLSStyleFont::SetSuperScript(bool Value) {
  FSuperScript = Value;
  if (Value) FSubScript = false;
}

// --- TXLSStyleFonts ---

TXLSStyleFonts::TXLSStyleFonts(const TXLSColorManager& ColorManager)
    : TXLSObjectKeyList(DefaultFont(), DefaultFontCount, 0), FColorManager(ColorManager) {}

std::unique_ptr<THashtableKey> TXLSStyleFonts::TransformKey(const THashtableKey* Key) const {
  if (!Key) return nullptr;
  const auto& font = static_cast<const TXLSStyleFont&>(*Key);
  switch (GetTransformMode()) {
    case TransformModeBIFF5:
      return font.CloneBIFF5(FColorManager);
    case TransformModeBIFF8:
      return font.CloneBIFF8(FColorManager);
    default:
      return font.Clone();
  }
}

template <class Same, class Change>
int TXLSStyleFonts::Update(int Index, Same SameFn, Change ChangeFn) {
  const TXLSStyleFont& font = GetFont(Index);
  // The test sees the wanted value before the setter rounds it. On a font of 200 twips, SetSize
  // with 10.01 differs from 10, so a clone is made although it rounds back to 200 twips.
  if (SameFn(font)) return Index;
  auto clone = CloneAs(font);
  ChangeFn(*clone);
  return SetFont(Index, std::move(clone));
}

template <class T>
int TXLSStyleFonts::SetAttribute(int Index, T (TXLSStyleFont::*Get)() const, void (TXLSStyleFont::*Set)(T),
                                 T Value) {
  // Getter, setter and Value must agree on one type T, which is deduced from all three; a new
  // attribute needs a matching pair in TXLSStyleFont.
  return Update(
      Index, [&](const TXLSStyleFont& f) { return (f.*Get)() == Value; },
      [&](TXLSStyleFont& f) { (f.*Set)(Value); });
}

int TXLSStyleFonts::SetFontColor(int Index, const TXLSStyleColor& Value) {
  return Update(
      Index, [&](const TXLSStyleFont& f) { return f.GetColor() == Value; },
      [&](TXLSStyleFont& f) { f.Color() = Value; });
}

int TXLSStyleFonts::SetName(int Index, const WideString& Value) {
  return Update(
      Index, [&](const TXLSStyleFont& f) { return f.GetName() == Value; },
      [&](TXLSStyleFont& f) { f.SetName(Value); });
}

int TXLSStyleFonts::SetSize(int Index, float Value) {
  return SetAttribute(Index, &TXLSStyleFont::GetSize, &TXLSStyleFont::SetSize, Value);
}
int TXLSStyleFonts::SetBold(int Index, bool Value) {
  return SetAttribute(Index, &TXLSStyleFont::GetBold, &TXLSStyleFont::SetBold, Value);
}
int TXLSStyleFonts::SetItalic(int Index, bool Value) {
  return SetAttribute(Index, &TXLSStyleFont::GetItalic, &TXLSStyleFont::SetItalic, Value);
}
int TXLSStyleFonts::SetStrikethrough(int Index, bool Value) {
  return SetAttribute(Index, &TXLSStyleFont::GetStrikethrough, &TXLSStyleFont::SetStrikethrough, Value);
}
int TXLSStyleFonts::SetOutLineFont(int Index, bool Value) {
  return SetAttribute(Index, &TXLSStyleFont::GetOutLineFont, &TXLSStyleFont::SetOutLineFont, Value);
}
int TXLSStyleFonts::SetShadow(int Index, bool Value) {
  return SetAttribute(Index, &TXLSStyleFont::GetShadow, &TXLSStyleFont::SetShadow, Value);
}
int TXLSStyleFonts::SetUnderLine(int Index, uint8_t Value) {
  return SetAttribute(Index, &TXLSStyleFont::GetUnderline, &TXLSStyleFont::SetUnderline, Value);
}
int TXLSStyleFonts::SetSubScript(int Index, bool Value) {
  return SetAttribute(Index, &TXLSStyleFont::GetSubScript, &TXLSStyleFont::SetSubScript, Value);
}
int TXLSStyleFonts::SetSuperScript(int Index, bool Value) {
  return SetAttribute(Index, &TXLSStyleFont::GetSuperScript, &TXLSStyleFont::SetSuperScript, Value);
}
int TXLSStyleFonts::SetFamily(int Index, uint8_t Value) {
  return SetAttribute(Index, &TXLSStyleFont::GetFamily, &TXLSStyleFont::SetFamily, Value);
}
int TXLSStyleFonts::SetCharSet(int Index, uint8_t Value) {
  return SetAttribute(Index, &TXLSStyleFont::GetCharSet, &TXLSStyleFont::SetCharSet, Value);
}

int TXLSStyleFonts::SetColorIndex(int Index, int ColorIndex) {
  uint32_t stored;
  // The API index is shifted past the first eight palette values: 1 is stored as 8 and 56 as 63.
  // GetColorIndex undoes this shift.
  if (ColorIndex >= 1 && ColorIndex <= TXLSColorManager::SettableColors)
    stored = static_cast<uint32_t>(ColorIndex) + 7;
  else if (ColorIndex == ColorIndexAutomatic)
    stored = PaletteAutomatic;
  else if (ColorIndex == 0 || ColorIndex == ColorIndexNone)
    stored = 0;
  else
    return Index;
  return SetFontColor(Index, TXLSStyleColor(ColorTypePalette, stored));
}

int TXLSStyleFonts::SetColor(int Index, uint32_t RGB) { return SetFontColor(Index, TXLSStyleColor(ColorTypeRGB, RGB)); }

int TXLSStyleFonts::SetThemeColor(int Index, int Theme) {
  return SetFontColor(Index, TXLSStyleColor(ColorTypeTheme, static_cast<uint32_t>(Theme)));
}

int TXLSStyleFonts::SetTintAndShade(int Index, double Value) {
  // Changes a copy of the colour, so that SetFontColor can compare the finished colour with the
  // stored one and answer Index when they are equal.
  TXLSStyleColor color = GetFont(Index).GetColor();
  color.SetTintAndShade(Value);
  return SetFontColor(Index, color);
}

int TXLSStyleFonts::GetColorIndex(int Index) const {
  const int v = FColorManager.GetColorIndex(GetFont(Index).GetColor());
  // Palette values 8..63 read as 1..56. A value matched by none of the tests is answered as it is.
  if (v >= 8 && v <= 63) return v - 7;
  if (v == 0) return ColorIndexNone;
  if (v == static_cast<int>(PaletteAutomatic)) return ColorIndexAutomatic;
  return v;
}

int TXLSStyleFonts::GetThemeColor(int Index) const { return FColorManager.GetThemeColor(GetFont(Index).GetColor()); }

double TXLSStyleFonts::GetTintAndShade(int Index) const { return GetFont(Index).GetColor().GetTintAndShade(); }

uint32_t TXLSStyleFonts::GetColor(int Index) const { return FColorManager.GetRGBColor(GetFont(Index).GetColor()); }

int TXLSStyleFonts::GetSaveIndex(int Index) const {
  const int s = TXLSObjectKeyList::GetSaveIndex(Index);
  // Save index 4 becomes 3 while 5 stays 5, so the number 4 is never answered.
  return s >= 1 && s <= DefaultFontCount ? s - 1 : s;
}

std::unique_ptr<TXLSBlob> TXLSStyleFonts::GetFontData(int i, int FileFormat, int CodePage) const {
  const TXLSStyleFont& font = GetReferredFont(i);
  const uint32_t nameLength = static_cast<uint32_t>(std::min(font.GetName().size(), MaxRecordTextLength));
  // The fixed part is 4 header bytes and 14 data bytes. BIFF5 adds a length byte, BIFF8 a length
  // byte and an option byte with two bytes per character: "Arial" needs 24 or 30 bytes.
  auto record = NewRecord(FontRecordId, FileFormat == FileFormatBIFF5 ? nameLength + 19 : 2 * nameLength + 20);
  record->AddWord(font.GetSizeTwips());
  // Bit 0 repeats the weight's boldness for readers of the older formats.
  record->AddWord(static_cast<uint16_t>((font.GetBold() ? 0x0001 : 0) | (font.GetItalic() ? 0x0002 : 0) |
                                        (font.GetStrikethrough() ? 0x0008 : 0) |
                                        (font.GetOutLineFont() ? 0x0010 : 0) | (font.GetShadow() ? 0x0020 : 0)));
  const uint16_t color = static_cast<uint16_t>(FColorManager.GetColorIndexToSore(font.GetColor()));
  // A font without a colour (0) is written as automatic.
  record->AddWord(color == 0 ? static_cast<uint16_t>(PaletteAutomatic) : color);
  record->AddWord(font.GetBold() ? 700 : 400);
  // The setters keep the two flags exclusive, so the result is 0, 1 or 2.
  record->AddWord(static_cast<uint16_t>((font.GetSuperScript() ? 1 : 0) | (font.GetSubScript() ? 2 : 0)));
  record->AddByte(font.GetUnderline());
  record->AddByte(font.GetFamily());
  record->AddByte(font.GetCharSet());
  // This filler byte puts the name at data offset 14.
  record->AddByte(0);
  AddRecordText(*record, font.GetName(), FileFormat, CodePage, 1);
  // Must come last, as the length is taken from what has been added so far.
  FinishRecord(*record);
  return record;
}

}  // namespace rz
