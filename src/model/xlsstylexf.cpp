/*
 * Keeps a workbook's cell and style formats as a list of keyed XF entries, each pointing by index
 * into separate font, border, fill and number format lists. Getters resolve an XF index to the
 * part that applies, taken from the XF itself or from its parent style, and then ask that part's
 * list. Setters work on a clone of the XF and answer the index that SetXF gives for it, so the
 * caller must go on with the answered index. For saving, RecountReferences comes first, then
 * CreateAllReferredList compacts the lists, and GetXFBlob writes the records with the resulting
 * save indexes.
 */
#include "model/xlsstylexf.h"

#include <algorithm>
#include <array>
#include <utility>

#include "model/xlsblob.h"
#include "model/xlsstylerecord.h"

namespace rz {

namespace {

constexpr uint16_t XFRecordId = 0x00E0;
// Covers the indexes 0 to 20, the ones that CreateDefaultSet fills.
constexpr int DefaultXFCount = 21;
// Stops short of the indexes 16 to 20, which CreateDefaultSet gives to the comma, currency and
// percent styles.
constexpr int DefaultXFCountAfterClear = 16;
// The six attribute bits (0x3F) without bit 1.
constexpr uint8_t StyleUsedBits = 0x3D;
// The six attribute bits (0x3F) without bit 0.
constexpr uint8_t NumberStyleUsedBits = 0x3E;
// The indent level has four bits in the BIFF8 record, so 15 is the largest value that GetXFBlob
// can write.
constexpr uint8_t MaxIndentLevel = 15;
constexpr uint8_t AlignLeft = 1;
constexpr uint8_t AlignRight = 3;

// The order matters: LowestEdge answers the first match, and ChangeBorders applies its steps in
// this sequence.
constexpr std::array<std::pair<int, TXLSBorderEdge>, 6> MaskEdges = {{{BorderMaskLeft, beLeft},
                                                                      {BorderMaskRight, beRight},
                                                                      {BorderMaskTop, beTop},
                                                                      {BorderMaskBottom, beBottom},
                                                                      {BorderMaskDiagonalDown, beDiagonalDown},
                                                                      {BorderMaskDiagonalUp, beDiagonalUp}}};

// The edge that a border getter reads: the lowest edge of the mask.
bool LowestEdge(int Mask, TXLSBorderEdge& Edge) {
  // "Lowest" means first in MaskEdges, so a mask of top and bottom answers beTop.
  for (const auto& [bit, edge] : MaskEdges) {
    if (Mask & bit) {
      Edge = edge;
      return true;
    }
  }
  // Edge is left unset here, so callers must test the result before they read it.
  return false;
}

// The two alignments that can carry an indent; SetHorAlign and SetIndentLevel use this to keep
// both values consistent.
bool IsLeftOrRight(uint8_t HorAlign) { return HorAlign == AlignLeft || HorAlign == AlignRight; }

// The style marker is a bit of FProtection, next to the locked and hidden bits, so code that
// assigns the whole byte also decides whether the XF is a style.
std::unique_ptr<TXLSStyleXF> DefaultXFKey() {
  auto x = std::make_unique<TXLSStyleXF>();
  x->FProtection = ProtectionLocked | ProtectionStyle;
  return x;
}

}  // namespace

// --- TXLSStyleXF ---

uint32_t TXLSStyleXF::_GetHashCode() const {
  // Equal keys must have equal hashes, so a field may be mixed in here only if _Equals compares it
  // too. A new field belongs in both.
  uint32_t h = HashMix(1, static_cast<uint32_t>(FFontIndex));
  for (const int32_t v : {FNumFormatIndex, FFillIndex, FBorderIndex, FParentStyleIndex}) h = HashMix(h, static_cast<uint32_t>(v));
  for (const uint32_t v : {uint32_t{FReadingOrder}, uint32_t{FShrinkToFit}, uint32_t{FIndentLevel},
                           static_cast<uint32_t>(FRelativeIndent), uint32_t{FOrientation}, uint32_t{FWrapText},
                           uint32_t{FVerAlign}, uint32_t{FHorAlign}, uint32_t{FJustifyLastLine}, uint32_t{FProtection},
                           uint32_t{FUsedAttributes}})
    h = HashMix(h, v);
  return HashFold(h);
}

// Compares part indexes, not the parts behind them: two XFs whose equal fonts sit at different
// indexes are different keys. A null pointer or a key of another type fails the cast and compares
// unequal.
bool TXLSStyleXF::_Equals(const THashtableKey* Other) const {
  if (Other == this) return true;
  const auto* o = dynamic_cast<const TXLSStyleXF*>(Other);
  return o && FFontIndex == o->FFontIndex && FNumFormatIndex == o->FNumFormatIndex &&
         FBorderIndex == o->FBorderIndex && FFillIndex == o->FFillIndex && FParentStyleIndex == o->FParentStyleIndex &&
         FProtection == o->FProtection && FUsedAttributes == o->FUsedAttributes && IsEqualAlignment(*o);
}

// Builds the key as it will be saved: part indexes become save indexes, so XFs whose parts were
// merged become equal themselves. The part lists must therefore be compacted before the XF list.
// The relative indent is dropped because GetXFBlob does not write it, and XFs that differ only
// there can then be merged.
std::unique_ptr<TXLSStyleXF> TXLSStyleXF::CloneBIFF8(const TXLSStyleXFs& XFs) const {
  auto c = CloneAs(*this);
  c->FFontIndex = XFs.GetFonts().GetSaveIndex(FFontIndex);
  c->FFillIndex = XFs.GetFills().GetSaveIndex(FFillIndex);
  c->FBorderIndex = XFs.GetBorders().GetSaveIndex(FBorderIndex);
  c->FRelativeIndent = 0;
  return c;
}

// Goes further than the BIFF8 key because BIFF5 stores only four orientation codes: rotations of
// 10 and 40 both become 0 here and no longer keep two XFs apart.
std::unique_ptr<TXLSStyleXF> TXLSStyleXF::CloneBIFF5(const TXLSStyleXFs& XFs) const {
  auto c = CloneBIFF8(XFs);
  c->FOrientation = GetBIFF5Orientation();
  c->FJustifyLastLine = false;
  return c;
}

// The tests depend on their order, since 255 would also pass the test for 136. For example 45
// gives 0, 90 gives 2, 180 gives 3 and 255 gives 1, so the result fits in two bits.
uint8_t TXLSStyleXF::GetBIFF5Orientation() const {
  if (FOrientation >= 255) return 1;
  if (FOrientation >= 136) return 3;
  if (FOrientation < 46) return 0;
  return 2;
}

// Copies the same nine fields that IsEqualAlignment compares; keep the two in step. The
// UsedAlignment bit is not touched, so the caller decides whether the copied values count as the
// XF's own.
void TXLSStyleXF::CopyAlignment(const TXLSStyleXF& Source) {
  FReadingOrder = Source.FReadingOrder;
  FShrinkToFit = Source.FShrinkToFit;
  FIndentLevel = Source.FIndentLevel;
  FRelativeIndent = Source.FRelativeIndent;
  FOrientation = Source.FOrientation;
  FWrapText = Source.FWrapText;
  FVerAlign = Source.FVerAlign;
  FHorAlign = Source.FHorAlign;
  FJustifyLastLine = Source.FJustifyLastLine;
}

// _Equals relies on this, so an alignment field left out here would let two different XFs pass as
// the same key.
bool TXLSStyleXF::IsEqualAlignment(const TXLSStyleXF& Other) const {
  return FReadingOrder == Other.FReadingOrder && FShrinkToFit == Other.FShrinkToFit &&
         FIndentLevel == Other.FIndentLevel && FRelativeIndent == Other.FRelativeIndent &&
         FOrientation == Other.FOrientation && FWrapText == Other.FWrapText && FVerAlign == Other.FVerAlign &&
         FHorAlign == Other.FHorAlign && FJustifyLastLine == Other.FJustifyLastLine;
}

// The operators work on int, and ~Bit has high bits set, hence the cast back to eight bits.
void TXLSStyleXF::SetApply(uint8_t Bit, bool Value) {
  FUsedAttributes = static_cast<uint8_t>(Value ? FUsedAttributes | Bit : FUsedAttributes & ~Bit);
}

// Keeps the style bit and the parent consistent: a style XF has parent -1, a cell XF has a real
// one. Turning a style into a cell XF gives it parent 0, while a cell XF that already has parent
// 18 keeps it.
void TXLSStyleXF::SetIsStyleXF(bool Value) {
  if (Value) {
    FProtection |= ProtectionStyle;
    FParentStyleIndex = -1;
    return;
  }
  FProtection = static_cast<uint8_t>(FProtection & ~ProtectionStyle);
  if (FParentStyleIndex == -1) FParentStyleIndex = 0;
}

// --- TXLSStyleXFs: lifecycle ---

TXLSStyleXFs::TXLSStyleXFs(const TXLSColorManager& ColorManager)
    : TXLSObjectKeyList(DefaultXFKey(), DefaultXFCount, 0),
      FColorManager(ColorManager),
      FBorders(std::make_unique<TXLSStyleBorders>(ColorManager)),
      FStyles(std::make_unique<TXLSStyles>(*this)),
      FFills(std::make_unique<TXLSStyleFills>(ColorManager)),
      FFormats(std::make_unique<TXLSNumFormatList>()),
      FFonts(std::make_unique<TXLSStyleFonts>(ColorManager)) {}

TXLSStyleXFs::~TXLSStyleXFs() = default;

// The style bit is absent, so a new XF starts as a locked cell format.
std::unique_ptr<TXLSStyleXF> TXLSStyleXFs::CreateNewXFormat() {
  auto x = std::make_unique<TXLSStyleXF>();
  x->FProtection = ProtectionLocked;
  return x;
}

// Empties the XFs and all part lists together, because the XFs hold indexes into those lists and
// would otherwise point at entries that are gone. The number format list is replaced by a new
// object, so no pointer to the old one may be kept across this call.
void TXLSStyleXFs::_Clear() {
  TXLSObjectKeyList::_Clear();
  SetDefaultCount(DefaultXFCountAfterClear);
  FStyles->_Clear();
  FFonts->_Clear();
  FBorders->_Clear();
  FFills->_Clear();
  FFormats = std::make_unique<TXLSNumFormatList>();
}

// Fill 0 is the plain default and fill 1 the gray pattern; spreadsheet files reserve these two
// positions, so both are set by index.
void TXLSStyleXFs::CreateDefaultFills() {
  FFills->SetKeyItem(0, std::make_unique<TXLSStyleFill>());
  FFills->SetKeyItem(1, std::make_unique<TXLSStyleFill>(PatternGray125));
}

// Writes to a fixed index instead of looking for an equal entry. The default XFs 5 to 14 are
// identical, and a lookup would fold them into one and shift the positions that follow.
void TXLSStyleXFs::PlaceDefaultXF(int Index, bool Style, int Font, int NumFormat, uint8_t Used) {
  auto x = CreateNewXFormat();
  if (Style) {
    x->SetIsStyleXF(true);
    x->FProtection = ProtectionLocked | ProtectionStyle;
  }
  x->FFontIndex = Font;
  x->FNumFormatIndex = NumFormat;
  x->FUsedAttributes = Used;
  SetKeyItem(Index, std::move(x));
}

void TXLSStyleXFs::CreateDefaultSet() {
  // The second number is the XF index of the style and must match the XFs placed at the end of
  // this method: percent points to XF 18, which gets number format 9, and comma to XF 19, which
  // gets format 43.
  for (const auto& [id, xf] : {std::pair{StyleComma, 19}, {StyleCurrency, 16}, {StyleComma0, 20},
                               {StyleCurrency0, 17}, {StylePercent, 18}, {StyleNormal, 0}})
    FStyles->AddBuiltinStyle(id, xf, -1);
  for (int i = 5; i <= 8; ++i) FFormats->SetItem(i, FFormats->GetItem(i));

  // The four fonts are clones of the list's default key, so a different default font has to be set
  // before this method runs.
  const THashtableKey& defaultFont = *FFonts->GetDefaultKey();
  for (int i = 0; i < 4; ++i) FFonts->SetKeyItem(i, defaultFont.Clone());
  // Fonts 0 to 3 are all equal to the default key, so the key is tied to index 0 explicitly.
  FFonts->SetKeyIndex(defaultFont, 0);
  FBorders->SetKeyItem(0, std::make_unique<TXLSStyleBorder>());
  CreateDefaultFills();

  PlaceDefaultXF(0, true, 0, 0, 0);
  // XFs 1 and 2 use font 1, XFs 3 and 4 use font 2, and 5 to 14 use font 0.
  for (int i = 1; i <= 14; ++i) PlaceDefaultXF(i, true, i <= 2 ? 1 : i <= 4 ? 2 : 0, 0, StyleUsedBits);
  PlaceDefaultXF(DefaultCellXF, false, 0, 0, 0);
  // Each pair is an XF index and its number format; the indexes are those given to AddBuiltinStyle
  // above.
  for (const auto& [xf, format] : {std::pair{16, 44}, {17, 42}, {18, 9}, {19, 43}, {20, 41}})
    PlaceDefaultXF(xf, true, 1, format, NumberStyleUsedBits);
}

void TXLSStyleXFs::CreateDefault() { CreateDefaultSet(); }

// The default key must be replaced first, because CreateDefaultSet clones it into the fonts 0 to
// 3.
void TXLSStyleXFs::CreateDefault2007() {
  FFonts->SetDefaultKey(std::make_unique<TXLSStyleFont>(u"Calibri", 220, TXLSStyleColor(ColorTypePalette, PaletteAutomatic)));
  CreateDefaultSet();
}

// Replaces the entry in place, so whatever refers to DestIndex takes on the new format without
// getting a new index. The source gives up one reference. Both indexes are used as they are,
// without MapIndex.
void TXLSStyleXFs::CopyFormat(int SrcIndex, int DestIndex) {
  SetKeyItem(DestIndex, CloneAs(GetXF(SrcIndex)));
  DecReferredCount(SrcIndex);
}

// Answers the form of a key that suits the current transform mode. CreateAllReferredList sets a
// BIFF mode for the time of a compaction and puts it back to 0 afterwards. The caller owns the
// result, a null key gives null, and the key must be a TXLSStyleXF because the cast is unchecked.
std::unique_ptr<THashtableKey> TXLSStyleXFs::TransformKey(const THashtableKey* Key) const {
  if (!Key) return nullptr;
  const auto& xf = static_cast<const TXLSStyleXF&>(*Key);
  switch (GetTransformMode()) {
    case TransformModeBIFF5:
      return xf.CloneBIFF5(*this);
    case TransformModeBIFF8:
      return xf.CloneBIFF8(*this);
    default:
      return xf.Clone();
  }
}

// --- Applicable parts ---

template <class T>
static int ApplicableValue(const TXLSStyleXF& X, const TXLSStyleXF& Parent, uint8_t Bit, T TXLSStyleXF::*Part) {
  // The XF's own value wins if either the XF or its parent sets the bit; the parent's value is
  // used only when neither does. So with XF font 5, parent font 2 and the bit set on the parent
  // alone, the answer is 5.
  return X.GetApply(Bit) || Parent.GetApply(Bit) ? X.*Part : Parent.*Part;
}

int TXLSStyleXFs::GetFontIndex(int Index) const {
  const TXLSStyleXF& x = GetXF(MapIndex(Index));
  return ApplicableValue(x, GetXF(ParentIndex(x)), UsedFont, &TXLSStyleXF::FFontIndex);
}

int TXLSStyleXFs::GetNumFormatIndex(int Index) const {
  const TXLSStyleXF& x = GetXF(MapIndex(Index));
  // A number format above 0 counts even without its bit: an XF with format 9 and no bits set
  // answers 9, where the general rule would take the parent's format.
  if (x.FNumFormatIndex > 0) return x.FNumFormatIndex;
  return ApplicableValue(x, GetXF(ParentIndex(x)), UsedNumFormat, &TXLSStyleXF::FNumFormatIndex);
}

int TXLSStyleXFs::GetBorderIndex(int Index) const {
  const TXLSStyleXF& x = GetXF(MapIndex(Index));
  return ApplicableValue(x, GetXF(ParentIndex(x)), UsedBorder, &TXLSStyleXF::FBorderIndex);
}

int TXLSStyleXFs::GetFillIndex(int Index) const {
  const TXLSStyleXF& x = GetXF(MapIndex(Index));
  return ApplicableValue(x, GetXF(ParentIndex(x)), UsedFill, &TXLSStyleXF::FFillIndex);
}

// If the value comes from a parent style, the style bit comes with it, and SetProtection has to
// strip it again.
int TXLSStyleXFs::GetProtection(int Index) const {
  const TXLSStyleXF& x = GetXF(MapIndex(Index));
  return ApplicableValue(x, GetXF(ParentIndex(x)), UsedProtection, &TXLSStyleXF::FProtection);
}

// Follows the rule of ApplicableValue but answers the index of the XF to read, since alignment is
// spread over nine fields. Index is not mapped here; SetAlignment maps it beforehand.
int TXLSStyleXFs::AlignmentSource(int Index) const {
  const TXLSStyleXF& x = GetXF(Index);
  const int parent = ParentIndex(x);
  return x.GetApply(UsedAlignment) || GetXF(parent).GetApply(UsedAlignment) ? Index : parent;
}

// The XF in the list may be shared, so changes go to a copy. A copy of a style XF becomes a cell
// XF with that style as its parent: starting from style 18 gives a cell XF with parent 18.
std::unique_ptr<TXLSStyleXF> TXLSStyleXFs::CloneForChange(int Index) const {
  auto c = CloneAs(GetXF(Index));
  if (c->IsStyleXF()) {
    c->SetIsStyleXF(false);
    c->FParentStyleIndex = Index;
  }
  return c;
}

// Common path of the four index setters. The returned index may differ from the one passed in, and
// the caller has to store it.
int TXLSStyleXFs::SetPart(int Index, int Value, uint8_t Bit, int32_t TXLSStyleXF::*Part) {
  const int i = MapIndex(Index);
  if (GetXF(i).*Part == Value) return i;
  auto c = CloneForChange(i);
  (*c).*Part = Value;
  // If neither this XF nor its parent had the bit, ApplicableValue would go on reading the
  // parent's value and the change would not show.
  c->SetApply(Bit, true);
  return SetXF(i, std::move(c));
}

// The trailing flag is not read, here or in the other setters.
int TXLSStyleXFs::SetFontIndex(int Index, int FontIndex, bool) {
  return SetPart(Index, FontIndex, UsedFont, &TXLSStyleXF::FFontIndex);
}

int TXLSStyleXFs::SetNumFormatIndex(int Index, int NumFormatIndex, bool) {
  return SetPart(Index, NumFormatIndex, UsedNumFormat, &TXLSStyleXF::FNumFormatIndex);
}

int TXLSStyleXFs::SetBorderIndex(int Index, int BorderIndex, bool) {
  return SetPart(Index, BorderIndex, UsedBorder, &TXLSStyleXF::FBorderIndex);
}

int TXLSStyleXFs::SetFillIndex(int Index, int FillIndex, bool) {
  return SetPart(Index, FillIndex, UsedFill, &TXLSStyleXF::FFillIndex);
}

// Replaces the whole protection byte. To change one bit and keep the others, go through
// SetProtectionBit.
int TXLSStyleXFs::SetProtection(int Index, int Bits, bool) {
  const int i = MapIndex(Index);
  if (GetXF(i).FProtection == Bits) return i;
  auto c = CloneForChange(i);
  c->FProtection = static_cast<uint8_t>(Bits);
  c->SetApply(UsedProtection, true);
  // Bits often starts from GetProtection, which can answer a style's byte with the style bit set.
  // CloneForChange has already set a parent, and clearing the bit leaves that parent alone.
  if (Bits & ProtectionStyle) c->SetIsStyleXF(false);  // a cell's format stays a cell XF
  return SetXF(i, std::move(c));
}

// --- Number format ---

WideString TXLSStyleXFs::GetNumFormat(int Index) const { return FFormats->GetItem(GetNumFormatIndex(Index)); }

bool TXLSStyleXFs::IsDateFormat(int Index) const { return FFormats->IsDateFormat(GetNumFormatIndex(Index)); }

// The XF stores only an index, so the text is first entered in the format list.
int TXLSStyleXFs::SetNumFormat(int Index, const Variant& Value, bool Flag) {
  return SetNumFormatIndex(Index, FFormats->AddValue(Value.AsString()), Flag);
}

// --- Font ---

WideString TXLSStyleXFs::GetFontName(int Index) const { return FFonts->GetName(GetFontIndex(Index)); }
// The font getters all take the same two steps: GetFontIndex finds the font that applies,
// inherited or not, and the font list answers the attribute.
float TXLSStyleXFs::GetFontSize(int Index) const { return FFonts->GetSize(GetFontIndex(Index)); }
bool TXLSStyleXFs::GetFontBold(int Index) const { return FFonts->GetBold(GetFontIndex(Index)); }
bool TXLSStyleXFs::GetFontItalic(int Index) const { return FFonts->GetItalic(GetFontIndex(Index)); }
bool TXLSStyleXFs::GetFontStrikethrough(int Index) const { return FFonts->GetStrikethrough(GetFontIndex(Index)); }
bool TXLSStyleXFs::GetFontOutLineFont(int Index) const { return FFonts->GetOutLineFont(GetFontIndex(Index)); }
bool TXLSStyleXFs::GetFontShadow(int Index) const { return FFonts->GetShadow(GetFontIndex(Index)); }
int TXLSStyleXFs::GetFontUnderLine(int Index) const { return FFonts->GetUnderLine(GetFontIndex(Index)); }
bool TXLSStyleXFs::GetFontSubScript(int Index) const { return FFonts->GetSubScript(GetFontIndex(Index)); }
bool TXLSStyleXFs::GetFontSuperScript(int Index) const { return FFonts->GetSuperScript(GetFontIndex(Index)); }
int TXLSStyleXFs::GetFontFamily(int Index) const { return FFonts->GetFamily(GetFontIndex(Index)); }
int TXLSStyleXFs::GetFontCharSet(int Index) const { return FFonts->GetCharSet(GetFontIndex(Index)); }
int TXLSStyleXFs::GetFontColorIndex(int Index) const { return FFonts->GetColorIndex(GetFontIndex(Index)); }
uint32_t TXLSStyleXFs::GetFontColor(int Index) const { return FFonts->GetColor(GetFontIndex(Index)); }
int TXLSStyleXFs::GetFontThemeColor(int Index) const { return FFonts->GetThemeColor(GetFontIndex(Index)); }
double TXLSStyleXFs::GetFontTintAndShade(int Index) const { return FFonts->GetTintAndShade(GetFontIndex(Index)); }

// ChangeFn receives the index of the font that applies now and answers the index of the changed
// one. Starting from the applicable font keeps inherited attributes: if the parent style supplies
// a bold font, setting italic stores a bold italic font on the XF.
template <class Change>
int TXLSStyleXFs::ChangeFont(int Index, Change ChangeFn) {
  return SetFontIndex(Index, ChangeFn(*FFonts, GetFontIndex(Index)), false);
}

int TXLSStyleXFs::SetFontName(int Index, const Variant& Value, bool) {
  // The value is converted once up front. The lambda may capture it by reference because
  // ChangeFont runs it before returning.
  const WideString v = Value.AsString();
  return ChangeFont(Index, [&](TXLSStyleFonts& f, int i) { return f.SetName(i, v); });
}
int TXLSStyleXFs::SetFontSize(int Index, const Variant& Value, bool) {
  const float v = static_cast<float>(Value.AsDouble());
  return ChangeFont(Index, [&](TXLSStyleFonts& f, int i) { return f.SetSize(i, v); });
}
int TXLSStyleXFs::SetFontBold(int Index, const Variant& Value, bool) {
  const bool v = Value.AsBoolean();
  return ChangeFont(Index, [&](TXLSStyleFonts& f, int i) { return f.SetBold(i, v); });
}
int TXLSStyleXFs::SetFontItalic(int Index, const Variant& Value, bool) {
  const bool v = Value.AsBoolean();
  return ChangeFont(Index, [&](TXLSStyleFonts& f, int i) { return f.SetItalic(i, v); });
}
int TXLSStyleXFs::SetFontStrikethrough(int Index, const Variant& Value, bool) {
  const bool v = Value.AsBoolean();
  return ChangeFont(Index, [&](TXLSStyleFonts& f, int i) { return f.SetStrikethrough(i, v); });
}
int TXLSStyleXFs::SetFontOutLineFont(int Index, const Variant& Value, bool) {
  const bool v = Value.AsBoolean();
  return ChangeFont(Index, [&](TXLSStyleFonts& f, int i) { return f.SetOutLineFont(i, v); });
}
int TXLSStyleXFs::SetFontShadow(int Index, const Variant& Value, bool) {
  const bool v = Value.AsBoolean();
  return ChangeFont(Index, [&](TXLSStyleFonts& f, int i) { return f.SetShadow(i, v); });
}
int TXLSStyleXFs::SetFontUnderLine(int Index, const Variant& Value, bool) {
  // Only the low eight bits are kept, as for the family and the character set below.
  const auto v = static_cast<uint8_t>(Value.AsInteger());
  return ChangeFont(Index, [&](TXLSStyleFonts& f, int i) { return f.SetUnderLine(i, v); });
}
int TXLSStyleXFs::SetFontSubScript(int Index, const Variant& Value, bool) {
  const bool v = Value.AsBoolean();
  return ChangeFont(Index, [&](TXLSStyleFonts& f, int i) { return f.SetSubScript(i, v); });
}
int TXLSStyleXFs::SetFontSuperScript(int Index, const Variant& Value, bool) {
  const bool v = Value.AsBoolean();
  return ChangeFont(Index, [&](TXLSStyleFonts& f, int i) { return f.SetSuperScript(i, v); });
}
int TXLSStyleXFs::SetFontFamily(int Index, const Variant& Value, bool) {
  const auto v = static_cast<uint8_t>(Value.AsInteger());
  return ChangeFont(Index, [&](TXLSStyleFonts& f, int i) { return f.SetFamily(i, v); });
}
int TXLSStyleXFs::SetFontCharSet(int Index, const Variant& Value, bool) {
  const auto v = static_cast<uint8_t>(Value.AsInteger());
  return ChangeFont(Index, [&](TXLSStyleFonts& f, int i) { return f.SetCharSet(i, v); });
}
int TXLSStyleXFs::SetFontColorIndex(int Index, const Variant& Value, bool) {
  const int v = Value.AsInteger();
  return ChangeFont(Index, [&](TXLSStyleFonts& f, int i) { return f.SetColorIndex(i, v); });
}
int TXLSStyleXFs::SetFontColor(int Index, const Variant& Value, bool) {
  // Read through 64 bits so that a colour above 0x7FFFFFFF keeps its top bit when it becomes
  // unsigned.
  const auto v = static_cast<uint32_t>(Value.AsInt64());
  return ChangeFont(Index, [&](TXLSStyleFonts& f, int i) { return f.SetColor(i, v); });
}
int TXLSStyleXFs::SetFontThemeColor(int Index, const Variant& Value, bool) {
  const int v = Value.AsInteger();
  return ChangeFont(Index, [&](TXLSStyleFonts& f, int i) { return f.SetThemeColor(i, v); });
}
int TXLSStyleXFs::SetFontTintAndShade(int Index, const Variant& Value, bool) {
  const double v = Value.AsDouble();
  return ChangeFont(Index, [&](TXLSStyleFonts& f, int i) { return f.SetTintAndShade(i, v); });
}

// --- Protection ---

int TXLSStyleXFs::SetProtectionBit(int Index, uint8_t Bit, bool Value) {
  // Starts from the bits that apply, not from the XF's own byte, since SetProtection then makes
  // the whole byte the XF's own. Hiding a cell that inherits "locked" thus leaves it locked and
  // hidden.
  const int bits = (GetProtection(Index) & ~Bit) | (Value ? Bit : 0);
  return SetProtection(Index, bits, false);
}

int TXLSStyleXFs::SetLocked(int Index, const Variant& Value, bool) {
  return SetProtectionBit(Index, ProtectionLocked, Value.AsBoolean());
}

int TXLSStyleXFs::SetHidden(int Index, const Variant& Value, bool) {
  return SetProtectionBit(Index, ProtectionHidden, Value.AsBoolean());
}

// --- Alignment ---

// The new XF carries every alignment attribute that applied before.
template <class Change>
int TXLSStyleXFs::SetAlignment(int Index, Change ChangeFn) {
  const int i = MapIndex(Index);
  const int source = AlignmentSource(i);
  auto c = CloneForChange(i);
  // Must come before ChangeFn, or the copy would overwrite the change. It is needed because
  // UsedAlignment covers all nine fields at once: without it, setting wrap on a cell that inherits
  // centring would lose the centring.
  if (source != i) c->CopyAlignment(GetXF(source));
  ChangeFn(*c);
  c->SetApply(UsedAlignment, true);
  return SetXF(i, std::move(c));
}

int TXLSStyleXFs::SetHorAlign(int Index, const Variant& Value, bool) {
  // The record has three bits for this value, so 9 becomes 1.
  const auto v = static_cast<uint8_t>(Value.AsInteger() & 7);
  return SetAlignment(Index, [&](TXLSStyleXF& x) {
    x.FHorAlign = v;
    // Centring a cell that had indent 2 resets the indent to 0. SetIndentLevel holds the other
    // half of this rule.
    if (!IsLeftOrRight(v)) x.FIndentLevel = 0;
  });
}

int TXLSStyleXFs::SetVerAlign(int Index, const Variant& Value, bool) {
  const auto v = static_cast<uint8_t>(Value.AsInteger() & 7);
  return SetAlignment(Index, [&](TXLSStyleXF& x) { x.FVerAlign = v; });
}

int TXLSStyleXFs::SetWrap(int Index, const Variant& Value, bool) {
  const bool v = Value.AsBoolean();
  return SetAlignment(Index, [&](TXLSStyleXF& x) { x.FWrapText = v; });
}

int TXLSStyleXFs::SetOrientation(int Index, const Variant& Value, bool) {
  // The cast keeps the low eight bits, so -1 is stored as 255.
  const auto v = static_cast<uint8_t>(Value.AsInteger());
  return SetAlignment(Index, [&](TXLSStyleXF& x) { x.FOrientation = v; });
}

int TXLSStyleXFs::SetIndentLevel(int Index, const Variant& Value, bool) {
  // Out-of-range levels are limited, not rejected: 20 becomes 15 and -3 becomes 0.
  const auto v = static_cast<uint8_t>(std::clamp<int32_t>(Value.AsInteger(), 0, MaxIndentLevel));
  return SetAlignment(Index, [&](TXLSStyleXF& x) {
    x.FIndentLevel = v;
    // A positive indent on any other alignment switches the cell to left. Level 0 leaves the
    // alignment as it is.
    if (v > 0 && !IsLeftOrRight(x.FHorAlign)) x.FHorAlign = AlignLeft;
  });
}

int TXLSStyleXFs::SetShrinkToFit(int Index, const Variant& Value, bool) {
  const bool v = Value.AsBoolean();
  return SetAlignment(Index, [&](TXLSStyleXF& x) { x.FShrinkToFit = v; });
}

int TXLSStyleXFs::SetReadingOrder(int Index, const Variant& Value, bool) {
  // Two bits, the width of the field in GetXFBlob.
  const auto v = static_cast<uint8_t>(Value.AsInteger() & 3);
  return SetAlignment(Index, [&](TXLSStyleXF& x) { x.FReadingOrder = v; });
}

// --- Borders ---

int TXLSStyleXFs::GetBorderStyle(int Index, int Mask) const {
  // Stays uninitialised when the mask names no edge; the conditional then answers the fallback
  // without reading it. With several edges in the mask, the first one speaks for all, and the
  // other border getters work alike.
  TXLSBorderEdge e;
  return LowestEdge(Mask, e) ? FBorders->GetEdgeStyle(GetBorderIndex(Index), e) : 0;
}
int TXLSStyleXFs::GetBorderLineStyle(int Index, int Mask) const {
  TXLSBorderEdge e;
  return LowestEdge(Mask, e) ? FBorders->GetEdgeLineStyle(GetBorderIndex(Index), e) : 0;
}
int TXLSStyleXFs::GetBorderColorIndex(int Index, int Mask) const {
  TXLSBorderEdge e;
  // An empty mask answers ColorIndexNone here, not 0 as in the other getters.
  return LowestEdge(Mask, e) ? FBorders->GetEdgeColorIndex(GetBorderIndex(Index), e) : ColorIndexNone;
}
uint32_t TXLSStyleXFs::GetBorderColor(int Index, int Mask) const {
  TXLSBorderEdge e;
  return LowestEdge(Mask, e) ? FBorders->GetEdgeColor(GetBorderIndex(Index), e) : 0;
}
int TXLSStyleXFs::GetBorderThemeColor(int Index, int Mask) const {
  TXLSBorderEdge e;
  return LowestEdge(Mask, e) ? FBorders->GetEdgeThemeColor(GetBorderIndex(Index), e) : 0;
}
double TXLSStyleXFs::GetBorderTintAndShade(int Index, int Mask) const {
  TXLSBorderEdge e;
  return LowestEdge(Mask, e) ? FBorders->GetEdgeTintAndShade(GetBorderIndex(Index), e) : 0.0;
}
int TXLSStyleXFs::GetBorderWeight(int Index, int Mask) const {
  TXLSBorderEdge e;
  return LowestEdge(Mask, e) ? FBorders->GetEdgeWeight(GetBorderIndex(Index), e) : 0;
}

// Applies the border list's change to each edge of the mask, each time on
// the XF index that the previous step answered.
template <class Change>
int TXLSStyleXFs::ChangeBorders(int Index, int Mask, Change ChangeFn) {
  int index = Index;
  // For left and top, the left step gives a new XF, and the top step reads that XF's border, which
  // already has the left change. Reading from the original index each time would keep only the
  // last edge. A mask without edges answers Index unchanged.
  for (const auto& [bit, edge] : MaskEdges)
    if (Mask & bit) index = SetBorderIndex(index, ChangeFn(*FBorders, GetBorderIndex(index), edge), false);
  return index;
}

int TXLSStyleXFs::SetBorderLineStyle(int Index, int Mask, bool, const Variant& Value) {
  const int v = Value.AsInteger();
  return ChangeBorders(Index, Mask,
                       [&](TXLSStyleBorders& b, int i, TXLSBorderEdge e) { return b.SetEdgeLineStyle(i, e, v); });
}
int TXLSStyleXFs::SetBorderColorIndex(int Index, int Mask, bool, const Variant& Value) {
  const int v = Value.AsInteger();
  return ChangeBorders(Index, Mask,
                       [&](TXLSStyleBorders& b, int i, TXLSBorderEdge e) { return b.SetEdgeColorIndex(i, e, v); });
}
int TXLSStyleXFs::SetBorderColor(int Index, int Mask, bool, const Variant& Value) {
  const auto v = static_cast<uint32_t>(Value.AsInt64());
  return ChangeBorders(Index, Mask,
                       [&](TXLSStyleBorders& b, int i, TXLSBorderEdge e) { return b.SetEdgeColor(i, e, v); });
}
int TXLSStyleXFs::SetBorderThemeColor(int Index, int Mask, bool, const Variant& Value) {
  const int v = Value.AsInteger();
  return ChangeBorders(Index, Mask,
                       [&](TXLSStyleBorders& b, int i, TXLSBorderEdge e) { return b.SetEdgeThemeColor(i, e, v); });
}
int TXLSStyleXFs::SetBorderTintAndShade(int Index, int Mask, bool, const Variant& Value) {
  // The value arrives scaled and shifted: 0 means -1.0, 1000000000 means 0.0 and 1500000000 means
  // 0.5. The font and interior setters take the tint directly.
  const double v = Value.AsDouble() / 1000000000.0 - 1.0;
  return ChangeBorders(Index, Mask,
                       [&](TXLSStyleBorders& b, int i, TXLSBorderEdge e) { return b.SetEdgeTintAndShade(i, e, v); });
}
int TXLSStyleXFs::SetBorderWeight(int Index, int Mask, bool, const Variant& Value) {
  const int v = Value.AsInteger();
  return ChangeBorders(Index, Mask,
                       [&](TXLSStyleBorders& b, int i, TXLSBorderEdge e) { return b.SetEdgeWeight(i, e, v); });
}

// --- Interior ---

int TXLSStyleXFs::GetInteriorPattern(int Index) const { return FFills->GetPatternType(GetFillIndex(Index)); }
// A fill has two coloured sides: the Interior getters read fsInterior and the InteriorPattern
// getters fsPattern, both from the fill that applies.
int TXLSStyleXFs::GetInteriorColorIndex(int Index) const {
  return FFills->GetSideColorIndex(GetFillIndex(Index), fsInterior);
}
uint32_t TXLSStyleXFs::GetInteriorColor(int Index) const { return FFills->GetSideColor(GetFillIndex(Index), fsInterior); }
int TXLSStyleXFs::GetInteriorThemeColor(int Index) const {
  return FFills->GetSideThemeColor(GetFillIndex(Index), fsInterior);
}
double TXLSStyleXFs::GetInteriorTintAndShade(int Index) const {
  return FFills->GetSideTintAndShade(GetFillIndex(Index), fsInterior);
}
int TXLSStyleXFs::GetInteriorPatternColorIndex(int Index) const {
  return FFills->GetSideColorIndex(GetFillIndex(Index), fsPattern);
}
uint32_t TXLSStyleXFs::GetInteriorPatternColor(int Index) const {
  return FFills->GetSideColor(GetFillIndex(Index), fsPattern);
}
int TXLSStyleXFs::GetInteriorPatternThemeColor(int Index) const {
  return FFills->GetSideThemeColor(GetFillIndex(Index), fsPattern);
}
double TXLSStyleXFs::GetInteriorPatternTintAndShade(int Index) const {
  return FFills->GetSideTintAndShade(GetFillIndex(Index), fsPattern);
}

// Works like ChangeFont: the change starts from the fill that applies, so the pattern and the
// other side's colour carry over from an inherited fill.
template <class Change>
int TXLSStyleXFs::ChangeFill(int Index, Change ChangeFn) {
  return SetFillIndex(Index, ChangeFn(*FFills, GetFillIndex(Index)), false);
}

int TXLSStyleXFs::SetInteriorPattern(int Index, const Variant& Value, bool) {
  const int v = Value.AsInteger();
  return ChangeFill(Index, [&](TXLSStyleFills& f, int i) { return f.SetPatternType(i, v); });
}

// The four colour setters of one side of the fill.
#define RZ_FILL_SIDE_SETTERS(Name, Side)                                                                     \
  int TXLSStyleXFs::Set##Name##ColorIndex(int Index, const Variant& Value, bool) {                           \
    const auto v = static_cast<uint32_t>(Value.AsInteger());                                                 \
    return ChangeFill(Index, [&](TXLSStyleFills& f, int i) { return f.SetSideColorIndex(i, Side, v); });     \
  }                                                                                                          \
  int TXLSStyleXFs::Set##Name##Color(int Index, const Variant& Value, bool) {                                \
    const auto v = static_cast<uint32_t>(Value.AsInt64());                                                   \
    return ChangeFill(Index, [&](TXLSStyleFills& f, int i) { return f.SetSideColor(i, Side, v); });          \
  }                                                                                                          \
  int TXLSStyleXFs::Set##Name##ThemeColor(int Index, const Variant& Value, bool) {                           \
    const int v = Value.AsInteger();                                                                         \
    return ChangeFill(Index, [&](TXLSStyleFills& f, int i) { return f.SetSideThemeColor(i, Side, v); });     \
  }                                                                                                          \
  int TXLSStyleXFs::Set##Name##TintAndShade(int Index, const Variant& Value, bool) {                         \
    const double v = Value.AsDouble();                                                                       \
    return ChangeFill(Index, [&](TXLSStyleFills& f, int i) { return f.SetSideTintAndShade(i, Side, v); });   \
  }

