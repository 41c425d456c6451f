/*
 * Frames records, builds the globals of a binary workbook and drives the sheet writers until one
 * stream holds the whole save. The globals gather in DataList and DataList2; the BOUNDSHEET
 * records are appended to the first list after the sheets are built, so they land between the two.
 * Their size is therefore computed before they exist, and Store depends on its order: formats
 * recounted, globals, sheets, BOUNDSHEETs, output. Steps return 1 to go on, and another result
 * keeps Store from writing the stream.
 */
#include "biff/xlswritebook.h"

#include <algorithm>
#include <vector>

#include "biff/xlsvba.h"
#include "biff/xlswritesheet.h"
#include "model/xlsstylerecord.h"
#include "model/xlsworkbook.h"
#include "platform/codepages.h"
#include "platform/streams.h"

namespace rz {

// Reserves four bytes beyond Capacity for the header. The zero word at offset 2 is a placeholder
// that Finish overwrites once the body size is known.
TBiffRecord::TBiffRecord(uint16_t Id, uint32_t Capacity) : FBlob(std::make_unique<TXLSBlob>(Capacity + 4)) {
  FBlob->AddWord(Id);
  FBlob->AddWord(0);
}

// Measures the body as everything behind the 4-byte header and moves the blob out, so the record
// must not be used afterwards. A body of 70000 bytes gets the length word 65535, while the blob
// keeps all its bytes for the later cut.
std::unique_ptr<TXLSBlob> TBiffRecord::Finish() {
  const uint32_t body = FBlob->GetDataSize() - 4;
  FBlob->SetWord(static_cast<uint16_t>(std::min<uint32_t>(body, 0xFFFF)), 2);
  return std::move(FBlob);
}

// The piece count is the body size divided by Limit, rounded up: a body of 5000 bytes with Limit
// 2080 gives (5000 + 2079) / 2080 = 3 pieces of 2080, 2080 and 840 bytes. An empty body would give
// no piece and so no header; AddRecord calls this just for bodies larger than Limit.
std::unique_ptr<TXLSBlob> SplitRecord(const TXLSBlob& Record, uint16_t Limit) {
  const uint32_t body = Record.GetDataSize() - 4;
  const uint32_t pieces = (body + Limit - 1) / Limit;
  auto out = std::make_unique<TXLSBlob>(body + 4 * pieces);
  for (uint32_t at = 0; at < body; at += Limit) {
    const uint32_t n = std::min<uint32_t>(Limit, body - at);
    // The first piece keeps the record's own id, which tells a reader what the following CONTINUE
    // pieces belong to.
    out->AddWord(at == 0 ? Record.GetWord(0) : static_cast<uint16_t>(ridCONTINUE));
    out->AddWord(static_cast<uint16_t>(n));
    // The source position skips the old header, and the target position is the current end of the
    // output, right behind the header just added.
    out->CopyData(Record, 4 + at, out->GetDataSize(), n);
  }
  return out;
}

// DataSize grows by the size after cutting, so the extra CONTINUE headers are counted too. Stream
// offsets are derived from these sums and would be too small without them.
int AddRecord(TXLSBlobList& List, const TXLSBlob& Record, uint16_t Limit, uint32_t& DataSize) {
  if (Record.GetDataSize() > static_cast<uint32_t>(Limit) + 4) {
    const auto cut = SplitRecord(Record, Limit);
    DataSize += cut->GetDataSize();
    return List.Append(*cut);
  }
  DataSize += Record.GetDataSize();
  return List.Append(Record);
}

void PadStreamTo512(TStream& Stream) {
  const int64_t pos = Stream.GetPosition();
  // The outer modulo turns a full block into no padding: position 1000 needs 24 bytes, position
  // 1024 gives 512 % 512 = 0.
  const int64_t pad = (512 - pos % 512) % 512;
  if (pad == 0) return;
  const std::vector<uint8_t> zeros(static_cast<size_t>(pad), 0);
  Stream.Write(zeros.data(), pad);
}

// The cut is made after the conversion, so MaxBytes bounds bytes and not characters. Callers rely
// on this where the size must fit a length byte or word.
std::string BiffAnsiText(std::u16string_view Text, const TBiffSaveContext& Ctx, size_t MaxBytes) {
  std::string bytes = WideToCodePage(Text, Ctx.AnsiCodePage());
  if (bytes.size() > MaxBytes) bytes.resize(MaxBytes);
  return bytes;
}

namespace {
// Shared by the VBA records in the globals and by WriteKeptVBA, so both follow the same format
// test.
bool SavedInOriginalFormat(const TBiffSaveContext& Ctx) { return Ctx.FileFormat == Ctx.Book.GetOriginalFileFormat(); }
}  // namespace

bool BiffKeepsVBA(const TBiffSaveContext& Ctx) { return Ctx.Book.VBADefined() && SavedInOriginalFormat(Ctx); }

std::unique_ptr<TXLSBlob> BiffCodeName(const TBiffSaveContext& Ctx, std::u16string_view Name) {
  if (Name.empty() || !BiffKeepsVBA(Ctx)) return nullptr;
  // The cuts below keep the body within one record: BIFF5 has 2 bytes for the count and up to 2078
  // of text, BIFF8 has 3 bytes in front and up to (8224 - 3) / 2 = 4110 characters, 8223 bytes in
  // all.
  TBiffRecord r(ridCODENAME, static_cast<uint32_t>(3 + 2 * Name.size()));
  if (Ctx.Biff5()) {
    const std::string text = BiffAnsiText(Name, Ctx, Ctx.Limit - 2u);
    r.Word(static_cast<uint16_t>(text.size())).Blob().AddString(text);
  } else {
    Name = Name.substr(0, (Ctx.Limit - 3u) / 2);
    r.Word(static_cast<uint16_t>(Name.size())).Byte(0x01).Blob().AddWideString(Name);
  }
  return r.Finish();
}

// The BIFF5 body ends after four words, 8 bytes; BIFF8 adds two longs for 16. Type tells the
// globals from a worksheet, and the sheet writer calls this for its own first record.
std::unique_ptr<TXLSBlob> BiffBof(const TBiffSaveContext& Ctx, uint16_t Type) {
  TBiffRecord r(ridBOF, 16);
  if (Ctx.Biff5()) {
    r.Word(0x0500).Word(Type).Word(2412).Word(1993);
  } else {
    r.Word(0x0600).Word(Type).Word(6319).Word(1997).Long(0x000080C9).Long(0x00000106);
  }
  return r.Finish();
}

namespace {

// The globals of one save and the writers of its sheets.
class TXLSBookWriter {
 public:
  TXLSBookWriter(TXLSWorkbook& Book, int FileFormat)
      : FBook(Book),
        FCtx{Book, FileFormat, static_cast<uint16_t>(FileFormat == 1 ? 2080 : 8224),
             static_cast<uint16_t>(FileFormat == 1 ? 0x0500 : 0x0600), Book.GetCodePage()} {}

