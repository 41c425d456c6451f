/*
 * Turns the records of one worksheet into cells, formulas, row and column settings, window state
 * and page setup on the current sheet. ParseWorksheetRecord picks a handler by record id, and cell
 * records end in FileCell or SetText, which drop positions outside the file's grid. Some records
 * only make sense after an earlier one: a formula leaves its position behind for the shared, array
 * or string record that follows, the window options decide how the pane is read, and the
 * fit-to-pages flag must be known before the page setup. Records must therefore be handled in file
 * order.
 */
#include "biff/xlsreadsheet.h"

#include <algorithm>
#include <cmath>

#include "biff/xlsread.h"
#include "model/xlsrange.h"
#include "model/xlsworkbook.h"
#include "model/xlsworksheet.h"

namespace rz {

namespace {

// Position of the section code "&" Letter (either case) that is not itself
// escaped by a preceding "&", searching from the right; npos when none.
size_t FindSectionCode(const WideString& Text, char16_t Letter) {
  // Setting bit 0x20 lowers an ASCII letter, so one comparison matches both cases.
  const char16_t lower = static_cast<char16_t>(Letter | 0x20);
  // The index stops at 1 because a code needs an ampersand before its letter; texts of zero or one
  // character skip the loop.
  for (size_t i = Text.size(); i-- > 1;) {
    if ((Text[i] | 0x20) != lower || Text[i - 1] != u'&') continue;
    // An even run of ampersands before the letter is escaped text.
    size_t run = 0;
    // Counts the ampersands directly before the letter. "a&R" gives 1, so the code starts at index
    // 1; "&&R" gives 2, a literal ampersand followed by a plain R.
    for (size_t j = i; j-- > 0 && Text[j] == u'&';) ++run;
    if (run % 2 == 1) return i - 1;
  }
  return WideString::npos;
}

// Returns what follows the code and shortens Text to what stands before it, so the next call
// searches only the remainder. Without the code, Text is untouched and the result is empty.
WideString CutSection(WideString& Text, char16_t Letter) {
  const size_t at = FindSectionCode(Text, Letter);
  if (at == WideString::npos) return {};
  WideString section = Text.substr(at + 2);
  Text.erase(at);
  return section;
}

// Zero-based limits of the grid: 65536 rows and 256 columns.
constexpr int MaxFileRow = 65535;
constexpr int MaxFileCol = 255;

}  // namespace

// Cuts from the end of the text backwards, since each cut takes everything up to the end: right,
// then centre, then left. "&LA&CB&RC" loses "&RC", then "&CB", then "&LA", giving A, B and C.
// "Page&RX" has no centre code, so the leftover "Page" becomes the centre.
THeaderFooterSections SplitHeaderFooter(WideString Text) {
  THeaderFooterSections s;
  s.Right = CutSection(Text, u'R');
  s.Center = CutSection(Text, u'C');
  s.Left = CutSection(Text, u'L');
  // What stands before every code is centred text.
  s.Center = Text + s.Center;
  return s;
}

// ---- TXLSReader: worksheet handlers ----

IXLSWorksheet& TXLSReader::Sheet() const { return *FSheet; }

// Values are set by the cell's own value rules, those that its range
// applies; the format comes from the record.
TXLSCellRef* TXLSReader::FileCell(int Row, int Col, int XF) {
  // Callers that add an offset to a first column can run past the last one; they get null and must
  // store nothing.
  if (Row > MaxFileRow || Col > MaxFileCol) return nullptr;
  return Sheet().GetCells().GetOrCreateValue(Row, Col, XF);
}

void TXLSReader::SetCellValue(int Row, int Col, int XF, const Variant& Value) {
  if (TXLSCellRef* cell = FileCell(Row, Col, XF)) {
    cell->SetValue(Sheet(), Value);
    FBook.IncChangeID();
  }
}

// Numbers take this path rather than SetCellValue because a date serial may have to be shifted
// first.
void TXLSReader::SetNumber(int Row, int Col, int XF, double Value) {
  TXLSCellRef* cell = FileCell(Row, Col, XF);
  if (!cell) return;
  if (FDateMode1904) {
    // Format index 0 in the record is replaced by the index the sheet reports for the cell, so a
    // date format that applies there is still recognised.
    int format = XF;
    if (format == 0) {
      bool own = false;
      format = Sheet().GetXFIndex(Row, Col, own);
    }
    // Serials of the 1904 date system are 1462 days behind those of the 1900 system: 1 January
    // 1904 is 0 in one and 1462 in the other. Only date formats are shifted; plain numbers must
    // keep their value.
    if (FBook.GetXFList().IsDateFormat(format)) Value += 1462;
  }
  cell->SetNumber(Sheet(), Value);
  FBook.IncChangeID();
}

// Texts stay texts as they stand (the model would read "=..." as a formula
// and drop a leading apostrophe). A line feed turns wrap-text on in the
// cell's format; the record's format is set after that. The answer is the
// string slot stored, else Slot.
int32_t TXLSReader::SetText(int Row, int Col, int XF, std::u16string_view Text, int32_t Slot) {
  // Returning Slot unchanged keeps the caller's remembered slot intact when the cell is outside
  // the grid.
  if (Row > MaxFileRow || Col > MaxFileCol) return Slot;
  TXLSCellHeap& cells = Sheet().GetCells();
  const bool wraps = Text.find(u'\n') != std::u16string_view::npos;
  TXLSCellRef* cell = wraps ? cells.GetOrCreateValue(Row, Col) : cells.GetOrCreateValue(Row, Col, XF);
  const int32_t stored = cell->SetLiteralText(Sheet(), Text, Slot);
  FBook.IncChangeID();
  if (wraps) cell->SetXFIndex(Sheet(), XF);
  return stored ? stored : Slot;
}

int TXLSReader::ParseWorksheetRecord(uint16_t Id, TXLSRecordGroup& Group) {
  const TXLSRecordBody& body = Group.front();
  // Read before the id is examined, so these three mean something only for records that start with
  // row, column and format. Other cases must ignore them and read the body themselves.
  const int r = body.Word(0), c = body.Word(2), xf = body.Word(4);
  IXLSWorksheet& sheet = Sheet();
  switch (Id) {
    case 0x0203:  // NUMBER
      SetNumber(r, c, xf, body.Double(6));
      break;
    case 0x027E:  // RK
      SetNumber(r, c, xf, DecodeRK(body.Long(6)));
      break;
    case 0x00BD:
      ParseMulRK(body);
      break;
    case 0x00FD: {  // LABELSST
      const uint32_t index = body.Long(6);
      if (index < FStringTable.size()) {
        // The slot returned for the first cell using a shared string is passed in again for later
        // cells with the same index. FStringSlots therefore has to be as long as FStringTable.
        FStringSlots[index] = SetText(r, c, xf, FStringTable[index], FStringSlots[index]);
      } else {
        // An index beyond the table still produces a cell, with empty text, so that the record's
        // format is applied.
        SetText(r, c, xf, u"", 0);
      }
      break;
    }
    case 0x0204:
      ParseLabel(body);
      break;
    case 0x00D6:
      ParseRString(body);
      break;
    case 0x0201:  // BLANK
      SetCellValue(r, c, xf, Variant::Null());
      break;
    case 0x00BE:
      ParseMulBlank(body);
      break;
    case 0x0205:
      ParseBoolErr(body);
      break;
    case 0x0006:
    case 0x0406:
      // The formula handlers take a blob instead of a body, because the formula translator reads
      // from a blob at a given offset.
      ParseFormula(*body.Copy());
      break;
    case 0x04BC:
      ParseShrFmla(*body.Copy());
      break;
    case 0x0221:
      ParseArray(*body.Copy());
      break;
    case 0x0207:
      ParseString(body);
      break;
    case 0x0208:
      ParseRow(body);
      break;
    case 0x007D:
      ParseColInfo(body);
      break;
    case 0x023E:
      ParseWindow2(body);
      break;
    case 0x0041:
      ParsePane(body);
      break;
    case 0x001D:
      ParseSelection(body);
      break;
    case 0x00A1:
      ParseSetup(body);
      break;
    case 0x0014:
    case 0x0015:
      ParseHeaderFooter(body, Id == 0x0014);
      break;
    case 0x0081:
      ParseWSBool(body);
      break;
    case 0x001A:
    case 0x001B:
      ParsePageBreaks(body, Id == 0x001A);
      break;
    case 0x00E5:
      ParseMergedCells(body);
      break;
    case 0x0017:
      ParseExternSheet(body);
      break;
    case 0x0023:
      ParseExternName(body);
      break;
    case 0x0012:  // PROTECT
      if (body.Word(0) == 1) sheet.GetProtect().SetProtected(true);
      break;
    case 0x0013:  // PASSWORD
      sheet.GetProtect().ProtectEncode(body.Word(0));
      break;
    case 0x0867:  // SHEETPROTECTION
      // Shorter bodies leave the protection options as they are.
      if (body.Size() >= 23) sheet.GetProtect().SetOptions(body.Word(19));
      break;
    case 0x0026:
      sheet.GetPageSetup()->SetLeftMargin(body.Double(0));
      break;
    case 0x0027:
      sheet.GetPageSetup()->SetRightMargin(body.Double(0));
      break;
    case 0x0028:
      sheet.GetPageSetup()->SetTopMargin(body.Double(0));
      break;
    case 0x0029:
      sheet.GetPageSetup()->SetBottomMargin(body.Double(0));
      break;
    case 0x002A:
      sheet.GetPageSetup()->SetPrintHeadings(body.Word(0) == 1);
      break;
    case 0x002B:
      sheet.GetPageSetup()->SetPrintGridlines(body.Word(0) == 1);
      break;
    case 0x0083:
      sheet.GetPageSetup()->SetCenterHorizontally(body.Word(0) == 1);
      break;
    case 0x0084:
      sheet.GetPageSetup()->SetCenterVertically(body.Word(0) == 1);
      break;
    case 0x0055:  // DEFCOLWIDTH: characters, with the cell padding
      // Scaled to the same 1/256 character unit that STANDARDWIDTH uses. 8 characters give 2368;
      // from 222 characters on the product exceeds 16 bits and is held at 65535. Both records
      // write the same field, so the later one wins.
      sheet.GetColumnInfoList().GetDefaultColInfo().FWidth =
          static_cast<uint16_t>(std::min<uint32_t>(uint32_t{body.Word(0)} * 296, 0xFFFF));
      break;
    case 0x0099:  // STANDARDWIDTH: 1/256 of a character
      sheet.GetColumnInfoList().GetDefaultColInfo().FWidth = body.Word(0);
      break;
    case 0x0225:  // DEFAULTROWHEIGHT
      // A height of zero is ignored and the existing default stays.
      if (body.Word(2) != 0) sheet.GetRowInfoList().GetDefaultRowInfo().FHeight = body.Word(2);
      break;
    case 0x00A0:  // SCL
      // The zoom is stored as a fraction: 3 over 4 becomes 75 percent. The zero test prevents a
      // division by zero.
      if (body.Word(2) != 0) sheet.SetZoom(std::round(100.0 * body.Word(0) / body.Word(2)));
      break;
    case 0x01BA: {  // CODENAME
      uint32_t pos = 0;
      if (body.Size() >= 4) sheet.SetVBAObjectName(body.BiffString(pos, 2, IsBiff8(), FCodePage));
      break;
    }
    default:  // notes, drawings, hyperlinks, filters, conditional formats, validation
      break;
  }
  return 1;
}

// Stores a run of numbers in neighbouring columns of one row. The body is row and first column,
// then 6 bytes per cell (format word and packed number), then a closing word. The cell count comes
// from the size: 18 bytes hold (18 - 6) / 6 = 2 cells, at offsets 4 and 10.
void TXLSReader::ParseMulRK(const TXLSRecordBody& Body) {
  // Below one full cell there is nothing to read, and the unsigned subtraction that follows would
  // wrap for sizes under 6.
  if (Body.Size() < 12) return;
  const int r = Body.Word(0), c = Body.Word(2);
  const uint32_t n = (Body.Size() - 6) / 6;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t p = 4 + 6 * i;
    SetNumber(r, c + static_cast<int>(i), Body.Word(p), DecodeRK(Body.Long(p + 2)));
  }
}