// Defines eight setters whose names are pasted together, such as SetInteriorPatternThemeColor, so
// a text search for the full name does not find a definition here.
RZ_FILL_SIDE_SETTERS(Interior, fsInterior)
RZ_FILL_SIDE_SETTERS(InteriorPattern, fsPattern)
#undef RZ_FILL_SIDE_SETTERS

// --- Full state ---

std::unique_ptr<TXLSStyleXFFullState> TXLSStyleXFs::GetFullFormat(int Index) const {
  // The state holds copies of the parts instead of indexes, so it stays meaningful in a list that
  // numbers its parts differently. The caller owns it.
  auto state = std::make_unique<TXLSStyleXFFullState>();
  state->FXF = CloneAs(GetXF(Index));
  TXLSStyleXF& c = *state->FXF;
  // An own font is taken directly; otherwise GetFontIndex resolves it through the parent. The
  // number format, border and fill follow the same pattern.
  state->FFont = CloneAs(FFonts->GetFont(c.GetApply(UsedFont) ? c.FFontIndex : GetFontIndex(Index)));
  state->FNumFormat = c.GetApply(UsedNumFormat) ? FFormats->GetItem(c.FNumFormatIndex) : GetNumFormat(Index);
  state->FBorder = CloneAs(FBorders->GetBorder(c.GetApply(UsedBorder) ? c.FBorderIndex : GetBorderIndex(Index)));
  state->FFill = CloneAs(FFills->GetFill(c.GetApply(UsedFill) ? c.FFillIndex : GetFillIndex(Index)));
  // Protection and alignment live in the XF itself, so the inherited values are written into the
  // copy. Their bits stay clear, which lets SetFullFormat tell inherited values from own ones.
  if (!c.GetApply(UsedProtection)) c.FProtection = static_cast<uint8_t>(GetProtection(Index));
  if (!c.GetApply(UsedAlignment)) c.CopyAlignment(GetXF(AlignmentSource(Index)));
  return state;
}

