// Colours of cell formats: TXLSStyleColor (a palette entry, a theme colour or
// an RGB value, with a tint), the theme colour scheme, the workbook's 64-entry
// palette (TXLSColorManager) and the fixed table of system colours.
// RGB values are laid out 0x00BBGGRR (red in the low byte).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/xlsrgb.h"
#include "platform/sysutils.h"

namespace rz {

// Colour types of TXLSStyleColor.
constexpr uint8_t ColorTypePalette = 0;  // value is a stored palette value
constexpr uint8_t ColorTypeTheme = 1;    // value is a theme index 0..11
constexpr uint8_t ColorTypeRGB = 2;      // value is an RGB value

// Stored palette values with a meaning of their own (0..63 are entries).
constexpr uint32_t PaletteSysForeground = 64;  // window text
constexpr uint32_t PaletteSysBackground = 65;  // window background
constexpr uint32_t PaletteSysTooltip = 80;     // tooltip background
constexpr uint32_t PaletteAutomatic = 0x7FFF;

// API colour indexes of the range objects: 1..56 are stored values 8..63.
constexpr int ColorIndexAutomatic = -4105;
constexpr int ColorIndexNone = -4142;

// Key transforms of a binary save (see TXLSObjectKeyList).
constexpr int TransformModeBIFF5 = 0x500;
constexpr int TransformModeBIFF8 = 0x600;

// System colour numbers used by the model, and the default scheme's value of
// any system colour number (0 for an unknown one).
constexpr int SysColorWindow = 5;
constexpr int SysColorWindowText = 8;
constexpr int SysColorInfoBk = 24;
uint32_t XLSSysColor(int Index);

// How one colour of a font, border line or fill is given. A new colour is
// palette value 0 with tint 0, which is "no colour" (IsNone).
class TXLSStyleColor {
 public:
  TXLSStyleColor() = default;
  TXLSStyleColor(uint8_t ColorType, uint32_t ColorValue, double TintAndShade = 0.0);

  uint8_t GetColorType() const { return FColorType; }
  uint32_t GetColorValue() const { return FColorValue; }
  double GetTintAndShade() const { return FTintAndShade; }

  // Sets all three fields. A type above 2 raises "Invalid ColorType value"
  // and leaves the colour unchanged; the tint is clamped to [-1, 1], NaN to 0.
  void Assign(uint8_t ColorType, uint32_t ColorValue, double TintAndShade);
  void Assign(const TXLSStyleColor& Source) { *this = Source; }
  // Changes the tint only (clamped as in Assign).
  void SetTintAndShade(double TintAndShade);

  bool IsNone() const { return FColorType == ColorTypePalette && FColorValue == 0 && FTintAndShade == 0.0; }
  bool IsEqual(uint8_t ColorType, uint32_t ColorValue, double TintAndShade) const;
  bool _Equals(const TXLSStyleColor& Other) const;
  bool operator==(const TXLSStyleColor& Other) const { return _Equals(Other); }
  uint32_t _GetHashCode() const;

 private:
  uint8_t FColorType = ColorTypePalette;
  uint32_t FColorValue = 0;
  double FTintAndShade = 0.0;
};

// The 12 colours of the theme scheme. An entry is either a system colour
// (bit 31 set, bits 24..28 the system colour number) or an RGB value.
class TXLSThemeColors {
 public:
  static constexpr int Count = 12;

  TXLSThemeColors() { SetDefaultScheme(); }
  void SetDefaultScheme();

  // Indexes outside 0..11 read as an RGB entry of black.
  bool IsSysColor(int Index) const;
  int GetThemeSysColor(int Index) const;  // -1 for an RGB entry
  uint32_t GetThemeRGBColor(int Index) const;
  uint32_t GetThemeRGBColor(int Index, double TintAndShade) const;

 private:
  uint32_t Entry(int Index) const;
  std::array<uint32_t, Count> FArr{};
};

// The workbook's palette and theme; turns style colours into RGB values,
// nearest palette entries and the palette values that the binary format stores.
class TXLSColorManager {
 public:
  static constexpr int PaletteSize = 64;
  static constexpr int SettableColors = 56;  // API indexes 1..56, entries 8..63

  TXLSColorManager() = default;  // all entries 0 until SetPaletteXL97

  void SetPaletteXL97();
  bool GetPaletteIsChanged() const { return FPaletteIsChanged; }
  const TXLSThemeColors& GetTheme() const { return FTheme; }

  // Entry 0..63 as stored; 0 for any other entry.
  uint32_t GetPaletteValue(int Entry) const;
  // Entry 0..63 takes RGB; other entries are ignored.
  void SetPaletteValue(int Entry, uint32_t RGB);
  // API index 1..56 sets entry index + 7 to the low 24 bits of RGB; any other
  // index raises "Invalid color index value! (<index>)".
  void SetPaletteColor(int ColorIndex, uint32_t RGB);
  // The colours of a PALETTE record, colour i to API index i + 1; colours
  // beyond the 56 settable entries are ignored.
  void LoadPalette(const std::vector<uint32_t>& Colors);
  uint32_t GetPaletteColor(int ColorIndex) const;
  // API index (1..56) of the nearest settable entry; ties keep the lower one.
  int GetPaletteColorIndex(uint32_t RGB) const;

  uint32_t GetRGBColor(const TXLSStyleColor& Color) const;
  int GetThemeColor(const TXLSStyleColor& Color) const;
  // Palette colours answer their stored value, others (and the fixed entries
  // 1..7) the nearest settable entry (8..63).
  int GetColorIndex(const TXLSStyleColor& Color) const;
  // The palette value that the binary records store for the colour.
  int GetColorIndexToSore(const TXLSStyleColor& Color) const;
  // For the binary transform modes the colour becomes the palette value that
  // the format stores (tint 0); other modes leave it alone.
  void TransformColor(TXLSStyleColor& Color, int TransformMode) const;

 private:
  void ChangeEntry(int Entry, uint32_t RGB);
  uint32_t StoredPaletteRGB(uint32_t Value) const;

  std::array<uint32_t, PaletteSize> FPalette{};
  bool FPaletteIsChanged = false;
  TXLSThemeColors FTheme;
};

}  // namespace rz