  int Store(TCFStorage& Root);

 private:
  // A null record counts as success. Builders such as BiffCodeName return null for a record that
  // does not apply, and callers can pass that on without a test.
  int Add(TXLSBlobList& List, std::unique_ptr<TXLSBlob> Record) {
    if (!Record) return 1;
    return AddRecord(List, *Record, FCtx.Limit, FDataSize);
  }
  // Finishes the record and thereby empties it, so a builder can be added once.
  int Add(TXLSBlobList& List, TBiffRecord& Record) { return Add(List, Record.Finish()); }
  int AddWordRecord(TXLSBlobList& List, uint16_t Id, uint16_t Value) {
    TBiffRecord r(Id, 2);
    r.Word(Value);
    return Add(List, r);
  }

  // NAME records go before WINDOW1 in BIFF5, after the BOUNDSHEETs in BIFF8.
  TXLSBlobList& NamesList() { return FCtx.Biff5() ? DataList : DataList2; }
  void RecountFormats();
  int StoreGlobals();
  int StoreFormats();
  int StoreNames();
  int StoreBuiltinNames();
  int StoreBuiltinName(IXLSWorksheet& Sheet, uint8_t Code, int Row1, int Row2, int Col1, int Col2);
  int StorePrintTitles(IXLSWorksheet& Sheet);
  void AddArea(TBiffRecord& R, int SheetIndex, int ExternIndex, int Row1, int Row2, int Col1, int Col2,
               uint16_t Reserved) const;
  int StoreSheets();
  int StoreBoundSheets();
  int WriteBiffStreams(TCFStorage& Root);
  int WriteKeptVBA(TCFStorage& Root);
  uint32_t BoundSheetsSize() const;

