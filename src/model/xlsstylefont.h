// Fonts of the cell formats: the immutable key TXLSStyleFont and the list
// TXLSStyleFonts, which answers for every change the index of a font with the
// wanted attributes (adding one when needed) and builds the FONT records.
#pragma once

#include <cstdint>
#include <memory>

#include "model/xlscolor.h"
#include "model/xlslist2.h"
#include "platform/sysutils.h"

namespace rz {

class TXLSBlob;

// Underline styles (the binary format's values).
constexpr uint8_t UnderlineNone = 0;
constexpr uint8_t UnderlineSingle = 1;
constexpr uint8_t UnderlineDouble = 2;
constexpr uint8_t UnderlineSingleAccounting = 0x21;
constexpr uint8_t UnderlineDoubleAccounting = 0x22;

class TXLSStyleFont : public THashtableKey {
 public:
  TXLSStyleFont() = default;
  TXLSStyleFont(const WideString& Name, uint16_t SizeTwips, const TXLSStyleColor& Color);

  std::unique_ptr<THashtableKey> Clone() const override;
  uint32_t _GetHashCode() const override;
  bool _Equals(const THashtableKey* Other) const override;
  // Copies whose colour holds the palette value that BIFF8 / BIFF5 stores.
  std::unique_ptr<TXLSStyleFont> CloneBIFF8(const TXLSColorManager& ColorManager) const;
  std::unique_ptr<TXLSStyleFont> CloneBIFF5(const TXLSColorManager& ColorManager) const;

  const WideString& GetName() const { return FName; }
  void SetName(const WideString& Value) { FName = Value; }
  // Size in points; stored in twips, rounded half to even and kept in 0..65535.
  float GetSize() const { return static_cast<float>(FSize) / 20.0f; }
  void SetSize(float Points);
  uint16_t GetSizeTwips() const { return FSize; }
  void SetSizeTwips(uint16_t Twips) { FSize = Twips; }
  bool GetBold() const { return FBold; }
  void SetBold(bool Value) { FBold = Value; }
  bool GetItalic() const { return FItalic; }
  void SetItalic(bool Value) { FItalic = Value; }
  bool GetStrikethrough() const { return FStrikethrough; }
  void SetStrikethrough(bool Value) { FStrikethrough = Value; }
  bool GetOutLineFont() const { return FOutLineFont; }
  void SetOutLineFont(bool Value) { FOutLineFont = Value; }
  bool GetShadow() const { return FShadow; }
  void SetShadow(bool Value) { FShadow = Value; }
  uint8_t GetUnderline() const { return FUnderline; }
  void SetUnderline(uint8_t Value) { FUnderline = Value; }
  uint8_t GetFamily() const { return FFamily; }
  void SetFamily(uint8_t Value) { FFamily = Value; }
  uint8_t GetCharSet() const { return FCharSet; }
  void SetCharSet(uint8_t Value) { FCharSet = Value; }
  // Setting one of the two True sets the other False.
  bool GetSubScript() const { return FSubScript; }
  void SetSubScript(bool Value);
  bool GetSuperScript() const { return FSuperScript; }
  void SetSuperScript(bool Value);
  const TXLSStyleColor& GetColor() const { return FColor; }
  TXLSStyleColor& Color() { return FColor; }

 private:
  WideString FName;
  uint16_t FSize = 0;
  bool FBold = false;
  bool FItalic = false;
  bool FStrikethrough = false;
  bool FOutLineFont = false;
  uint8_t FUnderline = UnderlineNone;
  bool FSubScript = false;
  bool FSuperScript = false;
  uint8_t FFamily = 0;
  uint8_t FCharSet = 0;
  bool FShadow = false;
  TXLSStyleColor FColor;
};

// Font list. Positions 0..3 are default positions; outside the list every
// getter reads the default font (Arial, 10 points, automatic colour) and every
// setter starts from it. Each setter answers the index of the font that holds
// the result and moves one reference from Index to it.
class TXLSStyleFonts : public TXLSObjectKeyList {
 public:
  explicit TXLSStyleFonts(const TXLSColorManager& ColorManager);

