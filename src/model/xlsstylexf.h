// Cell formats (XFs): the immutable key TXLSStyleXF and the workbook's list
// TXLSStyleXFs, which owns the font, border, fill, number-format and named-
// style lists and offers every read and change of a format attribute by XF
// index. Every cell, row and column holds only an XF index.
//
// Reference counts of XF indexes (what the cell store must do):
// - A cell, row or column that holds an XF index other than 0 holds one
//   reference to it. Index 0 (no own format) and the default positions 0..20
//   (0..15 after _Clear) are never counted.
// - Every setter below that takes an XF Index and answers an XF index moves
//   the caller's one reference from Index to the answer. The caller only
//   stores the answer; it must not move the reference again.
// - Code that changes a stored index by other means (copying a cell, a
//   reader placing a cell, a range setter reusing an earlier answer) calls
//   ReplaceIndex(Old, New); a new holder calls IncReferredCount(New), a holder
//   that goes away DecReferredCount(Old). Counts never go below 0.
// - Before a save the workbook recounts the uses with RecountReferences, so
//   that a used format (and every named style's XF) is always saved;
//   CreateAllReferredList then compacts the lists (saving the parent style
//   of every used cell XF too).
//
// XF index 0 in the attribute operations reads as 15 (DefaultCellXF); GetXF
// and SetXF take the index unchanged. Outside the list the default key (a
// locked style XF with parent 0 and all parts 0) is read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "model/xlscolor.h"
#include "model/xlslist2.h"
#include "model/xlsnumformat.h"
#include "model/xlsstyleborder.h"
#include "model/xlsstylefill.h"
#include "model/xlsstylefont.h"
#include "platform/variant.h"

namespace rz {

class TXLSBlob;
class TXLSStyleXFs;

constexpr int DefaultCellXF = 15;

// Used-attribute bits (FUsedAttributes).
constexpr uint8_t UsedNumFormat = 0x01;
constexpr uint8_t UsedFont = 0x02;
constexpr uint8_t UsedAlignment = 0x04;
constexpr uint8_t UsedBorder = 0x08;
constexpr uint8_t UsedFill = 0x10;
constexpr uint8_t UsedProtection = 0x20;

// Protection bits (FProtection).
constexpr uint8_t ProtectionLocked = 0x01;
constexpr uint8_t ProtectionHidden = 0x02;
constexpr uint8_t ProtectionStyle = 0x04;

// Edge mask bits of the border operations.
constexpr int BorderMaskLeft = 1;
constexpr int BorderMaskRight = 2;
constexpr int BorderMaskTop = 4;
constexpr int BorderMaskBottom = 8;
constexpr int BorderMaskDiagonalDown = 16;
constexpr int BorderMaskDiagonalUp = 32;

class TXLSStyleXF : public THashtableKey {
 public:
  TXLSStyleXF() = default;

  std::unique_ptr<THashtableKey> Clone() const override { return std::make_unique<TXLSStyleXF>(*this); }
  uint32_t _GetHashCode() const override;
  bool _Equals(const THashtableKey* Other) const override;
  // Copies whose font, fill and border indexes are the save indexes of the
  // current compaction; BIFF5 also takes the older orientation code and no
  // justify-last-line.
  std::unique_ptr<TXLSStyleXF> CloneBIFF8(const TXLSStyleXFs& XFs) const;
  std::unique_ptr<TXLSStyleXF> CloneBIFF5(const TXLSStyleXFs& XFs) const;
  // Reading order, shrink, indent, relative indent, orientation, wrap,
  // vertical and horizontal alignment and justify-last-line.
  void CopyAlignment(const TXLSStyleXF& Source);
  bool IsEqualAlignment(const TXLSStyleXF& Other) const;

  bool GetApply(uint8_t Bit) const { return (FUsedAttributes & Bit) != 0; }
  void SetApply(uint8_t Bit, bool Value);
  bool GetLocked() const { return (FProtection & ProtectionLocked) != 0; }
  bool GetHidden() const { return (FProtection & ProtectionHidden) != 0; }
  bool IsStyleXF() const { return (FProtection & ProtectionStyle) != 0; }
  // True also sets the parent to -1; False turns a parent of -1 into 0.
  void SetIsStyleXF(bool Value);
  // The older format's two-bit orientation code.
  uint8_t GetBIFF5Orientation() const;