// Same layout as ParseMulRK but with only a format word per cell: 12 bytes hold (12 - 6) / 2 = 3
// blanks, with formats at offsets 4, 6 and 8.
void TXLSReader::ParseMulBlank(const TXLSRecordBody& Body) {
  if (Body.Size() < 8) return;
  const int r = Body.Word(0), c = Body.Word(2);
  const uint32_t n = (Body.Size() - 6) / 2;
  for (uint32_t i = 0; i < n; ++i) SetCellValue(r, c + static_cast<int>(i), Body.Word(4 + 2 * i), Variant::Null());
}

void TXLSReader::ParseLabel(const TXLSRecordBody& Body) {
  const uint32_t count = Body.Word(6);
  WideString text;
  if (!IsBiff8()) {
    text = Body.Text8(8, count, FCodePage);
  } else if (Body.Byte(8) <= 1) {
    text = Body.Chars(9, count, Body.Byte(8) == 1, FCodePage);
  }
  SetText(Body.Word(0), Body.Word(2), Body.Word(4), text, 0);
}

void TXLSReader::ParseRString(const TXLSRecordBody& Body) {
  uint32_t pos = 6;
  const WideString text = Body.BiffString(pos, 2, IsBiff8(), FCodePage);
  SetText(Body.Word(0), Body.Word(2), Body.Word(4), text, 0);
}

