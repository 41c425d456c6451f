/*
 * Keeps manual page breaks sorted by position with no two at the same place, renumbering them
 * after each insertion or removal; the horizontal and vertical lists differ in their grid limit
 * and the break type they create.
 */
#include "model/xlspagebreaks.h"

#include "model/xlsaddress.h"

namespace rz {

// Erasing the list entry destroys this object, so the break must not be used afterwards.
void TXLSPageBreak::Delete() { FPageBreaks->Delete(FIndex); }

TXLSPageBreak* TXLSPageBreaks::Add(int Before) {
  const int limit = FVertical ? XLSMaxCol : XLSMaxRow;
  if (Before < 0 || Before > limit) return nullptr;
  // Walk back from the end: appending in order is the common case.
  size_t at = FPageBreaks.size();
  // With breaks at 3 and 8, adding 5 passes 8 and inserts at slot 1.
  while (at > 0 && FPageBreaks[at - 1]->FPosition >= Before) {
    if (FPageBreaks[at - 1]->FPosition == Before) return FPageBreaks[at - 1].get();
    --at;
  }
  auto inserted = FPageBreaks.insert(FPageBreaks.begin() + static_cast<std::ptrdiff_t>(at), MakeBreak(Before));
  Renumber();
  return inserted->get();
}

TXLSPageBreak* TXLSPageBreaks::GetPageBreak(int Index) const {
  if (Index < 1 || Index > Count()) return nullptr;
  return FPageBreaks[static_cast<size_t>(Index - 1)].get();
}

void TXLSPageBreaks::Delete(int Index) {
  if (Index < 1 || Index > Count()) return;
  FPageBreaks.erase(FPageBreaks.begin() + (Index - 1));
  Renumber();
}

void TXLSPageBreaks::Renumber() {
  int index = 0;
  for (auto& pageBreak : FPageBreaks) pageBreak->FIndex = ++index;
}

std::unique_ptr<TXLSPageBreak> TXLSHPageBreaks::MakeBreak(int Position) {
  return std::make_unique<TXLSHPageBreak>(*this, Position);
}

std::unique_ptr<TXLSPageBreak> TXLSVPageBreaks::MakeBreak(int Position) {
  return std::make_unique<TXLSVPageBreak>(*this, Position);
}

}  // namespace rz