  int32_t FFontIndex = 0;
  int32_t FNumFormatIndex = 0;
  int32_t FBorderIndex = 0;
  int32_t FFillIndex = 0;
  int32_t FParentStyleIndex = 0;  // -1 for a style XF
  uint8_t FReadingOrder = 0;      // 0 context, 1 left-to-right, 2 right-to-left
  bool FShrinkToFit = false;
  uint8_t FIndentLevel = 0;
  int32_t FRelativeIndent = 0;
  uint8_t FOrientation = 0;  // 0..90, 91..180 clockwise, 255 stacked
  bool FWrapText = false;
  uint8_t FVerAlign = 2;  // 0 top, 1 center, 2 bottom, 3 justify, 4 distributed
  uint8_t FHorAlign = 0;  // 0 general, 1 left, 2 center, 3 right, 4 fill, 5 justify, 6 across, 7 distributed
  bool FJustifyLastLine = false;
  uint8_t FProtection = 0;
  uint8_t FUsedAttributes = 0;
};

// A format with everything it inherits resolved, to carry it to another
// workbook's list.
struct TXLSStyleXFFullState {
  std::unique_ptr<TXLSStyleXF> FXF;
  std::unique_ptr<TXLSStyleFont> FFont;
  WideString FNumFormat;
  std::unique_ptr<TXLSStyleBorder> FBorder;
  std::unique_ptr<TXLSStyleFill> FFill;
};

class TXLSStyleXFs : public TXLSObjectKeyList {
 public:
  explicit TXLSStyleXFs(const TXLSColorManager& ColorManager);
  ~TXLSStyleXFs() override;

  // The default sets: a new binary workbook (fonts Arial 10) and, after
  // _Clear, a new Open XML workbook (fonts Calibri 11).
  void CreateDefault();
  void CreateDefault2007();
  void CreateDefaultFills();
  static std::unique_ptr<TXLSStyleXF> CreateNewXFormat();
  // Empties every list; only XFs 0..15 stay default positions.
  void _Clear();

  const TXLSColorManager& GetColorManager() const { return FColorManager; }
  TXLSStyleFonts& GetFonts() { return *FFonts; }
  const TXLSStyleFonts& GetFonts() const { return *FFonts; }
  TXLSStyleBorders& GetBorders() { return *FBorders; }
  const TXLSStyleBorders& GetBorders() const { return *FBorders; }
  TXLSStyleFills& GetFills() { return *FFills; }
  const TXLSStyleFills& GetFills() const { return *FFills; }
  TXLSNumFormatList& GetFormats() { return *FFormats; }
  const TXLSNumFormatList& GetFormats() const { return *FFormats; }
  TXLSStyles& GetStyles() { return *FStyles; }
  const TXLSStyles& GetStyles() const { return *FStyles; }

  const TXLSStyleXF& GetXF(int Index) const { return static_cast<const TXLSStyleXF&>(*GetKey(Index)); }
  int SetXF(int Index, std::unique_ptr<TXLSStyleXF> XF) { return SetKey(Index, std::move(XF)); }
  // The XF at Dest becomes a copy of the XF at Src; Src loses one reference.
  void CopyFormat(int SrcIndex, int DestIndex);
  std::unique_ptr<TXLSStyleXFFullState> GetFullFormat(int Index) const;
  // A cell XF of this list equal to a state of another list; no reference
  // moves from anywhere (the answer gains one).
  int SetFullFormat(std::unique_ptr<TXLSStyleXFFullState> State);

  // The applicable parts (own, or inherited from the parent style).
  int GetFontIndex(int Index) const;
  int GetNumFormatIndex(int Index) const;
  int GetBorderIndex(int Index) const;
  int GetFillIndex(int Index) const;
  int GetProtection(int Index) const;
  // Flag (whether the holder had a format of its own) is accepted and unused.
  int SetFontIndex(int Index, int FontIndex, bool Flag);
  int SetNumFormatIndex(int Index, int NumFormatIndex, bool Flag);
  int SetBorderIndex(int Index, int BorderIndex, bool Flag);
  int SetFillIndex(int Index, int FillIndex, bool Flag);
  int SetProtection(int Index, int Bits, bool Flag);

  // Range-facing operations: values arrive as Variants and raise the
  // platform's conversion error when they do not convert (nothing changes).
  WideString GetNumFormat(int Index) const;
  int SetNumFormat(int Index, const Variant& Value, bool Flag);
  bool IsDateFormat(int Index) const;

