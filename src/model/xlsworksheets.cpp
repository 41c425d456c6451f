/*
 * Keeps the sheets in an ordered list that owns them and finds them by position, id or case-folded
 * name. Each insertion, removal or move is followed by Renumber, which brings the stored positions
 * back in line with the list and raises the workbook's change id. Index look-ups give -1 for no
 * match, which Get turns into nil and AddBefore and AddAfter into the end of the list.
 */
#include "model/xlsworksheets.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <string>

#include "model/xlsworkbook.h"

namespace rz {

// Folding can lengthen text: "ß" becomes "ss", so the first pass overflows a buffer of 1 and
// reports 2, and the second pass fits. Text that cannot be folded comes back unchanged.
WideString CaseKey(const WideString& Text) {
  if (Text.empty()) return Text;
  WideString out(Text.size(), u'\0');
  for (;;) {
    // Reset on each pass, because ICU does nothing when the status already holds an error.
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strFoldCase(out.data(), static_cast<int32_t>(out.size()), Text.data(),
                                    static_cast<int32_t>(Text.size()), U_FOLD_CASE_DEFAULT, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<size_t>(n));
      continue;
    }
    if (U_FAILURE(status)) return Text;
    out.resize(static_cast<size_t>(n));
    return out;
  }
}

IXLSWorksheet* IXLSWorkSheets::Get(int Index) const {
  if (Index < 1 || Index > Count()) return nullptr;
  return FWorkSheets[static_cast<size_t>(Index - 1)].get();
}

IXLSWorksheet* IXLSWorkSheets::GetSheetByID(int SheetID) const { return Get(GetIndexByID(SheetID)); }

IXLSWorksheet* IXLSWorkSheets::Add() { return InsertSheet(Count() + 1); }

IXLSWorksheet* IXLSWorkSheets::Add(IXLSWorksheet* Before, IXLSWorksheet* After, int ACount) {
  int position = Count() + 1;
  if (Before)
    position = Before->GetIndex();
  else if (After)
    position = After->GetIndex() + 1;
  IXLSWorksheet* last = nullptr;
  // The position is read once, since Before's own index grows with each insertion. Two sheets
  // before the one at 2 go to 2 and 3, and it ends at 4.
  for (int i = 0; i < ACount; ++i) last = InsertSheet(position + i);
  return last;
}

IXLSWorksheet* IXLSWorkSheets::AddBefore(int Index) {
  return InsertSheet(Index >= 1 && Index <= Count() ? Index : Count() + 1);
}

IXLSWorksheet* IXLSWorkSheets::AddAfter(int Index) {
  return InsertSheet(Index >= 1 && Index <= Count() ? Index + 1 : Count() + 1);
}

IXLSWorksheet* IXLSWorkSheets::InsertSheet(int Position) {
  auto sheet = std::make_unique<IXLSWorksheet>(FWorkbook, NewSheetID());
  // StoreName skips the validity check, which NewSheetName has made already.
  sheet->StoreName(NewSheetName());
  const size_t at = static_cast<size_t>(std::clamp(Position, 1, Count() + 1) - 1);
  IXLSWorksheet* made = FWorkSheets.insert(FWorkSheets.begin() + static_cast<std::ptrdiff_t>(at), std::move(sheet))->get();
  Renumber(at);
  if (Count() == 1) made->Activate();
  return made;
}

WideString IXLSWorkSheets::NewSheetName() const {
  // Numbers in use are skipped: with two sheets, one of them ending in 3, the new name ends in 4.
  for (int n = Count() + 1;; ++n) {
    WideString name = FWorkbook.GetSheetNameStem() + Utf8ToWide(std::to_string(n));
    if (IsValidSheetName(0, name)) return name;
  }
}

void IXLSWorkSheets::Delete(int Index) {
  if (Index < 1 || Index > Count()) return;
  const size_t at = static_cast<size_t>(Index - 1);
  // Taken out of the list but kept alive to the end of the call, so its address can still be
  // compared with the active sheet. The empty slot must be erased before Renumber, which
  // dereferences every entry.
  std::unique_ptr<IXLSWorksheet> gone = std::move(FWorkSheets[at]);
  FWorkSheets.erase(FWorkSheets.begin() + static_cast<std::ptrdiff_t>(at));
  Renumber(at);
  if (FActiveSheet == gone.get()) {
    FActiveSheet = nullptr;
    if (Count() > 0) Get(1)->Activate();
  }
}

void IXLSWorkSheets::MoveSheet(int From, int To) {
  if (From < 1 || From > Count() || To < 1 || To > Count() || From == To) return;
  auto first = FWorkSheets.begin();
  // Of A B C D, moving 1 to 3 gives B C A D, and moving 4 to 2 gives A D B C. Positions below the
  // smaller one do not change.
  if (From < To)
    std::rotate(first + (From - 1), first + From, first + To);
  else
    std::rotate(first + (To - 1), first + (From - 1), first + From);
  Renumber(static_cast<size_t>(std::min(From, To) - 1));
}

// Sheets changed places: no cached formula value may look fresh.
void IXLSWorkSheets::Renumber(size_t From) {
  FWorkbook.IncChangeID();
  for (size_t i = From; i < FWorkSheets.size(); ++i) FWorkSheets[i]->FIndex = static_cast<int>(i + 1);
}

int IXLSWorkSheets::GetIndexByName(const WideString& SheetName) const {
  const WideString key = CaseKey(SheetName);
  for (const auto& sheet : FWorkSheets)
    if (sheet->GetNameKey() == key) return sheet->GetIndex();
  return -1;
}

int IXLSWorkSheets::GetIDByName(const WideString& ASheetName) const {
  const IXLSWorksheet* sheet = Get(GetIndexByName(ASheetName));
  return sheet && sheet->GetSheetID() > 0 ? sheet->GetSheetID() : -1;
}

int IXLSWorkSheets::GetIndexByID(int SheetID) const {
  for (const auto& sheet : FWorkSheets)
    if (sheet->GetSheetID() == SheetID) return sheet->GetIndex();
  return -1;
}

WideString IXLSWorkSheets::GetNameByID(int SheetID) const {
  const IXLSWorksheet* sheet = GetSheetByID(SheetID);
  return sheet ? sheet->GetName() : WideString();
}

bool IXLSWorkSheets::IsValidSheetName(int Index, const WideString& Name) const {
  // The empty test must come first, as front and back need a character.
  if (Name.empty() || Name.size() > MaxSheetNameLength) return false;
  if (Name.front() == u'\'' || Name.back() == u'\'') return false;
  if (Name.find_first_of(u"[]:*?/\\") != WideString::npos) return false;
  const WideString key = CaseKey(Name);
  for (const auto& sheet : FWorkSheets)
    if (sheet->GetIndex() != Index && sheet->GetNameKey() == key) return false;
  return true;
}

void IXLSWorkSheets::DeselectAll() {
  for (const auto& sheet : FWorkSheets) sheet->SetSelected(false);
}

}  // namespace rz