int TXLSStyleXFs::SetFullFormat(std::unique_ptr<TXLSStyleXFFullState> State) {
  // Checked before anything is moved out of the state or added to a list, so a failed call leaves
  // the lists unchanged.
  if (!State || !State->FXF || !State->FFont || !State->FBorder || !State->FFill)
    throw Exception("SetFullFormat: incomplete format state");
  auto x = std::move(State->FXF);
  x->SetIsStyleXF(false);
  // The parent index in the state belongs to the list it was read from, so the new XF is put under
  // style 0.
  x->FParentStyleIndex = 0;
  // A font that was inherited stays inherited only if the default cell shows the same one here.
  // Otherwise it is stored and marked as applied, so the cell keeps its look under a different
  // default font. The number format, border and fill are decided the same way. The comparison has
  // to precede the move of the font.
  if (!x->GetApply(UsedFont) && FFonts->GetFont(GetFontIndex(DefaultCellXF))._Equals(State->FFont.get())) {
    x->FFontIndex = 0;
  } else {
    x->FFontIndex = FFonts->SetFont(-1, std::move(State->FFont));
    x->SetApply(UsedFont, true);
  }
  if (!x->GetApply(UsedNumFormat) && GetNumFormat(DefaultCellXF) == State->FNumFormat) {
    x->FNumFormatIndex = 0;
  } else {
    x->FNumFormatIndex = FFormats->AddValue(State->FNumFormat);
    x->SetApply(UsedNumFormat, true);
  }
  if (!x->GetApply(UsedBorder) && FBorders->GetBorder(GetBorderIndex(DefaultCellXF))._Equals(State->FBorder.get())) {
    x->FBorderIndex = 0;
  } else {
    x->FBorderIndex = FBorders->SetBorder(-1, std::move(State->FBorder));
    x->SetApply(UsedBorder, true);
  }
  if (!x->GetApply(UsedFill) && FFills->GetFill(GetFillIndex(DefaultCellXF))._Equals(State->FFill.get())) {
    x->FFillIndex = 0;
  } else {
    x->FFillIndex = FFills->SetFill(-1, std::move(State->FFill));
    x->SetApply(UsedFill, true);
  }
  if (x->GetApply(UsedProtection) || GetProtection(DefaultCellXF) != x->FProtection) x->SetApply(UsedProtection, true);
  // An inherited alignment that differs from the one the default cell shows becomes the XF's own,
  // so that it is not lost under the new parent.
  if (x->GetApply(UsedAlignment) || !x->IsEqualAlignment(GetXF(AlignmentSource(DefaultCellXF))))
    x->SetApply(UsedAlignment, true);
  // The other setters pass the XF they started from; here there is none, hence -1.
  return SetXF(-1, std::move(x));
}