void TXLSReader::ParseBoolErr(const TXLSRecordBody& Body) {
  const int r = Body.Word(0), c = Body.Word(2), xf = Body.Word(4);
  if (Body.Byte(7) == 0) {
    SetCellValue(r, c, xf, Variant(Body.Byte(6) == 1));
  } else {
    // An error code is not stored as a value; the cell is created only to carry its format.
    FileCell(r, c, xf);
  }
}

// ---- formulas ----

namespace {

// The cached result of a FORMULA body when it is kept: a number, a
// Boolean, or a string that follows (WaitsForString).
bool CachedResult(const TXLSRecordBody& Body, Variant& Result, bool& WaitsForString) {
  WaitsForString = false;
  // With either of these option bits set the cached value is dropped. WaitsForString is then false
  // too, so a string record after the formula is ignored.
  if (Body.Word(14) & 3) return false;
  // Bytes 6 to 13 hold a double unless their top word is 0xFFFF. A double with that top word would
  // be NaN, so no finite number is mistaken for the other kinds.
  if (Body.Word(12) != 0xFFFF) {
    const double value = Body.Double(6);
    if (!std::isfinite(value)) return false;
    Result = value;
    return true;
  }
  switch (Body.Byte(6)) {
    case 0:
      WaitsForString = true;
      return false;
    case 1:
      Result = Variant(Body.Byte(8) != 0);
      return true;
    default:
      return false;
  }
}

void StoreResult(TXLSCompiledFormula& Formula, const Variant& Result) {
  Formula.SetValue(Result);
  Formula.FChangeID = 1;
}

}  // namespace

