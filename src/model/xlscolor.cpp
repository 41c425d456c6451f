/*
 * Turns palette, theme and direct RGB colours into plain RGB values, and RGB values back into the
 * nearest palette entry. A TXLSStyleColor carries a type, a value and a tint; GetRGBColor picks
 * the source by type, looks the base colour up and applies the tint last. Theme entries may refer
 * to a system colour, which is resolved at each read. Palette positions come in two numberings,
 * the entry 0..63 and the API index 1..56, seven lower, and the methods differ in which one they
 * take or return. TransformColor uses all of this to reduce a colour to a bare palette index.
 */
#include "model/xlscolor.h"

#include "model/xlshash.h"
#include "model/xlshashtable.h"
#include "platform/sysutils.h"

namespace rz {

namespace {

// Red sits in the lowest byte: Rgb(0x1F, 0x49, 0x7D) is 0x7D491F.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

// The default colour scheme of the desktop, by system colour number.
constexpr std::array<uint32_t, 31> SysColors = {
    Rgb(0xC8, 0xC8, 0xC8), Rgb(0x00, 0x00, 0x00), Rgb(0x99, 0xB4, 0xD1), Rgb(0xBF, 0xCD, 0xDB),
    Rgb(0xF0, 0xF0, 0xF0), Rgb(0xFF, 0xFF, 0xFF), Rgb(0x64, 0x64, 0x64), Rgb(0x00, 0x00, 0x00),
    Rgb(0x00, 0x00, 0x00), Rgb(0x00, 0x00, 0x00), Rgb(0xB4, 0xB4, 0xB4), Rgb(0xF4, 0xF7, 0xFC),
    Rgb(0xAB, 0xAB, 0xAB), Rgb(0x00, 0x78, 0xD7), Rgb(0xFF, 0xFF, 0xFF), Rgb(0xF0, 0xF0, 0xF0),
    Rgb(0xA0, 0xA0, 0xA0), Rgb(0x6D, 0x6D, 0x6D), Rgb(0x00, 0x00, 0x00), Rgb(0x00, 0x00, 0x00),
    Rgb(0xFF, 0xFF, 0xFF), Rgb(0x69, 0x69, 0x69), Rgb(0xE3, 0xE3, 0xE3), Rgb(0x00, 0x00, 0x00),
    Rgb(0xFF, 0xFF, 0xE1), Rgb(0x00, 0x00, 0x00), Rgb(0x00, 0x66, 0xCC), Rgb(0xB9, 0xD1, 0xEA),
    Rgb(0xD7, 0xE4, 0xF2), Rgb(0x33, 0x99, 0xFF), Rgb(0xF0, 0xF0, 0xF0)};

// Marks a theme entry as a system colour: bit 31 is the flag and the number sits from bit 24 up,
// so number 5 gives 0x85000000. Plain RGB entries keep the top byte zero, which tells the two
// apart.
constexpr uint32_t SysEntry(int number) { return 0x80000000u | static_cast<uint32_t>(number) << 24; }

// Entries 0..7 and 8..15 hold the same eight colours; half intensity is 7F.
constexpr std::array<uint32_t, TXLSColorManager::PaletteSize> PaletteXL97 = {
    Rgb(0x00, 0x00, 0x00), Rgb(0xFF, 0xFF, 0xFF), Rgb(0xFF, 0x00, 0x00), Rgb(0x00, 0xFF, 0x00),
    Rgb(0x00, 0x00, 0xFF), Rgb(0xFF, 0xFF, 0x00), Rgb(0xFF, 0x00, 0xFF), Rgb(0x00, 0xFF, 0xFF),
    Rgb(0x00, 0x00, 0x00), Rgb(0xFF, 0xFF, 0xFF), Rgb(0xFF, 0x00, 0x00), Rgb(0x00, 0xFF, 0x00),
    Rgb(0x00, 0x00, 0xFF), Rgb(0xFF, 0xFF, 0x00), Rgb(0xFF, 0x00, 0xFF), Rgb(0x00, 0xFF, 0xFF),
    Rgb(0x7F, 0x00, 0x00), Rgb(0x00, 0x7F, 0x00), Rgb(0x00, 0x00, 0x7F), Rgb(0x7F, 0x7F, 0x00),
    Rgb(0x7F, 0x00, 0x7F), Rgb(0x00, 0x7F, 0x7F), Rgb(0xC0, 0xC0, 0xC0), Rgb(0x7F, 0x7F, 0x7F),
    Rgb(0x99, 0x99, 0xFF), Rgb(0x99, 0x33, 0x66), Rgb(0xFF, 0xFF, 0xCC), Rgb(0xCC, 0xFF, 0xFF),
    Rgb(0x66, 0x00, 0x66), Rgb(0xFF, 0x7F, 0x7F), Rgb(0x00, 0x66, 0xCC), Rgb(0xCC, 0xCC, 0xFF),
    Rgb(0x00, 0x00, 0x7F), Rgb(0xFF, 0x00, 0xFF), Rgb(0xFF, 0xFF, 0x00), Rgb(0x00, 0xFF, 0xFF),
    Rgb(0x7F, 0x00, 0x7F), Rgb(0x7F, 0x00, 0x00), Rgb(0x00, 0x7F, 0x7F), Rgb(0x00, 0x00, 0xFF),
    Rgb(0x00, 0xCC, 0xFF), Rgb(0xCC, 0xFF, 0xFF), Rgb(0xCC, 0xFF, 0xCC), Rgb(0xFF, 0xFF, 0x99),
    Rgb(0x99, 0xCC, 0xFF), Rgb(0xFF, 0x99, 0xCC), Rgb(0xCC, 0x99, 0xFF), Rgb(0xFF, 0xCC, 0x99),
    Rgb(0x33, 0x66, 0xFF), Rgb(0x33, 0xCC, 0xCC), Rgb(0x99, 0xCC, 0x00), Rgb(0xFF, 0xCC, 0x00),
    Rgb(0xFF, 0x99, 0x00), Rgb(0xFF, 0x66, 0x00), Rgb(0x66, 0x66, 0x99), Rgb(0x96, 0x96, 0x96),
    Rgb(0x00, 0x33, 0x66), Rgb(0x33, 0x99, 0x66), Rgb(0x00, 0x33, 0x00), Rgb(0x33, 0x33, 0x00),
    Rgb(0x99, 0x33, 0x00), Rgb(0x99, 0x33, 0x66), Rgb(0x33, 0x33, 0x99), Rgb(0x33, 0x33, 0x33)};

// Entries below this one have no API index, so SetPaletteColor cannot reach them and the
// nearest-colour search skips them.
constexpr int FirstSettableEntry = 8;
constexpr int ApiIndexOffset = 7;  // API index 1..56 is entry 8..63

}  // namespace

// A number outside the table gives 0, which is black.
uint32_t XLSSysColor(int Index) {
  return Index >= 0 && Index < static_cast<int>(SysColors.size()) ? SysColors[Index] : 0;
}

// --- TXLSStyleColor ---

TXLSStyleColor::TXLSStyleColor(uint8_t ColorType, uint32_t ColorValue, double TintAndShade) {
  Assign(ColorType, ColorValue, TintAndShade);
}

void TXLSStyleColor::Assign(uint8_t ColorType, uint32_t ColorValue, double TintAndShade) {
  // Checked before any field is written, so a refused type leaves an existing colour unchanged.
  if (ColorType > ColorTypeRGB) throw Exception("Invalid ColorType value");
  FColorType = ColorType;
  FColorValue = ColorValue;
  FTintAndShade = ClampTintAndShade(TintAndShade);
}

void TXLSStyleColor::SetTintAndShade(double TintAndShade) { FTintAndShade = ClampTintAndShade(TintAndShade); }

// The tint is compared exactly and as passed, while the stored one has been through
// ClampTintAndShade.
bool TXLSStyleColor::IsEqual(uint8_t ColorType, uint32_t ColorValue, double TintAndShade) const {
  return FColorType == ColorType && FColorValue == ColorValue && FTintAndShade == TintAndShade;
}

bool TXLSStyleColor::_Equals(const TXLSStyleColor& Other) const {
  return IsEqual(Other.FColorType, Other.FColorValue, Other.FTintAndShade);
}

// Mixes in the same three fields that _Equals compares; a field added to one has to be added to
// the other.
uint32_t TXLSStyleColor::_GetHashCode() const {
  uint32_t h = HashFold(HashMix(1, FColorType));
  h = HashFold(HashMix(h, FColorValue));
  return HashFold(HashMix(h, DoubleHash(FTintAndShade)));
}

// --- TXLSThemeColors ---

void TXLSThemeColors::SetDefaultScheme() {
  // The first two entries follow the system's window and window text colours; the other ten are
  // fixed RGB values.
  FArr = {SysEntry(SysColorWindow),     SysEntry(SysColorWindowText), Rgb(0xEE, 0xEC, 0xE1),
          Rgb(0x1F, 0x49, 0x7D),        Rgb(0x4F, 0x81, 0xBD),        Rgb(0xC0, 0x50, 0x4D),
          Rgb(0x9B, 0xBB, 0x59),        Rgb(0x80, 0x64, 0xA2),        Rgb(0x4B, 0xAC, 0xC6),
          Rgb(0xF7, 0x96, 0x46),        Rgb(0x00, 0x00, 0xFF),        Rgb(0x80, 0x00, 0x80)};
}

// An index outside the scheme reads as 0, so the methods built on this treat it as black and not
// as a system colour.
uint32_t TXLSThemeColors::Entry(int Index) const { return Index >= 0 && Index < Count ? FArr[Index] : 0; }

bool TXLSThemeColors::IsSysColor(int Index) const { return (Entry(Index) & 0x80000000u) != 0; }

int TXLSThemeColors::GetThemeSysColor(int Index) const {
  // Undoes SysEntry: 0x85000000 shifted right by 24 is 0x85, and the mask drops the flag bit to
  // leave 5. The answer is -1 for a plain RGB entry.
  return IsSysColor(Index) ? static_cast<int>((Entry(Index) >> 24) & 0x1F) : -1;
}

uint32_t TXLSThemeColors::GetThemeRGBColor(int Index) const {
  return IsSysColor(Index) ? XLSSysColor(GetThemeSysColor(Index)) : Entry(Index) & 0xFFFFFF;
}

uint32_t TXLSThemeColors::GetThemeRGBColor(int Index, double TintAndShade) const {
  return ApplyTintAndShade(GetThemeRGBColor(Index), TintAndShade);
}

// --- TXLSColorManager ---

void TXLSColorManager::SetPaletteXL97() {
  FPalette = PaletteXL97;
  // Cleared because the palette now equals the default; ChangeEntry sets it again at the first
  // real change.
  FPaletteIsChanged = false;
}

uint32_t TXLSColorManager::GetPaletteValue(int Entry) const {
  return Entry >= 0 && Entry < PaletteSize ? FPalette[Entry] : 0;
}

void TXLSColorManager::ChangeEntry(int Entry, uint32_t RGB) {
  // Only the 24 colour bits count, so writing the same colour again does not mark the palette as
  // changed. The flag is never cleared here, even when an entry gets its default colour back.
  // Entry must be in range, which both callers see to.
  if ((FPalette[Entry] & 0xFFFFFF) != (RGB & 0xFFFFFF)) FPaletteIsChanged = true;
  FPalette[Entry] = RGB;
}

// Takes an entry number, so unlike SetPaletteColor it also reaches entries 0..7; a number out of
// range is ignored, not raised.
void TXLSColorManager::SetPaletteValue(int Entry, uint32_t RGB) {
  if (Entry >= 0 && Entry < PaletteSize) ChangeEntry(Entry, RGB);
}

void TXLSColorManager::SetPaletteColor(int ColorIndex, uint32_t RGB) {
  if (ColorIndex < 1 || ColorIndex > SettableColors)
    throw Exception("Invalid color index value! (" + std::to_string(ColorIndex) + ")");
  // API index 1 writes entry 8 and index 56 writes entry 63; the top byte is dropped.
  ChangeEntry(ColorIndex + ApiIndexOffset, RGB & 0xFFFFFF);
}

void TXLSColorManager::LoadPalette(const std::vector<uint32_t>& Colors) {
  // Colours beyond the settable count are ignored; a shorter list leaves the remaining entries as
  // they are.
  const size_t n = std::min<size_t>(Colors.size(), SettableColors);
  for (size_t i = 0; i < n; ++i) SetPaletteColor(static_cast<int>(i) + 1, Colors[i]);
}

uint32_t TXLSColorManager::GetPaletteColor(int ColorIndex) const {
  if (ColorIndex == 0) return FPalette[0];
  if (ColorIndex >= 1 && ColorIndex <= SettableColors) return FPalette[ColorIndex + ApiIndexOffset];
  if (ColorIndex == SettableColors + 1) return 0;
  // Compares the low 16 bits only, so a negative index matches as well: -4112 gives 0xEFF0 and
  // -4105 gives 0xEFF7.
  const uint32_t low = static_cast<uint32_t>(ColorIndex) & 0xFFFF;
  if (low == 0xEFF0 || low == 0xEFF7) return XLSSysColor(SysColorWindowText);
  if (ColorIndex == static_cast<int>(PaletteSysTooltip)) return XLSSysColor(SysColorInfoBk);
  return 0;
}

// Finds the settable entry with the smallest sum of red, green and blue differences and returns
// its API index. With the default palette, pure red (0x0000FF) meets entry 10 at distance 0 and
// gives 3.
int TXLSColorManager::GetPaletteColorIndex(uint32_t RGB) const {
  const int r = RGB & 0xFF, g = (RGB >> 8) & 0xFF, b = (RGB >> 16) & 0xFF;
  // The largest possible distance is 3 * 255 = 765, so starting at 768 makes the first entry
  // examined always count and the result is never left at 0.
  int best = 768, result = 0;
  for (int e = FirstSettableEntry; e < PaletteSize && best > 0; ++e) {
    const uint32_t c = FPalette[e];
    const int d = std::abs(r - static_cast<int>(c & 0xFF)) + std::abs(g - static_cast<int>((c >> 8) & 0xFF)) +
                  std::abs(b - static_cast<int>((c >> 16) & 0xFF));
    // Strictly less, so among equal distances the lowest entry wins: magenta stands at entries 14
    // and 33 of the default palette, and 14 is chosen.
    if (d < best) {
      best = d;
      result = e - ApiIndexOffset;
    }
  }
  return result;
}

// Stored palette values 0..63 read the entry itself; the system values read
// the system colours.
uint32_t TXLSColorManager::StoredPaletteRGB(uint32_t Value) const {
  // These are entry numbers, not API indexes, so no offset is added.
  if (Value < PaletteSize) return FPalette[Value];
  switch (Value) {
    case PaletteSysBackground:
      return XLSSysColor(SysColorWindow);
    case PaletteSysTooltip:
      return XLSSysColor(SysColorInfoBk);
    case PaletteSysForeground:
    case PaletteAutomatic:
      return XLSSysColor(SysColorWindowText);
    default:
      return 0;
  }
}

uint32_t TXLSColorManager::GetRGBColor(const TXLSStyleColor& Color) const {
  switch (Color.GetColorType()) {
    case ColorTypeTheme:
      return FTheme.GetThemeRGBColor(static_cast<int>(Color.GetColorValue()), Color.GetTintAndShade());
    case ColorTypeRGB:
      return ApplyTintAndShade(Color.GetColorValue(), Color.GetTintAndShade());
    default:
      // Any type other than theme and RGB is read as a palette value.
      return ApplyTintAndShade(StoredPaletteRGB(Color.GetColorValue()), Color.GetTintAndShade());
  }
}

int TXLSColorManager::GetThemeColor(const TXLSStyleColor& Color) const {
  // The 0 for a colour of another type is also a valid theme index, so check the type first where
  // the difference matters.
  return Color.GetColorType() == ColorTypeTheme ? static_cast<int>(Color.GetColorValue()) : 0;
}

int TXLSColorManager::GetColorIndex(const TXLSStyleColor& Color) const {
  const uint32_t v = Color.GetColorValue();
  // The fixed entries 1..7 answer the settable entry of their colour, so that
  // the API index names the colour that the entry shows.
  const bool fixedEntry = v >= 1 && v < FirstSettableEntry;
  // Other palette values come back unchanged, system values included, and their tint is not looked
  // at.
  if (Color.GetColorType() == ColorTypePalette && !fixedEntry) return static_cast<int>(v);
  // The search returns an API index, and the offset turns it back into an entry. In the default
  // palette the fixed entry 2 is red, the search gives 3, and the answer is entry 10.
  return GetPaletteColorIndex(GetRGBColor(Color)) + ApiIndexOffset;
}

int TXLSColorManager::GetColorIndexToSore(const TXLSStyleColor& Color) const {
  // An untinted palette colour keeps its value as it is, fixed entries 1..7 included, unlike in
  // GetColorIndex. A tint cannot be expressed by an index, so a tinted colour goes through the
  // nearest-colour search.
  if (Color.GetColorType() == ColorTypePalette && Color.GetTintAndShade() == 0.0)
    return static_cast<int>(Color.GetColorValue());
  return GetPaletteColorIndex(GetRGBColor(Color)) + ApiIndexOffset;
}

// Modes outside the BIFF5 to BIFF8 range leave the colour untouched. Inside it the tint becomes 0,
// since the chosen index already accounts for it; running the transform a second time therefore
// changes nothing.
void TXLSColorManager::TransformColor(TXLSStyleColor& Color, int TransformMode) const {
  if (TransformMode >= TransformModeBIFF5 && TransformMode <= TransformModeBIFF8)
    Color.Assign(ColorTypePalette, static_cast<uint32_t>(GetColorIndexToSore(Color)), 0.0);
}

}  // namespace rz