// --- Save support ---

void TXLSStyleXFs::RecountReferences(const std::function<void(const std::function<void(int)>&)>& ForEachUse) {
  // Counting starts from zero, with one reference for each named style and one for each index that
  // ForEachUse reports. It has to run before CreateAllReferredList, which relies on IsUsed.
  ClearAllReferredCount();
  for (int i = 0; i < FStyles->Count(); ++i) IncReferredCount(FStyles->GetXFIndex(i));
  ForEachUse([this](int Index) { IncReferredCount(Index); });
}

// Gives the unused parent style of every used cell XF a reference for the
// time of a compaction; answers the indexes to release afterwards.
std::vector<int> TXLSStyleXFs::PinParentsOfUsedXFs() {
  std::vector<int> pinned;
  // Repeats until a pass adds nothing, because a pinned parent can have an unused parent at a
  // lower index. If XF 30 has parent 25 and that has parent 10, the first pass pins 25, the second
  // 10 and the third ends the loop. Each pin makes an unused entry used, so the loop must end.
  for (bool added = true; added;) {
    added = false;
    for (int i = 0; i < Count(); ++i) {
      if (!IsUsed(i)) continue;
      const int parent = GetXF(i).FParentStyleIndex;
      // Leaves out style XFs, whose parent is -1, and indexes outside the list. Testing IsUsed
      // makes sure that a parent shared by many cells is pinned, and later released, once.
      if (parent < 0 || !IsInside(parent) || IsUsed(parent)) continue;
      IncReferredCount(parent);
      pinned.push_back(parent);
      added = true;
    }
  }
  return pinned;
}