// Handles three cases: a formula with its own tokens, a member of a shared or array formula, and
// the base cell of one. For a base cell the tokens arrive in a later record, so its position and
// cached result are parked in the FSharedFormula fields until ParseShrFmla or ParseArray picks
// them up.
void TXLSReader::ParseFormula(const TXLSBlob& Blob) {
  const TXLSRecordBody body(&Blob);
  // Cleared before anything can return, so that a following record cannot attach itself to an
  // older formula.
  FSharedFormulaRow = FSharedFormulaCol = FLastFormulaRow = FLastFormulaCol = -1;
  const int r = body.Word(0), c = body.Word(2), xf = body.Word(4);
  if (r > MaxFileRow || c > MaxFileCol) return;
  TXLSCalculator& calc = FBook.InitFormula();
  Variant result;
  bool waits = false;
  const bool hasResult = CachedResult(body, result, waits);
  if (waits) {
    FLastFormulaRow = r;
    FLastFormulaCol = c;
  }
  IXLSWorksheet& sheet = Sheet();
  // The token bytes start at offset 22, after the length word at 20. A first token of 0x01 means
  // the cell holds no expression, only the row and column of its base cell at offsets 23 and 25.
  if (body.Byte(22) != 0x01) {
    if (auto formula = calc.GetTranslatedFormula(Blob, 20, FBiffVersion)) {
      if (hasResult) StoreResult(*formula, result);
      sheet._SetCompiledFormula(r, c, std::move(formula));
    }
  } else {
    const int baseRow = body.Word(23), baseCol = body.Word(25);
    if (baseRow != r || baseCol != c) {
      ParseSharedFormulaMember(r, c, baseRow, baseCol, hasResult, result);
    } else {
      FSharedFormulaRow = r;
      FSharedFormulaCol = c;
      FSharedFormulaSetResult = false;
      if (TXLSCompiledFormula* present = sheet._GetCompiledFormula(r, c)) {
        if (hasResult) StoreResult(*present, result);
      } else if (hasResult) {
        FSharedFormulaResult = result;
        FSharedFormulaSetResult = true;
      }
    }
  }
  // Runs even when no formula could be set, so the cell keeps the record's format.
  FileCell(r, c, xf);
}