  TXLSWorkbook& FBook;
  TBiffSaveContext FCtx;
  TXLSBlobList DataList, DataList2;
  // Bytes put into the globals so far. Code that appends to a list without going through Add has
  // to add the growth itself.
  uint32_t FDataSize = 0;
  std::vector<std::unique_ptr<TXLSSheetWriter>> FSheets;
  // Stream position of each sheet's BOF, parallel to FSheets and in sheet order; filled by
  // StoreSheets and read by StoreBoundSheets.
  std::vector<uint32_t> FOffsets;
};



// Hands the callback the XF index of each stored cell, each row info and each column info of all
// sheets. Rows and columns are visited on their own because a format may be set on them where no
// cell exists. Store runs this before CreateAllReferredList, which builds the lists that
// StoreFormats walks.
void TXLSBookWriter::RecountFormats() {
  IXLSWorkSheets& sheets = FBook.GetWorkSheets();
  FBook.GetXFList().RecountReferences([&](const std::function<void(int)>& use) {
    for (int i = 1; i <= sheets.Count(); ++i) {
      IXLSWorksheet& sheet = *sheets.Get(i);
      TXLSCellHeap& cells = sheet.GetCells();
      if (cells.GetCellCount() > 0)
        for (int row = cells.GetMinRow(); row <= cells.GetMaxRow(); ++row)
          for (TXLSCellRef* c = cells.GetFirstRowCell(row); c; c = cells.GetNextRowCell(c)) use(c->GetXFIndex());
      TXLSRowInfo* info = nullptr;
      for (int row = sheet.GetRowInfoList().FindNextRow(0, info); row >= 0;
           row = sheet.GetRowInfoList().FindNextRow(row + 1, info))
        use(info->FXFIndex);
      TXLSColumnInfoList& cols = sheet.GetColumnInfoList();
      for (int col = cols.FindNextCol(0); col >= 0; col = cols.FindNextCol(col + 1))
        use(cols.GetColumnInfo(col)->FXFIndex);
    }
  });
}

// Writes fonts, number formats, XFs, styles and the palette in that order, each loop stopping at
// the first failure. XFs refer to fonts by position, so the order inside each list matters as
// well.
int TXLSBookWriter::StoreFormats() {
  const TXLSStyleXFs& xfs = FBook.GetXFList();
  const int cp = FCtx.CodePage;
  int result = 1;
  for (int i = 0; result == 1 && i < xfs.GetFonts().GetReferredListSize(); ++i)
    result = Add(DataList, xfs.GetFonts().GetFontData(i, FCtx.FileFormat, cp));
  // Asks for at least the indexes 0 to 163 even when the list is shorter; an index that yields no
  // blob is skipped by Add.
  const int formatCount = std::max<int>(xfs.GetFormats().Count(), 164);
  for (int i = 0; result == 1 && i < formatCount; ++i)
    result = Add(DataList, xfs.GetFormats().GetNumFormatBlob(i, FCtx.FileFormat, cp));
  for (int i = 0; result == 1 && i < xfs.GetReferredListSize(); ++i)
    result = Add(DataList, xfs.GetXFBlob(i, FCtx.FileFormat));
  for (int i = 0; result == 1 && i < xfs.GetStyles().Count(); ++i)
    result = Add(DataList, xfs.GetStyles().GetStyleBlob(i, FCtx.FileFormat, cp));
  if (result != 1) return result;
  // The body is a count word and 56 colors of 4 bytes, 2 + 224 = 226; the loop from 8 to 63
  // supplies exactly those 56.
  TBiffRecord palette(0x0092, 226);
  palette.Word(56);
  for (int e = 8; e < 64; ++e) palette.Long(FBook.GetColorManager().GetPaletteValue(e));
  return Add(DataList, palette);
}

// Fills DataList from BOF up to the formats, and in BIFF8 on to the shared strings. In BIFF5 the
// external sheets and the names must come before WINDOW1, so they are stored here; in BIFF8 Store
// puts them into DataList2 afterwards.
int TXLSBookWriter::StoreGlobals() {
  const bool b5 = FCtx.Biff5();
  int r = Add(DataList, BiffBof(FCtx, 0x0005));
  if (r == 1) r = AddWordRecord(DataList, 0x0042, b5 ? FCtx.CodePage : 1200);
  if (r == 1 && !b5) r = AddWordRecord(DataList, 0x0161, 0);
  if (r == 1 && b5) {
    // The external-sheet records are appended straight to the list, so their size is taken from
    // the growth of the list.
    const uint32_t before = DataList.TotalSize();
    FBook.GetExtern().StoreBiff5(DataList, FCtx.AnsiCodePage());
    FDataSize += DataList.TotalSize() - before;
    r = StoreNames();
  }
  if (r != 1) return r;
  TBiffRecord window1(0x003D, 18);
  IXLSWorksheet* active = FBook.GetActiveSheet();
  int selected = 0;
  for (int i = 1; i <= FBook.GetWorkSheets().Count(); ++i) selected += FBook.GetWorkSheets().Get(i)->GetSelected();
  window1.Word(0).Word(0).Word(9660).Word(5490).Word(0x0038);
  // The model counts sheets from 1 and the record from 0; without an active sheet the first one is
  // named.
  window1.Word(static_cast<uint16_t>(active ? active->GetIndex() - 1 : 0));
  window1.Word(static_cast<uint16_t>(FBook.GetFirstSheet())).Word(static_cast<uint16_t>(selected)).Word(600);
  r = Add(DataList, window1);
  if (r == 1) r = AddWordRecord(DataList, 0x0040, 0);
  if (r == 1) r = AddWordRecord(DataList, 0x0022, FBook.GetDate1904() ? 1 : 0);
  if (r == 1) r = AddWordRecord(DataList, 0x000E, 1);
  if (r == 1) r = AddWordRecord(DataList, ridREFMODE, static_cast<uint16_t>(FBook.GetReferenceStyle()));
  // An empty-bodied marker for a VBA project. It is left out when the format changes, because
  // WriteKeptVBA then writes no project.
  if (r == 1 && BiffKeepsVBA(FCtx)) r = Add(DataList, TBiffRecord(ridOBPROJ, 0).Finish());
  if (r == 1) r = Add(DataList, BiffCodeName(FCtx, FBook.GetVBAObjectName()));
  if (r == 1 && !b5) r = AddWordRecord(DataList, 0x009C, 14);
  if (r == 1 && FBook.GetIsProtected()) {
    r = AddWordRecord(DataList, ridPROTECT, 1);
    if (r == 1) r = AddWordRecord(DataList, ridPASSWORD, FBook.GetProtect().GetEncodedPassword());
  }
  if (r == 1) r = AddWordRecord(DataList, 0x00DA, 0);
  if (r == 1) r = StoreFormats();
  // BIFF5 ends here: it has no shared string table, and its cells carry their text themselves.
  if (r != 1 || b5) return r;
  TBiffRecord country(0x008C, 4);
  country.Word(1).Word(1);
  r = Add(DataList, country);
  TBiffRecord recalc(0x01C1, 8);
  recalc.Long(0x000001C1).Long(0x00FFFFFF);
  if (r == 1) r = Add(DataList, recalc);
  if (r != 1) return r;
  const uint32_t before = DataList.TotalSize();
  // FDataSize is the position of the string table in the stream, since DataList is written first
  // and the BOUNDSHEETs are appended behind this data. A record put in front later would make that
  // position wrong.
  r = FBook.GetStringTable().AddSSTData(DataList, FDataSize);
  FDataSize += DataList.TotalSize() - before;
  return r;
}

int TXLSBookWriter::StoreNames() {
  TXLSBlobList& list = NamesList();
  TXLSCustomNames& names = FBook.GetCustomNames();
  // Measures just the custom names, stored for scope 0 and then for each sheet id. The built-in
  // names follow after the measurement because they go through Add, which counts them itself.
  const uint32_t before = list.TotalSize();
  int result = names.StoreData(list, FCtx.FileFormat, 0);
  for (int i = 1; i <= FBook.GetWorkSheets().Count(); ++i)
    names.StoreData(list, FCtx.FileFormat, FBook.GetWorkSheets().Get(i)->GetSheetID());
  FDataSize += list.TotalSize() - before;
  if (result == 1) result = StoreBuiltinNames();
  return result;
}

// One area reference token of a built-in name.
void TXLSBookWriter::AddArea(TBiffRecord& R, int SheetIndex, int ExternIndex, int Row1, int Row2, int Col1, int Col2,
                             uint16_t Reserved) const {
  R.Byte(0x3B);
  if (FCtx.Biff5()) {
    // BIFF5 writes the sheet number negated, then the 0-based index twice: sheet 2 gives 0xFFFE, 1
    // and 1. The token takes 21 bytes here and 11 in BIFF8, and the callers write these sizes into
    // the NAME record, so both must change together.
    R.Word(static_cast<uint16_t>(-SheetIndex)).Word(0).Word(0).Word(0x1087).Word(Reserved);
    R.Word(static_cast<uint16_t>(SheetIndex - 1)).Word(static_cast<uint16_t>(SheetIndex - 1));
    R.Word(static_cast<uint16_t>(Row1)).Word(static_cast<uint16_t>(Row2));
    R.Byte(static_cast<uint8_t>(Col1)).Byte(static_cast<uint8_t>(Col2));
  } else {
    R.Word(static_cast<uint16_t>(ExternIndex - 1)).Word(static_cast<uint16_t>(Row1)).Word(static_cast<uint16_t>(Row2));
    R.Word(static_cast<uint16_t>(Col1)).Word(static_cast<uint16_t>(Col2));
  }
}

int ClipRow(int Row, int MaxRow) { return std::min(Row, MaxRow); }

// Takes 0-based bounds. An area that starts beyond row 65535 or column 255 is left out and still
// counts as success; one that merely ends beyond them is clipped, so BIFF8 rows 100 to 70000
// become 100 to 65535.
int TXLSBookWriter::StoreBuiltinName(IXLSWorksheet& Sheet, uint8_t Code, int Row1, int Row2, int Col1, int Col2) {
  if (Row1 > 65535 || Col1 > 255) return 1;
  Row2 = ClipRow(Row2, 65535);
  Col2 = std::min(Col2, 255);
  const int sheetIndex = Sheet.GetIndex();
  const int externIndex = FCtx.Biff5() ? 0 : FBook.GetExtern().GetExternIndex(FBook.GetSheetExternID(sheetIndex));
  // A BIFF8 area needs an entry in the external-sheet list. Store requests one beforehand for
  // sheets with a print area or print titles.
  if (!FCtx.Biff5() && externIndex < 1) return -1;
  TBiffRecord r(0x0018, 40);
  // The name is a single character, the code itself, hence the name length 1; the last word is the
  // length of the area token that follows the name.
  r.Word(Code == 13 ? 0x0021 : 0x0020).Byte(0).Byte(1).Word(FCtx.Biff5() ? 21 : 11);
  r.Word(static_cast<uint16_t>(FCtx.Biff5() ? sheetIndex : 0)).Word(static_cast<uint16_t>(sheetIndex)).Long(0);
  if (!FCtx.Biff5()) r.Byte(0);
  r.Byte(Code);
  AddArea(r, sheetIndex, externIndex, Row1, Row2, Col1, Col2, 0x8005);
  return Add(NamesList(), r);
}

// Rows alone become an area over columns 0 to 255, columns alone an area over all rows. With both,
// one NAME record joins two areas. None at all is success without a record.
int TXLSBookWriter::StorePrintTitles(IXLSWorksheet& Sheet) {
  const TXLSPageSetup& ps = *Sheet.GetPageSetup();
  // The page setup keeps print titles 1-based, 0 for none.
  const int rows1 = ps.GetPrintTitleRowFrom() - 1, rows2 = ps.GetPrintTitleRowTo() - 1;
  const int cols1 = ps.GetPrintTitleColumnFrom() - 1, cols2 = ps.GetPrintTitleColumnTo() - 1;
  const bool hasRows = rows1 >= 0, hasCols = cols1 >= 0;
  const int allRows = FCtx.Biff5() ? 16383 : 65535;
  if (hasRows && !hasCols) return StoreBuiltinName(Sheet, 7, rows1, rows2, 0, 255);
  if (hasCols && !hasRows) return StoreBuiltinName(Sheet, 7, 0, allRows, cols1, cols2);
  if (!hasRows) return 1;
  const int sheetIndex = Sheet.GetIndex();
  const int externIndex = FCtx.Biff5() ? 0 : FBook.GetExtern().GetExternIndex(FBook.GetSheetExternID(sheetIndex));
  if (!FCtx.Biff5() && externIndex < 1) return -1;
  TBiffRecord r(0x0018, 64);
  // The token length counts 3 bytes in front, two areas and the closing operator: 3 + 2 * 11 + 1 =
  // 26 in BIFF8, 3 + 2 * 21 + 1 = 46 in BIFF5. The inner length leaves out the first 3 bytes,
  // giving 23 and 43.
  r.Word(0x0020).Byte(0).Byte(1).Word(FCtx.Biff5() ? 46 : 26);
  r.Word(static_cast<uint16_t>(sheetIndex)).Word(static_cast<uint16_t>(sheetIndex)).Long(0);
  if (!FCtx.Biff5()) r.Byte(0);
  r.Byte(7).Byte(0x29).Word(FCtx.Biff5() ? 43 : 23);
  AddArea(r, sheetIndex, externIndex, 0, allRows, cols1, std::min(cols2, 255), 0x8008);
  AddArea(r, sheetIndex, externIndex, rows1, ClipRow(rows2, 65535), 0, 255, 0x8008);
  r.Byte(0x10);
  return Add(NamesList(), r);
}

// The sheets in ascending order of their names, equal names in sheet order.
std::vector<IXLSWorksheet*> SheetsByName(IXLSWorkSheets& Sheets) {
  std::vector<IXLSWorksheet*> out;
  for (int i = 1; i <= Sheets.Count(); ++i) out.push_back(Sheets.Get(i));
  std::stable_sort(out.begin(), out.end(),
                   [](const IXLSWorksheet* a, const IXLSWorksheet* b) { return a->GetName() < b->GetName(); });
  return out;
}

// Two passes keep the records grouped by code and then by sheet name: sheets B and A give the
// print areas of A and B, then the print titles of A and B.
int TXLSBookWriter::StoreBuiltinNames() {
  const auto sheets = SheetsByName(FBook.GetWorkSheets());
  int r = 1;
  for (IXLSWorksheet* s : sheets) {
    const TXLSPageSetup& ps = *s->GetPageSetup();
    if (r == 1 && ps.GetPrintAreaRowMin() >= 0)
      r = StoreBuiltinName(*s, 6, ps.GetPrintAreaRowMin(), ps.GetPrintAreaRowMax(), ps.GetPrintAreaColMin(),
                           ps.GetPrintAreaColMax());
  }
  for (IXLSWorksheet* s : sheets)
    if (r == 1) r = StorePrintTitles(*s);
  return r;
}

// Must match StoreBoundSheets byte for byte, as the sheet offsets are fixed from this sum before
// the records are built. "Sheet1" takes 11 + 6 = 17 bytes in BIFF5 and 12 + 12 = 24 in BIFF8, the
// 4-byte header included.
uint32_t TXLSBookWriter::BoundSheetsSize() const {
  uint32_t size = 0;
  for (int i = 1; i <= FBook.GetWorkSheets().Count(); ++i) {
    const WideString& name = FBook.GetWorkSheets().Get(i)->GetName();
    size += FCtx.Biff5() ? 11 + static_cast<uint32_t>(BiffAnsiText(name, FCtx, 255).size())
                         : 12 + 2 * static_cast<uint32_t>(std::min<size_t>(name.size(), 255));
  }
  return size;
}

int TXLSBookWriter::StoreSheets() {
  // Taken afresh from the lists, because the BIFF8 external-sheet records went into DataList2
  // without being counted.
  FDataSize = DataList.TotalSize() + DataList2.TotalSize();
  uint32_t offset = BoundSheetsSize() + FDataSize;
  IXLSWorkSheets& sheets = FBook.GetWorkSheets();
  for (int i = 1; i <= sheets.Count(); ++i) {
    FOffsets.push_back(offset);
    FSheets.push_back(std::make_unique<TXLSSheetWriter>(*sheets.Get(i), FCtx));
    const int r = FSheets.back()->StoreSheet(offset);
    if (r != 1) return r;
    // The next sheet starts where this one ends. With 3000 bytes of globals and a first sheet of
    // 1200 bytes the offsets are 3000 and 4200, so a sheet that miscounts its size would shift all
    // sheets behind it.
    offset += FSheets.back()->GetDataSize();
  }
  return 1;
}

// Runs after StoreSheets, which supplies the offsets. Names are cut by the same limits as in
// BoundSheetsSize, and a body stays far below the record limit, so no CONTINUE header disturbs the
// computed size.
int TXLSBookWriter::StoreBoundSheets() {
  IXLSWorkSheets& sheets = FBook.GetWorkSheets();
  int r = 1;
  for (int i = 1; r == 1 && i <= sheets.Count(); ++i) {
    IXLSWorksheet& sheet = *sheets.Get(i);
    TBiffRecord b(0x0085, 8 + 2 * 256);
    b.Long(FOffsets[static_cast<size_t>(i - 1)]).Byte(static_cast<uint8_t>(sheet.GetVisible())).Byte(0);
    if (FCtx.Biff5()) {
      const std::string name = BiffAnsiText(sheet.GetName(), FCtx, 255);
      b.Byte(static_cast<uint8_t>(name.size())).Blob().AddString(name);
    } else {
      const std::u16string_view name = std::u16string_view(sheet.GetName()).substr(0, 255);
      b.Byte(static_cast<uint8_t>(name.size())).Byte(1).Blob().AddWideString(name);
    }
    r = Add(DataList, b);
  }
  return r;
}

int TXLSBookWriter::WriteBiffStreams(TCFStorage& Root) {
  std::unique_ptr<TCFStream> stream;
  try {
    stream = Root.CreateStream(FCtx.Biff5() ? u"Book" : u"Workbook");
  } catch (const Exception&) {
    return -1;
  }
  // This order is the one the offsets were computed for: first globals list, second list, sheets
  // in workbook order.
  int r = DataList.Write(*stream);
  if (r == 1) r = DataList2.Write(*stream);
  for (size_t i = 0; r == 1 && i < FSheets.size(); ++i) r = FSheets[i]->WriteRecords(*stream);
  PadStreamTo512(*stream);
  // Releases the stream before the VBA parts are written into the same root.
  stream.reset();
  return r == 1 ? WriteKeptVBA(Root) : r;
}

// A kept item that cannot be written back fails the save: the file would
// claim a VBA project it lacks.
int TXLSBookWriter::WriteKeptVBA(TCFStorage& Root) {
  // A save in another format drops the kept parts and succeeds.
  if (!SavedInOriginalFormat(FCtx)) return 1;
  int r = 1;
  if (const TXLSFileStorage* vba = FBook.GetVBA()) r = vba->Write(Root);
  if (r == 1)
    if (const TXLSFileStream* ctls = FBook.GetCtls()) r = ctls->Write(Root);
  return r;
}

// Prepares the model and then builds everything in memory, so the stream is created after all
// records exist. The workbook itself is changed on the way: its file format, its string table
// limit, its reference lists and the cut count.
int TXLSBookWriter::Store(TCFStorage& Root) {
  // The format needs at least one sheet, so an empty workbook gets one added.
  if (FBook.GetWorkSheets().Count() == 0) FBook.GetWorkSheets().Add();
  if (FBook.GetWorkSheets().Count() == 0) return -1;
  FBook.SetFileFormat(FCtx.FileFormat);
  FBook.GetStringTable().SetBiffSizeLimit(FCtx.Limit);
  IXLSWorkSheets& sheets = FBook.GetWorkSheets();
  for (int i = 1; i <= sheets.Count(); ++i) {
    const TXLSPageSetup& ps = *sheets.Get(i)->GetPageSetup();
    if (ps.HasPrintArea() || ps.HasPrintTitles())
      FBook.GetSheetExternID(i);
  }
  RecountFormats();
  FBook.GetXFList().CreateAllReferredList(FCtx.Biff5() ? TransformModeBIFF5 : TransformModeBIFF8);
  if (!FCtx.Biff5()) {
    FBook.GetStringTable().InitExtIndex();
    FBook.GetExtern().CreateReferredList();
  }
  int r = StoreGlobals();
  if (r == 1 && !FCtx.Biff5()) {
    FBook.GetExtern().StoreBiff8(DataList2, sheets.Count());
    r = StoreNames();
  }
  TBiffRecord eof(ridEOF, 0);
  if (r == 1) r = Add(DataList2, eof);
  if (r == 1) r = StoreSheets();
  // Summed even after a failure, over the sheet writers created up to then.
  int64_t cut = 0;
  for (const auto& sheet : FSheets) cut += sheet->GetCutCount();
  FBook.SetSaveCutCount(cut);
  if (r == 1) r = StoreBoundSheets();
  if (r == 1) r = WriteBiffStreams(Root);
  return r;
}

}  // namespace

int StoreBiff(TXLSWorkbook& Book, int FileFormat, TCFStorage Root) {
  TXLSBookWriter writer(Book, FileFormat);
  return writer.Store(Root);
}

// Builds the document in memory first, so a failing StoreBiff leaves Stream untouched. Commit
// comes before the bytes are read.
int SaveBiffToStream(TXLSWorkbook& Book, int FileFormat, TStream& Stream) {
  TCompoundFile doc = TCompoundFile::CreateInMemory();
  const int r = StoreBiff(Book, FileFormat, doc.Root());
  if (r != 1) return r;
  doc.Commit();
  const std::vector<uint8_t>& bytes = doc.Bytes();
  Stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  return 1;
}

}  // namespace rz