// Counts only the parts of used XFs, so it must follow PinParentsOfUsedXFs, or the fonts, borders
// and fills of the pinned styles would be missed. It counts the XF's own indexes, not the
// inherited ones, because those are what GetXFBlob writes.
void TXLSStyleXFs::RecountPartReferences() {
  FFonts->ClearAllReferredCount();
  FBorders->ClearAllReferredCount();
  FFills->ClearAllReferredCount();
  for (int i = 0; i < Count(); ++i) {
    if (!IsUsed(i)) continue;
    const TXLSStyleXF& x = GetXF(i);
    FFonts->IncReferredCount(x.FFontIndex);
    FBorders->IncReferredCount(x.FBorderIndex);
    FFills->IncReferredCount(x.FFillIndex);
  }
}

void TXLSStyleXFs::CreateAllReferredList(int TransformMode) {
  // The XF list must stay last: its save keys are built from the save indexes of the fonts,
  // borders and fills, which exist only once those lists are compacted.
  const std::array<TXLSObjectKeyList*, 4> lists = {FFonts.get(), FBorders.get(), FFills.get(), this};
  // Leaves the lists in their editing state whatever happens.
  struct TCompaction {
    // A reference is enough because the array is declared before the guard and so outlives it.
    const std::array<TXLSObjectKeyList*, 4>& Lists;
    TXLSStyleXFs& XFs;
    std::vector<int> Pinned;
    ~TCompaction() {
      for (TXLSObjectKeyList* l : Lists) {
        l->ClearUniqueList();
        l->SetTransformMode(0);
      }
      // Takes back exactly the references added by the pinning, so the counts are again those of
      // the real uses.
      for (int p : Pinned) XFs.DecReferredCount(p);
    }
  } compaction{lists, *this, {}};
  // TransformKey picks its kind of clone by this mode, so it is set before any unique list is
  // built.
  for (TXLSObjectKeyList* l : lists) l->SetTransformMode(TransformMode);
  compaction.Pinned = PinParentsOfUsedXFs();
  RecountPartReferences();
  for (TXLSObjectKeyList* l : lists) {
    l->CreateUniqueList();
    l->CreateReferredList2();
    l->ClearUniqueList();
  }
}