  const TXLSStyleFont& GetFont(int Index) const { return static_cast<const TXLSStyleFont&>(*GetKey(Index)); }
  int SetFont(int Index, std::unique_ptr<TXLSStyleFont> Font) { return SetKey(Index, std::move(Font)); }

  const WideString& GetName(int Index) const { return GetFont(Index).GetName(); }
  float GetSize(int Index) const { return GetFont(Index).GetSize(); }
  bool GetBold(int Index) const { return GetFont(Index).GetBold(); }
  bool GetItalic(int Index) const { return GetFont(Index).GetItalic(); }
  bool GetStrikethrough(int Index) const { return GetFont(Index).GetStrikethrough(); }
  bool GetOutLineFont(int Index) const { return GetFont(Index).GetOutLineFont(); }
  bool GetShadow(int Index) const { return GetFont(Index).GetShadow(); }
  uint8_t GetUnderLine(int Index) const { return GetFont(Index).GetUnderline(); }
  bool GetSubScript(int Index) const { return GetFont(Index).GetSubScript(); }
  bool GetSuperScript(int Index) const { return GetFont(Index).GetSuperScript(); }
  uint8_t GetFamily(int Index) const { return GetFont(Index).GetFamily(); }
  uint8_t GetCharSet(int Index) const { return GetFont(Index).GetCharSet(); }
  // API colour index: 1..56, -4105 automatic, -4142 none.
  int GetColorIndex(int Index) const;
  int GetThemeColor(int Index) const;
  double GetTintAndShade(int Index) const;
  uint32_t GetColor(int Index) const;  // RGB with the tint applied

  int SetName(int Index, const WideString& Value);
  int SetSize(int Index, float Value);
  int SetBold(int Index, bool Value);
  int SetItalic(int Index, bool Value);
  int SetStrikethrough(int Index, bool Value);
  int SetOutLineFont(int Index, bool Value);
  int SetShadow(int Index, bool Value);
  int SetUnderLine(int Index, uint8_t Value);
  int SetSubScript(int Index, bool Value);
  int SetSuperScript(int Index, bool Value);
  int SetFamily(int Index, uint8_t Value);
  int SetCharSet(int Index, uint8_t Value);
  // Accepts 0..56, -4105 and -4142; any other value answers Index unchanged.
  int SetColorIndex(int Index, int ColorIndex);
  int SetColor(int Index, uint32_t RGB);
  int SetThemeColor(int Index, int Theme);
  int SetTintAndShade(int Index, double Value);  // clamped to [-1, 1], NaN as 0

  // The binary format numbers fonts without the number 4: save indexes 1..4
  // answer 0..3, later ones themselves (0 = not saved).
  int GetSaveIndex(int Index) const override;
  const TXLSStyleFont& GetReferredFont(int i) const {
    return static_cast<const TXLSStyleFont&>(*GetReferredKey(i));
  }
  // FONT record of the saved place i; FileFormat 1 is BIFF5 (8-bit name in
  // CodePage), anything else BIFF8. Names are cut to 255 characters.
  std::unique_ptr<TXLSBlob> GetFontData(int i, int FileFormat, int CodePage) const;

 protected:
  std::unique_ptr<THashtableKey> TransformKey(const THashtableKey* Key) const override;

 private:
  // Answers Index when Same(stored font) holds, else the index of a clone
  // changed by Change.
  template <class Same, class Change>
  int Update(int Index, Same SameFn, Change ChangeFn);
  template <class T>
  int SetAttribute(int Index, T (TXLSStyleFont::*Get)() const, void (TXLSStyleFont::*Set)(T), T Value);
  int SetFontColor(int Index, const TXLSStyleColor& Value);

  const TXLSColorManager& FColorManager;
};

}  // namespace rz
