// Fills (cell interiors) of the cell formats: the immutable key TXLSStyleFill
// and the list TXLSStyleFills with its part of the binary XF record.
//
// FFgColor is the pattern's foreground colour and FBgColor its background, as
// the binary format stores them. The interface speaks of the interior colour
// ("Bg" operations) and the pattern colour ("Fg" operations): for a solid fill
// the interior is FFgColor and the pattern colour FBgColor, for every other
// pattern the interior is FBgColor and the pattern colour FFgColor.
#pragma once

#include <cstdint>
#include <memory>

#include "model/xlscolor.h"
#include "model/xlslist2.h"

namespace rz {

class TXLSBlob;

constexpr uint8_t PatternNone = 0;
constexpr uint8_t PatternSolid = 1;
constexpr uint8_t PatternGray125 = 17;

// The two sides of the interface.
enum TXLSFillSide { fsInterior, fsPattern };

class TXLSStyleFill : public THashtableKey {
 public:
  TXLSStyleFill() = default;
  explicit TXLSStyleFill(uint8_t PatternType) : FPatternType(PatternType) {}

  std::unique_ptr<THashtableKey> Clone() const override { return std::make_unique<TXLSStyleFill>(*this); }
  uint32_t _GetHashCode() const override;
  // Fills without pattern are equal whatever their colours.
  bool _Equals(const THashtableKey* Other) const override;
  std::unique_ptr<TXLSStyleFill> CloneBIFF8(const TXLSColorManager& ColorManager) const;
  std::unique_ptr<TXLSStyleFill> CloneBIFF5(const TXLSColorManager& ColorManager) const;

  uint8_t GetPatternType() const { return FPatternType; }
  void SetPatternType(uint8_t Value) { FPatternType = Value; }
  const TXLSStyleColor& GetBgColor() const { return FBgColor; }
  const TXLSStyleColor& GetFgColor() const { return FFgColor; }
  TXLSStyleColor& BgColor() { return FBgColor; }
  TXLSStyleColor& FgColor() { return FFgColor; }
  // The stored colour that a side of the interface maps to.
  const TXLSStyleColor& SideColor(TXLSFillSide Side) const;
  TXLSStyleColor& SideColor(TXLSFillSide Side);
  // Pattern 0, FBgColor 65, FFgColor 64.
  void MakeEmpty();

 private:
  std::unique_ptr<TXLSStyleFill> Transformed(const TXLSColorManager& ColorManager, int Mode) const;

  uint8_t FPatternType = PatternNone;
  TXLSStyleColor FBgColor{ColorTypePalette, PaletteSysBackground};
  TXLSStyleColor FFgColor{ColorTypePalette, PaletteSysForeground};
};

// Fill list: positions 0 and 1 are default positions; outside the list the
// empty fill is read. With pattern 0 every colour getter answers 0. A colour
// setter on an empty fill makes it solid, copying the colour that is about to
// change to the other side first. The colour setters always clone; the
// find-or-add still answers an equal stored fill.
class TXLSStyleFills : public TXLSObjectKeyList {
 public:
  explicit TXLSStyleFills(const TXLSColorManager& ColorManager);

  const TXLSStyleFill& GetFill(int Index) const { return static_cast<const TXLSStyleFill&>(*GetKey(Index)); }
  int SetFill(int Index, std::unique_ptr<TXLSStyleFill> Fill) { return SetKey(Index, std::move(Fill)); }

  int GetPatternType(int Index) const { return GetFill(Index).GetPatternType(); }
  // Answers Index when unchanged; crossing between solid and another pattern
  // exchanges the two colours so that interior and pattern colour stay.
  int SetPatternType(int Index, int Pattern);

  // API colour index: 0 gives -4142, 64 and 65 give -4105, entries 8..63
  // value - 7 (the fixed entries 1..7 read as the entry of their colour).
  int GetSideColorIndex(int Index, TXLSFillSide Side) const;
  int GetSideThemeColor(int Index, TXLSFillSide Side) const;
  double GetSideTintAndShade(int Index, TXLSFillSide Side) const;
  uint32_t GetSideColor(int Index, TXLSFillSide Side) const;
  // Value is a stored palette value; 0 makes the fill empty.
  int SetSideColorIndex(int Index, TXLSFillSide Side, uint32_t Value);
  int SetSideColor(int Index, TXLSFillSide Side, uint32_t RGB);
  int SetSideThemeColor(int Index, TXLSFillSide Side, int Theme);
  int SetSideTintAndShade(int Index, TXLSFillSide Side, double Value);

  int GetBgColorIndex(int Index) const { return GetSideColorIndex(Index, fsInterior); }
  int GetFgColorIndex(int Index) const { return GetSideColorIndex(Index, fsPattern); }
  int SetBgColorIndex(int Index, uint32_t Value) { return SetSideColorIndex(Index, fsInterior, Value); }
  int SetFgColorIndex(int Index, uint32_t Value) { return SetSideColorIndex(Index, fsPattern, Value); }

  const TXLSStyleFill& GetReferredFill(int i) const { return static_cast<const TXLSStyleFill&>(*GetReferredKey(i)); }
  // Writes the fill bits of the XF record in Blob (record header included)
  // for the fill of the 1-based SaveIndex (none below 1); FileFormat 1 is BIFF5.
  void SetFillData(int SaveIndex, TXLSBlob& Blob, int FileFormat) const;

 protected:
  std::unique_ptr<THashtableKey> TransformKey(const THashtableKey* Key) const override;

 private:
  template <class Change>
  int ChangeSide(int Index, TXLSFillSide Side, Change ChangeFn);

  const TXLSColorManager& FColorManager;
};

}  // namespace rz