std::unique_ptr<TXLSBlob> TXLSStyleXFs::GetXFBlob(int i, int FileFormat) const {
  // Here i is a position in the compacted list, while the part indexes in the XF still have to go
  // through GetSaveIndex.
  const TXLSStyleXF& x = GetReferredXf(i);
  const bool biff5 = FileFormat == FileFormatBIFF5;
  const uint32_t recordSize = biff5 ? 20 : 24;
  auto record = NewRecord(XFRecordId, recordSize);
  record->AddWord(static_cast<uint16_t>(FFonts->GetSaveIndex(x.FFontIndex)));
  record->AddWord(static_cast<uint16_t>(x.FNumFormatIndex));
  // The style bit is left out here; for a style XF it comes from the constant 0xFFF4 below.
  const uint16_t protection = x.FProtection & (ProtectionLocked | ProtectionHidden);
  // The parent takes the upper twelve bits. A style XF has none, which gives 0xFFF there plus the
  // style flag 4. For a cell XF, a parent with save index 18 gives 17 << 4, or 0x0110.
  const uint16_t parent = x.FParentStyleIndex < 0
                              ? 0xFFF4
                              : static_cast<uint16_t>(((GetSaveIndex(x.FParentStyleIndex) - 1) & 0xFFF) << 4);
  record->AddWord(parent | protection);
  // Horizontal alignment takes bits 0 to 2, wrap bit 3 and vertical alignment bits 4 to 6:
  // horizontal 1, wrap on and vertical 2 give 0x29.
  record->AddByte(static_cast<uint8_t>((x.FHorAlign & 7) | (x.FWrapText ? 8 : 0) | (x.FVerAlign & 7) << 4));
  // Shifted up by two, so 0x3D becomes 0xF4. The free low bits hold the orientation code in BIFF5.
  const uint8_t used = static_cast<uint8_t>((x.FUsedAttributes & 0x3F) << 2);
  if (biff5) {
    // BIFF5 packs orientation and used bits into one byte; indent, shrink and reading order are
    // not written.
    record->AddByte(static_cast<uint8_t>(x.GetBIFF5Orientation() | used));
  } else {
    record->AddByte(x.FOrientation);
    // Indent 2 with shrink on and reading order 1 gives 0x02 | 0x10 | 0x40, or 0x52.
    record->AddByte(static_cast<uint8_t>((x.FIndentLevel & 0x0F) | (x.FShrinkToFit ? 0x10 : 0) | (x.FReadingOrder & 3) << 6));
    record->AddByte(used);
  }
  while (record->GetDataSize() < recordSize) record->AddByte(0);
  FinishRecord(*record);
  // The border and fill lists put their data into the record itself, so they run after it has been
  // padded with zeros to its full 20 or 24 bytes.
  FBorders->SetBorderData(FBorders->GetSaveIndex(x.FBorderIndex), *record, FileFormat);
  FFills->SetFillData(FFills->GetSaveIndex(x.FFillIndex), *record, FileFormat);
  return record;
}

}  // namespace rz