void TXLSReader::ParseSharedFormulaMember(int Row, int Col, int BaseRow, int BaseCol, bool HasResult,
                                          const Variant& Result) {
  IXLSWorksheet& sheet = Sheet();
  const TXLSCompiledFormula* base = sheet._GetCompiledFormula(BaseRow, BaseCol);
  // The base cell's formula must already be on the sheet; otherwise this member gets no formula.
  if (!base) return;
  if (base->IsArrayFormula()) {
    if (!base->FArrayFormula->FIsRootFormula) return;
    // An array member gets its own description, copied from the root and marked as a non-root. It
    // refers to the root formula by plain pointer, so the base formula must outlive its members.
    auto link = std::make_unique<TXLSArrayFormula>(*base->FArrayFormula);
    link->FIsRootFormula = false;
    link->FRootFormula = const_cast<TXLSCompiledFormula*>(base);
    sheet._SetCompiledFormula(Row, Col, std::make_unique<TXLSCompiledFormula>(std::move(link)));
    return;
  }
  auto copy = base->GetCopyForCell(Row, Col, GetFileFormat());
  if (!copy) return;
  if (HasResult) StoreResult(*copy, Result);
  sheet._SetCompiledFormula(Row, Col, std::move(copy));
}

// True when a base cell is waiting and lies in the range that opens a shared or array record: rows
// as words at 0 and 2, columns as bytes at 4 and 5, ends included. A row or column of -1 means
// none is waiting.
bool TXLSReader::IsWaitingCellIn(const TXLSRecordBody& Body) const {
  if (FSharedFormulaRow < 0 || FSharedFormulaCol < 0) return false;
  return FSharedFormulaRow >= Body.Word(0) && FSharedFormulaRow <= Body.Word(2) &&
         FSharedFormulaCol >= Body.Byte(4) && FSharedFormulaCol <= Body.Byte(5);
}

void TXLSReader::ParseShrFmla(const TXLSBlob& Blob) {
  const TXLSRecordBody body(&Blob);
  if (IsWaitingCellIn(body)) {
    if (auto formula = FBook.InitFormula().GetTranslatedFormula(Blob, 8, FBiffVersion)) {
      if (FSharedFormulaSetResult) StoreResult(*formula, FSharedFormulaResult);
      FSharedFormulaSetResult = false;
      Sheet()._SetCompiledFormula(FSharedFormulaRow, FSharedFormulaCol, std::move(formula));
    }
  }
  // Cleared whether or not a formula was set, so each base cell is matched with one record at
  // most. FLastFormulaRow and FLastFormulaCol are left alone, because a string result may still
  // follow.
  FSharedFormulaRow = FSharedFormulaCol = -1;
}

void TXLSReader::ParseArray(const TXLSBlob& Blob) {
  const TXLSRecordBody body(&Blob);
  if (IsWaitingCellIn(body)) {
    if (auto formula = FBook.InitFormula().GetTranslatedFormula(Blob, 12, FBiffVersion)) {
      auto array = std::make_unique<TXLSArrayFormula>();
      array->FFirstRow = body.Word(0);
      array->FLastRow = body.Word(2);
      array->FFirstCol = body.Byte(4);
      array->FLastCol = body.Byte(5);
      array->FRootRow = FSharedFormulaRow;
      array->FRootCol = FSharedFormulaCol;
      array->FIsRootFormula = true;
      // Taken before ownership moves on. Moving the unique_ptr does not move the formula itself,
      // so the pointer stays valid once the sheet holds it.
      array->FRootFormula = formula.get();
      formula->SetArrayFormula(std::move(array));
      Sheet()._SetCompiledFormula(FSharedFormulaRow, FSharedFormulaCol, std::move(formula));
    }
  }
  FSharedFormulaRow = FSharedFormulaCol = -1;
}

// Supplies the text result of the last formula that announced one. For a shared base cell this
// works only after ParseShrFmla has put the formula on the sheet.
void TXLSReader::ParseString(const TXLSRecordBody& Body) {
  if (FLastFormulaRow < 0 || FLastFormulaCol < 0) return;
  TXLSCompiledFormula* formula = Sheet()._GetCompiledFormula(FLastFormulaRow, FLastFormulaCol);
  // Forgotten before the null test, so one string record is used at most once per formula.
  FLastFormulaRow = FLastFormulaCol = -1;
  if (!formula) return;
  uint32_t pos = 0;
  StoreResult(*formula, Variant(Body.BiffString(pos, 2, IsBiff8(), FCodePage)));
}