  WideString GetFontName(int Index) const;
  float GetFontSize(int Index) const;
  bool GetFontBold(int Index) const;
  bool GetFontItalic(int Index) const;
  bool GetFontStrikethrough(int Index) const;
  bool GetFontOutLineFont(int Index) const;
  bool GetFontShadow(int Index) const;
  int GetFontUnderLine(int Index) const;
  bool GetFontSubScript(int Index) const;
  bool GetFontSuperScript(int Index) const;
  int GetFontFamily(int Index) const;
  int GetFontCharSet(int Index) const;
  int GetFontColorIndex(int Index) const;
  uint32_t GetFontColor(int Index) const;
  int GetFontThemeColor(int Index) const;
  double GetFontTintAndShade(int Index) const;
  int SetFontName(int Index, const Variant& Value, bool Flag);
  int SetFontSize(int Index, const Variant& Value, bool Flag);
  int SetFontBold(int Index, const Variant& Value, bool Flag);
  int SetFontItalic(int Index, const Variant& Value, bool Flag);
  int SetFontStrikethrough(int Index, const Variant& Value, bool Flag);
  int SetFontOutLineFont(int Index, const Variant& Value, bool Flag);
  int SetFontShadow(int Index, const Variant& Value, bool Flag);
  int SetFontUnderLine(int Index, const Variant& Value, bool Flag);
  int SetFontSubScript(int Index, const Variant& Value, bool Flag);
  int SetFontSuperScript(int Index, const Variant& Value, bool Flag);
  int SetFontFamily(int Index, const Variant& Value, bool Flag);
  int SetFontCharSet(int Index, const Variant& Value, bool Flag);
  int SetFontColorIndex(int Index, const Variant& Value, bool Flag);
  int SetFontColor(int Index, const Variant& Value, bool Flag);
  int SetFontThemeColor(int Index, const Variant& Value, bool Flag);
  int SetFontTintAndShade(int Index, const Variant& Value, bool Flag);

  bool GetLocked(int Index) const { return (GetProtection(Index) & ProtectionLocked) != 0; }
  bool GetHidden(int Index) const { return (GetProtection(Index) & ProtectionHidden) != 0; }
  int SetLocked(int Index, const Variant& Value, bool Flag);
  int SetHidden(int Index, const Variant& Value, bool Flag);

  int GetHorAlign(int Index) const { return AlignmentOf(Index).FHorAlign; }
  int GetVerAlign(int Index) const { return AlignmentOf(Index).FVerAlign; }
  bool GetWrap(int Index) const { return AlignmentOf(Index).FWrapText; }
  int GetOrientation(int Index) const { return AlignmentOf(Index).FOrientation; }
  int GetIndentLevel(int Index) const { return AlignmentOf(Index).FIndentLevel; }
  bool GetShrinkToFit(int Index) const { return AlignmentOf(Index).FShrinkToFit; }
  int GetReadingOrder(int Index) const { return AlignmentOf(Index).FReadingOrder; }
  // A left or right alignment keeps the indent, others drop it; a positive
  // indent makes an alignment other than left or right left.
  int SetHorAlign(int Index, const Variant& Value, bool Flag);
  int SetVerAlign(int Index, const Variant& Value, bool Flag);
  int SetWrap(int Index, const Variant& Value, bool Flag);
  int SetOrientation(int Index, const Variant& Value, bool Flag);
  int SetIndentLevel(int Index, const Variant& Value, bool Flag);
  int SetShrinkToFit(int Index, const Variant& Value, bool Flag);
  int SetReadingOrder(int Index, const Variant& Value, bool Flag);

  // Borders by edge mask: a getter reads the lowest edge of the mask (with
  // none, the colour index is -4142 and everything else 0); a setter changes
  // every edge of the mask in the order left, right, top, bottom, diagonal
  // down, diagonal up.
  int GetBorderStyle(int Index, int Mask) const;
  int GetBorderLineStyle(int Index, int Mask) const;
  int GetBorderColorIndex(int Index, int Mask) const;
  uint32_t GetBorderColor(int Index, int Mask) const;
  int GetBorderThemeColor(int Index, int Mask) const;
  double GetBorderTintAndShade(int Index, int Mask) const;
  int GetBorderWeight(int Index, int Mask) const;
  bool GetBordersDefined(int Index) const { return GetXF(MapIndex(Index)).GetApply(UsedBorder); }
  int SetBorderLineStyle(int Index, int Mask, bool Flag, const Variant& Value);
  int SetBorderColorIndex(int Index, int Mask, bool Flag, const Variant& Value);
  int SetBorderColor(int Index, int Mask, bool Flag, const Variant& Value);
  int SetBorderThemeColor(int Index, int Mask, bool Flag, const Variant& Value);
  // The tint arrives as the integer round((t + 1) * 1e9).
  int SetBorderTintAndShade(int Index, int Mask, bool Flag, const Variant& Value);
  int SetBorderWeight(int Index, int Mask, bool Flag, const Variant& Value);

