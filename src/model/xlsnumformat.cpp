/*
 * Keeps the texts behind number-format indexes and the list of named cell styles, and turns
 * entries of both into file records. The format list has two layers, built-in texts filled in by
 * the constructor and the workbook's own texts, which win where both hold an index. A separate
 * flag per index says whether it shows a date, so a change of an own text has to update the flag
 * too. Styles refer to cell formats by list index, translated to a save index when the record is
 * built.
 */
#include "model/xlsnumformat.h"

#include <array>
#include <string>

#include "model/wstream.h"
#include "model/xlsblob.h"
#include "model/xlslist2.h"
#include "model/xlsstylerecord.h"
#include "platform/formatsettings.h"

namespace rz {

namespace {

constexpr uint16_t FormatRecordId = 0x041E;
constexpr uint16_t StyleRecordId = 0x0293;
constexpr int ShortDateFormatIndex = 14;
constexpr int DateTimeFormatIndex = 22;

struct TBuiltinFormat {
  int Index;
  const char16_t* Text;
  bool IsDate;
};

// Formats 14 and 22 come from the locale (see LocaleDateFormat).
constexpr std::array<TBuiltinFormat, 34> BuiltinFormats = {{
    {0, u"General", false},
    {1, u"0", false},
    {2, u"0.00", false},
    {3, u"#,##0", false},
    {4, u"#,##0.00", false},
    {5, u"\"$\"#,##0_);(\"$\"#,##0)", false},
    {6, u"\"$\"#,##0_);[Red](\"$\"#,##0)", false},
    {7, u"\"$\"#,##0.00_);(\"$\"#,##0.00)", false},
    {8, u"\"$\"#,##0.00_);[Red](\"$\"#,##0.00)", false},
    {9, u"0%", false},
    {10, u"0.00%", false},
    {11, u"0.00E+00", false},
    {12, u"# ?/?", false},
    {13, u"# ?\?/?\?", false},
    {15, u"D-MMM-YY", true},
    {16, u"D-MMM", true},
    {17, u"MMM-YY", true},
    {18, u"h:mm AM/PM", true},
    {19, u"h:mm:ss AM/PM", true},
    {20, u"h:mm", true},
    {21, u"h:mm:ss", true},
    {37, u"#,##0_);(#,##0)", false},
    {38, u"#,##0_);[Red](#,##0)", false},
    {39, u"#,##0.00_);(#,##0.00)", false},
    {40, u"#,##0.00_);[Red](#,##0.00)", false},
    {41, u"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)", false},
    {42, u"_(\"$\"* #,##0_);_(\"$\"* (#,##0);_(\"$\"* \"-\"_);_(@_)", false},
    {43, u"_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"?\?_);_(@_)", false},
    {44, u"_(\"$\"* #,##0.00_);_(\"$\"* (#,##0.00);_(\"$\"* \"-\"?\?_);_(@_)", false},
    {45, u"mm:ss", true},
    {46, u"[h]:mm:ss", true},
    {47, u"mm:ss.0", true},
    {48, u"##0.0E+0", false},
    {49, u"@", false},
}};

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

WideString AsciiUpperCase(WideString s) {
  for (char16_t& c : s) c = AsciiUpper(c);
  return s;
}

bool IsDateLetter(char16_t u) { return u == u'D' || u == u'M' || u == u'Y' || u == u'H' || u == u'S'; }

// [h], [mm], [sss]: elapsed-time codes, which count as date letters.
bool IsElapsedTimeCode(std::u16string_view code) {
  if (code.empty()) return false;
  const char16_t first = AsciiUpper(code[0]);
  if (first != u'H' && first != u'M' && first != u'S') return false;
  // Every character has to repeat the first, ignoring case, so hh and Hh pass while hm does not.
  for (char16_t c : code)
    if (AsciiUpper(c) != first) return false;
  return true;
}

// True when the letters contain a doubled date letter; Prev carries the last
// letter across calls.
bool HasDoubledDateLetter(std::u16string_view letters, char16_t& Prev) {
  for (char16_t c : letters) {
    const char16_t u = AsciiUpper(c);
    // Prev makes this work across calls: for mm passed one letter at a time, the first call leaves
    // M in Prev and the second returns true.
    if (u == Prev && IsDateLetter(u)) return true;
    Prev = u;
  }
  return false;
}

}  // namespace

// Scans once, tracking the previous plain character, and stops at the first doubled date letter.
// In D-MMM-YY the hyphen replaces D in prev and the second M answers true; m/d has no doubled
// letter and answers false.
bool IsDateFormatText(std::u16string_view Text) {
  char16_t prev = 0;
  for (size_t i = 0; i < Text.size(); ++i) {
    const char16_t c = Text[i];
    if (c == u'"') {
      const size_t close = Text.find(u'"', i + 1);
      i = close == std::u16string_view::npos ? Text.size() : close;
      prev = 0;
    } else if (c == u'\\' || c == u'_' || c == u'*') {
      // The next character is literal or padding, so it is stepped over; a mark at the very end
      // just ends the loop.
      ++i;
      prev = 0;
    } else if (c == u'[') {
      const size_t close = Text.find(u']', i + 1);
      const size_t end = close == std::u16string_view::npos ? Text.size() : close;
      const std::u16string_view code = Text.substr(i + 1, end - i - 1);
      // A bracketed code is judged on its own: [hh] is a date by itself, while [h]:mm gets its
      // answer from the later mm.
      prev = 0;
      if (IsElapsedTimeCode(code) && HasDoubledDateLetter(code, prev)) return true;
      i = end;
      prev = 0;
    } else if (HasDoubledDateLetter(std::u16string_view(&Text[i], 1), prev)) {
      return true;
    }
  }
  return false;
}

// --- TXLSNumFormatList ---

TXLSNumFormatList::TXLSNumFormatList() {
  // The base version is called by name, so this filler at 163 bypasses the override and its date
  // flag.
  TXLSStringList::SetItem(FirstCustomNumFormat - 1, WideString());  // own formats are added from 164 on
  for (const TBuiltinFormat& f : BuiltinFormats) {
    FBuiltin.SetItem(f.Index, f.Text);
    if (f.IsDate) FDateFlags.SetValue(f.Index, true);
  }
  const TFormatSettings& settings = FormatSettings();
  const WideString shortDate = AsciiUpperCase(settings.ShortDateFormat);
  FBuiltin.SetItem(ShortDateFormatIndex, shortDate);
  // Only the date part is upper-cased: M/d/yyyy with h:mm AMPM gives M/D/YYYY h:mm AM/PM.
  FBuiltin.SetItem(DateTimeFormatIndex, shortDate + u" " + WideStringReplace(settings.ShortTimeFormat, u"AMPM", u"AM/PM"));
  // Both are flagged without testing the text, as a locale pattern such as D.M.Y has no doubled
  // letter.
  FDateFlags.SetValue(ShortDateFormatIndex, true);
  FDateFlags.SetValue(DateTimeFormatIndex, true);
}

WideString TXLSNumFormatList::GetItem(int32_t Index) const {
  WideString own = OwnItem(Index);
  if (own.empty() && Index >= 0 && Index < FirstCustomNumFormat) return FBuiltin.GetItem(Index);
  return own;
}

void TXLSNumFormatList::SetItem(int32_t Index, const WideString& Text) {
  if (Index < 0 || Index > MaxNumFormatIndex) return;
  TXLSStringList::SetItem(Index, Text);
  // The flag is recomputed both ways, so putting 0.00 at index 14 makes that index stop being a
  // date.
  FDateFlags.SetValue(Index, IsDateFormatText(Text));
}

int32_t TXLSNumFormatList::AddValue(const WideString& Text) {
  if (Text.empty()) return 0;
  // Own formats are searched first, so a text the workbook holds at an index of its own answers
  // that index even if a built-in format has the same text.
  if (FmtExists(Text)) {
    const int32_t index = GetIndex(Text);
    if (IsDateFormatText(Text)) FDateFlags.SetValue(index, true);
    return index;
  }
  if (FBuiltin.KeyExist(Text)) return FBuiltin.GetIndex(Text);
  const int32_t index = TXLSStringList::AddValue(Text);
  if (IsDateFormatText(Text)) FDateFlags.SetValue(index, true);
  return index;
}

std::unique_ptr<TXLSBlob> TXLSNumFormatList::GetNumFormatBlob(int32_t Index, int FileFormat, int CodePage) const {
  const WideString own = OwnItem(Index);
  if (own.empty()) return nullptr;
  auto record = NewRecord(FormatRecordId, 16);
  record->AddWord(static_cast<uint16_t>(Index));
  AddRecordText(*record, own, FileFormat, CodePage, 2);
  FinishRecord(*record);
  return record;
}

// --- TXLSStyles ---

void TXLSStyles::AddBuiltinStyle(int BuiltinID, int XFIndex, int ILevel) {
  auto e = std::make_unique<TXLSStyleEntry>();
  e->FXFIndex = XFIndex;
  e->FBuiltinID = BuiltinID & 0xFF;
  e->FILevel = ILevel;
  Add(std::move(e));
}

void TXLSStyles::AddStyle(const WideString& Name, int XFIndex) {
  auto e = std::make_unique<TXLSStyleEntry>();
  e->FXFIndex = XFIndex;
  e->FName = Name;
  // FBuiltinID stays -1 here, so this flag alone makes GetStyleBlob write the name.
  e->FCustom = true;
  Add(std::move(e));
}

const TXLSStyleEntry& TXLSStyles::GetStyleEntry(int i) const {
  if (i < 0 || i >= Count()) throw Exception("List index out of bounds (" + std::to_string(i) + ")");
  return *FArr[static_cast<size_t>(i)];
}

std::unique_ptr<TXLSBlob> TXLSStyles::GetStyleBlob(int i, int FileFormat, int CodePage) const {
  const TXLSStyleEntry& e = GetStyleEntry(i);
  // The save index is lowered by one and held to 12 bits, which keeps the top bit free for the
  // built-in mark: save index 17 gives 0x0010, and 0x8010 for a built-in style.
  const uint16_t xf = static_cast<uint16_t>((FXFList.GetSaveIndex(e.FXFIndex) - 1) & 0x0FFF);
  auto record = NewRecord(StyleRecordId, 8);
  if (e.FCustom || e.FBuiltinID > LastBuiltinStyle) {
    record->AddWord(xf);
    AddRecordText(*record, e.FName, FileFormat, CodePage, 2);
  } else {
    record->AddWord(xf | 0x8000);
    record->AddByte(static_cast<uint8_t>(e.FBuiltinID));
    record->AddByte(e.FILevel < 0 ? 0xFF : static_cast<uint8_t>(e.FILevel));
  }
  FinishRecord(*record);
  return record;
}

}  // namespace rz