// ---- rows and columns ----

void TXLSReader::ParseRow(const TXLSRecordBody& Body) {
  const int row = Body.Word(0);
  const uint16_t h = Body.Word(6);
  const uint32_t options = Body.Long(12);
  TXLSRowInfoList& rows = Sheet().GetRowInfoList();
  TXLSRowInfo* info = rows.GetOrCreateRowInfo(row);
  if (!info) return;
  // The top bit is a flag, not part of the height: 0x80FF gives a height of 255.
  info->FHeight = (h & 0x8000) ? (h & 0x7FFF) : h;
  info->FHeightSet = (options & 0x40) != 0;
  info->FHidden = (options & 0x20) != 0;
  info->FOutlineLevel = static_cast<uint8_t>(options & 7);
  info->FUnsynced = (h & 0x8000) == 0;
  // The row format counts only when bit 0x80 is set, and it sits in the low 12 bits of the upper
  // word: options 0x000F0080 give format 15.
  if (options & 0x80) rows.SetXF(row, static_cast<int32_t>(options >> 16 & 0xFFF));
}

void TXLSReader::ParseColInfo(const TXLSRecordBody& Body) {
  // Clamped because the stored last column can lie past the grid. If first is greater than last,
  // nothing is changed.
  const int first = Body.Word(0), last = std::min<int>(Body.Word(2), MaxFileCol);
  const uint16_t width = Body.Word(4), xf = Body.Word(6), options = Body.Word(8);
  TXLSColumnInfoList& cols = Sheet().GetColumnInfoList();
  for (int c = first; c <= last; ++c) {
    TXLSColumnInfo* info = cols.GetOrCreateColumnInfo(c);
    if (!info) continue;
    info->FWidth = width;
    info->FHidden = (options & 1) != 0;
    // The outline level occupies bits 8 to 10: options 0x0201 mean hidden, level 2.
    info->FOutlineLevel = static_cast<uint8_t>(options >> 8 & 7);
    cols.SetXF(c, xf);
  }
}

// ---- window, panes, selection ----

void TXLSReader::ParseWindow2(const TXLSRecordBody& Body) {
  IXLSWorksheet& sheet = Sheet();
  const uint16_t options = Body.Word(0);
  sheet.SetDisplayGridLines(options & 2);
  // Kept for ParsePane, which reads its numbers differently for frozen panes, so this record has
  // to come first.
  FFrozen = (options & 8) != 0;
  sheet.SetDisplayZeros(options & 16);
  sheet.SetDisplayRightToLeft(options & 64);
  if (options & 0x200) {
    sheet.Select(false);
    sheet.SetSelected(true);
  }
  if (options & 0x800) sheet.SetView(xlPageBreakPreview);
  // The file counts from zero and the sheet's scroll position from one.
  sheet.SetScrollRow(Body.Word(2) + 1);
  sheet.SetScrollColumn(Body.Word(4) + 1);
}

void TXLSReader::ParsePane(const TXLSRecordBody& Body) {
  IXLSWorksheet& sheet = Sheet();
  const int x = Body.Word(0), y = Body.Word(2), top = Body.Word(4), left = Body.Word(6);
  if (FFrozen) {
    // For frozen panes x and y are counts of columns and rows, passed with the row first.
    sheet.FreezePanes_(y, x, top, left);
    return;
  }
  TXLSPanes& panes = sheet.GetPanes();
  // For unfrozen panes y is a distance, not a row count: 1255 gives (1255 - 255) / 20 = 50. At 255
  // or below the split row is not set; the column split follows the same pattern.
  if (y > 255) panes.SetSplitRow((y - 255) / 20.0);
  if (x > 390) panes.SetSplitColumn((x - 390) / 113.879);
  panes.SetRowTop(top);
  panes.SetColLeft(left);
}