  // Interior ("Bg" side of the fill) and pattern colour ("Fg" side). Colour
  // index setters take stored palette values (0 empties the fill).
  int GetInteriorPattern(int Index) const;
  int GetInteriorColorIndex(int Index) const;
  uint32_t GetInteriorColor(int Index) const;
  int GetInteriorThemeColor(int Index) const;
  double GetInteriorTintAndShade(int Index) const;
  int GetInteriorPatternColorIndex(int Index) const;
  uint32_t GetInteriorPatternColor(int Index) const;
  int GetInteriorPatternThemeColor(int Index) const;
  double GetInteriorPatternTintAndShade(int Index) const;
  int SetInteriorPattern(int Index, const Variant& Value, bool Flag);
  int SetInteriorColorIndex(int Index, const Variant& Value, bool Flag);
  int SetInteriorColor(int Index, const Variant& Value, bool Flag);
  int SetInteriorThemeColor(int Index, const Variant& Value, bool Flag);
  int SetInteriorTintAndShade(int Index, const Variant& Value, bool Flag);
  int SetInteriorPatternColorIndex(int Index, const Variant& Value, bool Flag);
  int SetInteriorPatternColor(int Index, const Variant& Value, bool Flag);
  int SetInteriorPatternThemeColor(int Index, const Variant& Value, bool Flag);
  int SetInteriorPatternTintAndShade(int Index, const Variant& Value, bool Flag);

  // Save support. ForEachUse calls its argument once for every XF index that
  // a cell, row or column holds; the counts are rebuilt from those uses and
  // from the style XFs that the named styles name.
  void RecountReferences(const std::function<void(const std::function<void(int)>&)>& ForEachUse);
  // Compacts fonts, borders, fills and XFs for a save: TransformMode 0x500
  // BIFF5, 0x600 BIFF8, 0 Open XML.
  void CreateAllReferredList(int TransformMode);
  const TXLSStyleXF& GetReferredXf(int i) const { return static_cast<const TXLSStyleXF&>(*GetReferredKey(i)); }
  // The XF record of the saved place i; FileFormat 1 is BIFF5, else BIFF8.
  std::unique_ptr<TXLSBlob> GetXFBlob(int i, int FileFormat) const;

 protected:
  std::unique_ptr<THashtableKey> TransformKey(const THashtableKey* Key) const override;

 private:
  static int MapIndex(int Index) { return Index == 0 ? DefaultCellXF : Index; }
  int ParentIndex(const TXLSStyleXF& XF) const { return XF.FParentStyleIndex < 0 ? 0 : XF.FParentStyleIndex; }
  int ApplicablePart(int Index, uint8_t Bit, int32_t TXLSStyleXF::*Part) const;
  int AlignmentSource(int Index) const;
  const TXLSStyleXF& AlignmentOf(int Index) const { return GetXF(AlignmentSource(MapIndex(Index))); }
  std::unique_ptr<TXLSStyleXF> CloneForChange(int Index) const;
  int SetPart(int Index, int Value, uint8_t Bit, int32_t TXLSStyleXF::*Part);
  template <class Change>
  int SetAlignment(int Index, Change ChangeFn);
  template <class Change>
  int ChangeFont(int Index, Change ChangeFn);
  template <class Change>
  int ChangeFill(int Index, Change ChangeFn);
  template <class Change>
  int ChangeBorders(int Index, int Mask, Change ChangeFn);
  int SetProtectionBit(int Index, uint8_t Bit, bool Value);
  void CreateDefaultSet();
  void PlaceDefaultXF(int Index, bool Style, int Font, int NumFormat, uint8_t Used);
  std::vector<int> PinParentsOfUsedXFs();
  void RecountPartReferences();

  const TXLSColorManager& FColorManager;
  std::unique_ptr<TXLSStyleBorders> FBorders;
  std::unique_ptr<TXLSStyles> FStyles;
  std::unique_ptr<TXLSStyleFills> FFills;
  std::unique_ptr<TXLSNumFormatList> FFormats;
  std::unique_ptr<TXLSStyleFonts> FFonts;
};

}  // namespace rz
