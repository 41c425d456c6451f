/*
 * Fills are handled as keys that stay untouched in the list: a change clones the stored fill,
 * alters the clone and passes it to SetFill, whose answer is the index to use from then on.
 * Interior and pattern side reach the stored colours through SideColor, and that mapping flips
 * when the pattern becomes or stops being solid, so the pattern has to be right before a side is
 * touched. For saving, SetFillData converts a copy's colours and merges them with the pattern into
 * an XF record.
 */
#include "model/xlsstylefill.h"

#include <utility>

#include "model/xlsblob.h"
#include "model/xlsstylerecord.h"

namespace rz {

namespace {

constexpr int DefaultFillCount = 2;

}  // namespace

// --- TXLSStyleFill ---

uint32_t TXLSStyleFill::_GetHashCode() const {
  const uint32_t h = HashMix(1, FPatternType);
  // Colours must stay out of this hash, because _Equals takes fills without pattern as equal and
  // equal keys need equal hashes.
  if (FPatternType == PatternNone) return HashFold(h);
  return HashFold(HashMix(HashMix(h, FFgColor._GetHashCode()), FBgColor._GetHashCode()));
}

bool TXLSStyleFill::_Equals(const THashtableKey* Other) const {
  const auto* o = dynamic_cast<const TXLSStyleFill*>(Other);
  // The cast gives null for a null Other or a key of another type, and both then compare unequal.
  return o && FPatternType == o->FPatternType &&
         (FPatternType == PatternNone || (FFgColor == o->FFgColor && FBgColor == o->FBgColor));
}

std::unique_ptr<TXLSStyleFill> TXLSStyleFill::Transformed(const TXLSColorManager& ColorManager, int Mode) const {
  // Converting a clone leaves the stored key, and so its hash, as it was.
  auto c = CloneAs(*this);
  ColorManager.TransformColor(c->FBgColor, Mode);
  ColorManager.TransformColor(c->FFgColor, Mode);
  return c;
}

std::unique_ptr<TXLSStyleFill> TXLSStyleFill::CloneBIFF8(const TXLSColorManager& ColorManager) const {
  return Transformed(ColorManager, TransformModeBIFF8);
}

std::unique_ptr<TXLSStyleFill> TXLSStyleFill::CloneBIFF5(const TXLSColorManager& ColorManager) const {
  return Transformed(ColorManager, TransformModeBIFF5);
}

const TXLSStyleColor& TXLSStyleFill::SideColor(TXLSFillSide Side) const {
  const bool interior = Side == fsInterior;
  // FFgColor is chosen when both tests agree. With pattern 17 the interior gives false == true,
  // hence FBgColor; the pattern side gives false == false, hence FFgColor.
  return (FPatternType == PatternSolid) == interior ? FFgColor : FBgColor;
}

TXLSStyleColor& TXLSStyleFill::SideColor(TXLSFillSide Side) {
  return const_cast<TXLSStyleColor&>(std::as_const(*this).SideColor(Side));
}

void TXLSStyleFill::MakeEmpty() { *this = TXLSStyleFill(); }

// --- TXLSStyleFills ---

TXLSStyleFills::TXLSStyleFills(const TXLSColorManager& ColorManager)
    : TXLSObjectKeyList(std::make_unique<TXLSStyleFill>(), DefaultFillCount, 0), FColorManager(ColorManager) {}

std::unique_ptr<THashtableKey> TXLSStyleFills::TransformKey(const THashtableKey* Key) const {
  if (!Key) return nullptr;
  const auto& fill = static_cast<const TXLSStyleFill&>(*Key);
  switch (GetTransformMode()) {
    case TransformModeBIFF5:
      return fill.CloneBIFF5(FColorManager);
    case TransformModeBIFF8:
      return fill.CloneBIFF8(FColorManager);
    default:
      return fill.Clone();
  }
}

int TXLSStyleFills::SetPatternType(int Index, int Pattern) {
  const TXLSStyleFill& fill = GetFill(Index);
  if (fill.GetPatternType() == Pattern) return Index;
  auto clone = CloneAs(fill);
  if (Pattern == PatternNone) {
    clone->MakeEmpty();
  } else {
    const uint8_t p = static_cast<uint8_t>(Pattern & 127);
    // Has to run before the new pattern is set, since it looks at the old one. Going from solid to
    // 17 with FFgColor 10 and FBgColor 64 swaps them, so the interior is 10 before and after.
    if ((clone->GetPatternType() == PatternSolid) != (p == PatternSolid)) std::swap(clone->BgColor(), clone->FgColor());
    clone->SetPatternType(p);
  }
  return SetFill(Index, std::move(clone));
}

template <class Change>
int TXLSStyleFills::ChangeSide(int Index, TXLSFillSide Side, Change ChangeFn) {
  auto clone = CloneAs(GetFill(Index));
  // Solid is set first because SideColor depends on it. Setting the interior of a fill with
  // FBgColor 65 and FFgColor 64 copies 64 to FBgColor, then ChangeFn replaces FFgColor.
  if (clone->GetPatternType() == PatternNone) {
    clone->SetPatternType(PatternSolid);
    const TXLSFillSide other = Side == fsInterior ? fsPattern : fsInterior;
    clone->SideColor(other) = clone->SideColor(Side);
  }
  ChangeFn(clone->SideColor(Side));
  return SetFill(Index, std::move(clone));
}

int TXLSStyleFills::SetSideColorIndex(int Index, TXLSFillSide Side, uint32_t Value) {
  // Zero drops the whole fill and not just the given side: the pattern and both colours return to
  // their defaults.
  if (Value == 0) {
    auto clone = CloneAs(GetFill(Index));
    clone->MakeEmpty();
    return SetFill(Index, std::move(clone));
  }
  return ChangeSide(Index, Side, [&](TXLSStyleColor& c) { c = TXLSStyleColor(ColorTypePalette, Value & 127); });
}

int TXLSStyleFills::SetSideColor(int Index, TXLSFillSide Side, uint32_t RGB) {
  return ChangeSide(Index, Side, [&](TXLSStyleColor& c) { c = TXLSStyleColor(ColorTypeRGB, RGB); });
}

int TXLSStyleFills::SetSideThemeColor(int Index, TXLSFillSide Side, int Theme) {
  return ChangeSide(Index, Side,
                    [&](TXLSStyleColor& c) { c = TXLSStyleColor(ColorTypeTheme, static_cast<uint32_t>(Theme)); });
}

int TXLSStyleFills::SetSideTintAndShade(int Index, TXLSFillSide Side, double Value) {
  return ChangeSide(Index, Side, [&](TXLSStyleColor& c) { c.SetTintAndShade(Value); });
}

int TXLSStyleFills::GetSideColorIndex(int Index, TXLSFillSide Side) const {
  const TXLSStyleFill& fill = GetFill(Index);
  if (fill.GetPatternType() == PatternNone) return 0;
  const int v = FColorManager.GetColorIndex(fill.SideColor(Side));
  if (v == 0) return ColorIndexNone;
  if (v == static_cast<int>(PaletteSysForeground) || v == static_cast<int>(PaletteSysBackground))
    return ColorIndexAutomatic;
  return v - 7;
}

int TXLSStyleFills::GetSideThemeColor(int Index, TXLSFillSide Side) const {
  const TXLSStyleFill& fill = GetFill(Index);
  return fill.GetPatternType() == PatternNone ? 0 : FColorManager.GetThemeColor(fill.SideColor(Side));
}

double TXLSStyleFills::GetSideTintAndShade(int Index, TXLSFillSide Side) const {
  const TXLSStyleFill& fill = GetFill(Index);
  return fill.GetPatternType() == PatternNone ? 0.0 : fill.SideColor(Side).GetTintAndShade();
}

uint32_t TXLSStyleFills::GetSideColor(int Index, TXLSFillSide Side) const {
  const TXLSStyleFill& fill = GetFill(Index);
  return fill.GetPatternType() == PatternNone ? 0 : FColorManager.GetRGBColor(fill.SideColor(Side));
}

void TXLSStyleFills::SetFillData(int SaveIndex, TXLSBlob& Blob, int FileFormat) const {
  if (SaveIndex < 1) return;  // not saved: no pattern
  const TXLSStyleFill& saved = GetReferredFill(SaveIndex - 1);
  const auto f = FileFormat == FileFormatBIFF5 ? saved.CloneBIFF5(FColorManager) : saved.CloneBIFF8(FColorManager);
  const uint32_t fg = static_cast<uint32_t>(FColorManager.GetColorIndexToSore(f->GetFgColor())) & 127;
  const uint32_t bg = static_cast<uint32_t>(FColorManager.GetColorIndexToSore(f->GetBgColor())) & 127;
  const uint32_t pattern = f->GetPatternType();
  if (FileFormat == FileFormatBIFF5) {
    // Foreground 10, background 64 and pattern 1 give 10 + 8192 + 65536 = 0x1200A. The bits are
    // only ORed in, so these places must still be zero in Blob.
    OrRecordLong(Blob, 8, RecordBits(fg, 7, 0) | RecordBits(bg, 7, 7) | RecordBits(pattern, 6, 16));
    return;
  }
  // BIFF8 splits the fill: the pattern takes the top six bits of the long at data offset 14, and
  // the colours share the word at 18, which is byte 22 of Blob with the header.
  OrRecordLong(Blob, 14, RecordBits(pattern, 6, 26));
  const uint32_t at18 = RecordHeaderSize + 18;
  Blob.SetWord(static_cast<uint16_t>(Blob.GetWord(at18) | RecordBits(fg, 7, 0) | RecordBits(bg, 7, 7)), at18);
}

}  // namespace rz