void TXLSReader::ParseSelection(const TXLSRecordBody& Body) {
  // The ranges start at offset 9 with 6 bytes each, and the word at 5 says which one is active:
  // index 2 is at 21. Only that range is selected, and an index pointing past the body selects
  // nothing.
  const uint32_t p = 9 + 6 * uint32_t{Body.Word(5)};
  if (!Body.Has(p, 6)) return;
  const int row1 = Body.Word(p), col1 = Body.Byte(p + 4), col2 = Body.Byte(p + 5);
  int row2 = Body.Word(p + 2);
  // Before BIFF8 a sheet ended at row 16383, so a selection of whole columns is stretched to the
  // last row of the larger grid.
  if (!IsBiff8() && row1 == 0 && row2 == 16383) row2 = MaxFileRow;
  TXLSRange(Sheet(), row1, col1, row2, col2).Select();
}

// ---- page setup ----

void TXLSReader::ParseSetup(const TXLSRecordBody& Body) {
  IXLSPageSetup setup = Sheet().GetPageSetup();
  setup->SetPaperSize(Body.Word(0));
  setup->SetZoomPercent(Body.Word(2));
  setup->SetFitToPagesWideCount(Body.Word(6));
  setup->SetFitToPagesTallCount(Body.Word(8));
  const uint16_t options = Body.Word(10);
  setup->SetOrder(options & 1);
  setup->SetOrientation((options & 2) ? 1 : 2);
  setup->SetBlackAndWhite(options & 8);
  setup->SetDraft(options & 16);
  setup->SetPrintNotes(options & 32);
  setup->SetHeaderMargin(Body.Double(16));
  setup->SetFooterMargin(Body.Double(24));
  // Percentage zoom and fitting to pages exclude each other. The flag comes from ParseWSBool,
  // which must have run before this record.
  setup->SetZoomEnabled(!FIsFitToPages);
}

void TXLSReader::ParseHeaderFooter(const TXLSRecordBody& Body, bool Header) {
  uint32_t pos = 0;
  const WideString text = IsBiff8() ? Body.BiffString(pos, 2, true, FCodePage) : Body.ByteString(pos, FCodePage);
  const THeaderFooterSections s = SplitHeaderFooter(text);
  IXLSPageSetup setup = Sheet().GetPageSetup();
  if (Header) {
    setup->SetLeftHeader(s.Left);
    setup->SetCenterHeader(s.Center);
    setup->SetRightHeader(s.Right);
  } else {
    setup->SetLeftFooter(s.Left);
    setup->SetCenterFooter(s.Center);
    setup->SetRightFooter(s.Right);
  }
}

void TXLSReader::ParseWSBool(const TXLSRecordBody& Body) {
  const uint16_t w = Body.Word(0);
  FIsFitToPages = (w & 0x100) != 0;
  IXLSWorksheet& sheet = Sheet();
  sheet.GetOutline().SetSummaryColumn((w & 0x80) ? 1 : 0);
  sheet.GetOutline().SetSummaryRow((w & 0x40) ? 1 : 0);
}

void TXLSReader::ParsePageBreaks(const TXLSRecordBody& Body, bool Vertical) {
  // A BIFF8 entry has the position followed by two more words, which are not read; older entries
  // are the position alone.
  const uint32_t step = IsBiff8() ? 6 : 2;
  const uint32_t count = Body.Word(0);
  IXLSWorksheet& sheet = Sheet();
  // The count comes from the file, so each entry is also checked against the body and a truncated
  // list ends early.
  for (uint32_t i = 0; i < count && Body.Has(2 + step * i, step); ++i) {
    const int pos = Body.Word(2 + step * i);
    if (Vertical) {
      sheet.GetVPageBreaks().Add(pos);
    } else {
      sheet.GetHPageBreaks().Add(pos);
    }
  }
}

void TXLSReader::ParseMergedCells(const TXLSRecordBody& Body) {
  const uint32_t count = Body.Word(0);
  for (uint32_t i = 0; i < count && Body.Has(2 + 8 * i, 8); ++i) {
    const uint32_t p = 2 + 8 * i;
    const int r1 = Body.Word(p), r2 = Body.Word(p + 2), c1 = Body.Word(p + 4), c2 = Body.Word(p + 6);
    // The file stores both rows before both columns, while the range takes corner by corner.
    // Reversed ranges, or ones reaching past the last column, are skipped, not trimmed.
    if (r1 <= r2 && c1 <= c2 && c2 <= MaxFileCol) TXLSRange(Sheet(), r1, c1, r2, c2).Merge(false);
  }
}

}  // namespace rz
