/*
 * Tells the kind of a source by its first bytes and turns a binary workbook's record stream into
 * the model. Control goes from the load functions through LoadKind to TXLSReader::Open and Parse;
 * ReadRecords gathers a record and its continuations into a group, ParseRecord sends the group on
 * by FContext, and BOF and EOF records move FContext between substreams. Sheet substreams are
 * matched to model sheets by FSheetCount, so their order matters. Settings that need the sheets in
 * place, such as print areas and the active sheet, wait for FinishLoad.
 */
#include "biff/xlsread.h"

#include <cmath>
#include <cstring>

#include "biff/xlsreadglobals.h"
#include "biff/xlsreadsheet.h"
#include "biff/xlsvba.h"
#include "model/xlsaddress.h"
#include "model/xlsworkbook.h"
#include "model/xlsworksheet.h"

namespace rz {

namespace {

constexpr uint16_t rtBOF = 0x0809;
constexpr uint16_t rtEOF = 0x000A;
constexpr uint16_t rtContinue = 0x003C;
constexpr uint16_t rtMsoDrawingGroup = 0x00EB;

constexpr uint16_t bofGlobals = 0x0005;
constexpr uint16_t bofWorksheet = 0x0010;
constexpr uint16_t bofChart = 0x0020;

bool HasPrefix(const uint8_t* Bytes, const char* Text) {
  // Setting bit 0x20 lowers ASCII letters, so "<HTM" matches too; '<' already has that bit and
  // stays as it is.
  for (int i = 0; i < 4; ++i)
    if ((Bytes[i] | 0x20) != static_cast<uint8_t>(Text[i])) return false;
  return true;
}

int LoadKind(int Kind, TXLSWorkbook& Book, const WideString& Password, int& FileFormat,
             const std::function<int(TXLSReader&)>& OpenReader) {
  switch (Kind) {
    case skCompoundDocument:
    case skBareRecordStream: {
      TXLSReader reader(Book, Password);
      const int result = OpenReader(reader);
      if (result == 1) FileFormat = reader.GetFileFormat();
      return result;
    }
    case skHtml:
      return xlOpenHtmlContent;
    case skXml:
      return xlOpenXmlContent;
    default:  // ZIP packages too, until an Open XML reader is linked in
      return xlOpenUnknownFormat;
  }
}

// Copies the VBA storage and the "Ctls" stream of the document into Book;
// a document without them (or a bare record stream) keeps none.
void KeepVBAItems(TXLSWorkbook& Book, const TCFStorage& Root, uint16_t BiffVersion) {
  auto vba = std::make_unique<TXLSFileStorage>(BiffVersion < 0x0600 ? u"_VBA_PROJECT" : u"_VBA_PROJECT_CUR");
  if (vba->Load(Root) == 1) Book.SetVBA(std::move(vba));
  auto ctls = std::make_unique<TXLSFileStream>(u"Ctls");
  if (ctls->Load(Root) == 1) Book.SetCtls(std::move(ctls));
}

}  // namespace

int DetectFileFormat(TStream& Stream) {
  uint8_t b[4] = {};
  Stream.SetPosition(0);
  const int64_t n = Stream.Read(b, 4);
  Stream.SetPosition(0);
  // A source shorter than four bytes is unknown, even if it starts with 09 08.
  if (n < 4) return skUnknown;
  if (b[0] == 0xD0 && b[1] == 0xCF && b[2] == 0x11 && b[3] == 0xE0) return skCompoundDocument;
  if (b[0] == 0x50 && b[1] == 0x4B && b[2] == 0x03 && b[3] == 0x04) return skZipPackage;
  // The BOF record id 0x0809 in little-endian order: the source starts directly with a record.
  if (b[0] == 0x09 && b[1] == 0x08) return skBareRecordStream;
  if (HasPrefix(b, "<htm")) return skHtml;
  if (HasPrefix(b, "<xml")) return skXml;
  return skUnknown;
}

int LoadWorkbookFromStream(TXLSWorkbook& Book, TStream& Stream, const WideString& Password, int& FileFormat) {
  const int kind = DetectFileFormat(Stream);
  return LoadKind(kind, Book, Password, FileFormat, [&](TXLSReader& reader) { return reader.Open(Stream); });
}

int LoadWorkbookFromFile(TXLSWorkbook& Book, const WideString& FileName, const WideString& Password,
                         int& FileFormat) {
  int kind;
  try {
    // The stream lives only in this try block, so the file is closed again before the reader opens
    // it by name.
    TFileStream in(FileName, fmOpenRead | fmShareDenyWrite);
    kind = DetectFileFormat(in);
  } catch (const EStreamError&) {
    return -1;
  }
  return LoadKind(kind, Book, Password, FileFormat, [&](TXLSReader& reader) { return reader.Open(FileName); });
}

// ---- TXLSReader ----

TXLSReader::TXLSReader(TXLSWorkbook& Book, const WideString& Password) : FReadStream(Password), FBook(Book) {}

TXLSReader::~TXLSReader() = default;

int TXLSReader::Open(const WideString& FileName) {
  const int result = FReadStream.Open(FileName);
  return result == 1 ? Parse() : result;
}

int TXLSReader::Open(TStream& Stream) {
  const int result = FReadStream.Open(Stream);
  return result == 1 ? Parse() : result;
}

int TXLSReader::GetFileFormat() const { return FBiffVersion >= 0x0600 ? xlBiff8Format : xlBiff5Format; }

// Example: 0xC0E7 has both flag bits set; shifted right by 2 it is 12345, and divided by 100 it
// gives 123.45. 0x3FF00000 has neither and becomes the high half of the double 1.0. The signed
// shift keeps negative integers negative.
double TXLSReader::DecodeRK(uint32_t RK) {
  double value;
  if (RK & 2) {
    value = static_cast<int32_t>(RK) >> 2;
  } else {
    const uint64_t bits = static_cast<uint64_t>(RK & 0xFFFFFFFCu) << 32;
    std::memcpy(&value, &bits, 8);
  }
  return (RK & 1) ? value / 100 : value;
}

int TXLSReader::Parse() {
  FBook._Clear();
  FBook.GetXFList().CreateDefaultFills();
  TXLSExternSheet& ext = FBook.GetExtern();
  ext.SetExcel5ExternID2Name([this](int32_t Index) { return Excel5ExternID2Name(Index); });
  ext.SetExcel5AddinName([this](int32_t Index, int32_t NameIndex) { return Excel5AddinName(Index, NameIndex); });
  // The callbacks capture this reader, so they are taken out of the book on normal return and on
  // an exception alike; otherwise the book would keep calls into a destroyed object.
  const auto unset = [&ext] {
    ext.SetExcel5ExternID2Name(nullptr);
    ext.SetExcel5AddinName(nullptr);
  };
  int result;
  try {
    result = ReadRecords();
  } catch (...) {
    unset();
    throw;
  }
  unset();
  if (result == 1) FinishLoad();
  FReadStream.CloseStream();
  // The VBA items are read from the compound document itself, so its storage is closed only after
  // they are copied.
  if (result == 1) KeepVBAItems(FBook, FReadStream.GetStorage(), FBiffVersion);
  FReadStream.CloseStorage();
  return result;
}

bool TXLSReader::ContinuesGroup(uint16_t Id, uint16_t GroupId, const TXLSRecordGroup& Group) const {
  // With no group open, a CONTINUE record starts a group of its own. Chart sheet records are not
  // kept, so joining them would be pointless.
  if (Group.empty() || FContext == ctxChartSheet) return false;
  return Id == rtContinue || (Id == rtMsoDrawingGroup && GroupId == rtMsoDrawingGroup);
}

// Works one record behind: a group goes to ParseRecord once the next record proves not to continue
// it, or once reading stops. A failing handler ends the load with its own code.
int TXLSReader::ReadRecords() {
  TXLSRecordGroup group;
  uint16_t groupId = 0;
  int result = 1;
  while (result == 1) {
    uint16_t id = 0, size = 0;
    const int header = FReadStream.ReadHeader(id, size);
    TXLSRecordBody body;
    int read = header;
    if (header == 1) read = FReadStream.ReadBody(size, body);
    const bool continues = read == 1 && ContinuesGroup(id, groupId, group);
    if (!continues) {
      const int handled = ParseRecord(groupId, group);
      if (handled != 1) return handled;
      group.clear();
      groupId = 0;
    }
    if (read != 1) {
      // The last group has been handled by now, so a final EOF has already set FContext back to
      // ctxNone; any other context means that the substream was cut off.
      if (header == 100) return FContext == ctxNone ? 1 : xlLoadStreamEndedInSubstream;
      return read;
    }
    if (group.empty()) groupId = id;
    group.push_back(body);
  }
  return result;
}

int TXLSReader::ParseRecord(uint16_t Id, TXLSRecordGroup& Group) {
  if (Group.empty()) return 1;
  const TXLSRecordBody& first = Group.front();
  // Has to come before the tests for empty bodies, since an EOF record has no body and would be
  // dropped there.
  if (Id == rtEOF) return CloseSubstream();
  switch (FContext) {
    case ctxNone:
      if (Id == rtBOF) ParseBOF(first);
      return 1;
    case ctxGlobals:
      if (first.Size() == 0) return 1;
      if (Id == rtBOF) {
        // A BOF inside the globals ends them as an EOF would. Closing comes first because ParseBOF
        // clears the link table that the cached BIFF5 names still need.
        const int closed = CloseSubstream();
        if (closed != 1) return closed;
        ParseBOF(first);
        return 1;
      }
      return ParseGlobalsRecord(Id, Group);
    case ctxWorksheet:
      if (first.Size() == 0) return 1;
      if (Id == rtBOF) {
        ParseSheetBOF(first);
        return 1;
      }
      return ParseWorksheetRecord(Id, Group);
    default:  // charts are not kept: their records are passed over
      return 1;
  }
}

int TXLSReader::CloseSubstream() {
  switch (FContext) {
    case ctxGlobals:
      if (FFontCount > 5) FBook.GetXFList().GetFonts().SetDefaultCount(FFontCount - 1);
      // BIFF5 names refer to sheets through the EXTERNSHEET entries, which are complete only at
      // the end of the globals.
      if (!IsBiff8()) ParseCachedNames();
      FContext = ctxNone;
      break;
    case ctxEmbeddedChart:
      FContext = ctxWorksheet;
      break;
    default:
      FContext = ctxNone;
      break;
  }
  return 1;
}

void TXLSReader::ParseBOF(const TXLSRecordBody& Body) {
  FExcel5LocalLinkTable.clear();
  // A body too short, or a substream type not listed below, leaves the context at ctxNone, so its
  // records are ignored up to the next BOF.
  if (Body.Size() < 5) return;
  const uint16_t version = Body.Word(0);
  switch (Body.Word(2)) {
    case bofGlobals:
      FContext = ctxGlobals;
      if (version == 0x0500 || version == 0x0600) FBiffVersion = version;
      break;
    case bofWorksheet: {
      FIsFitToPages = false;
      FFrozen = false;
      ++FSheetCount;
      IXLSWorkSheets& sheets = FBook.GetWorkSheets();
      // Normally the BOUNDSHEET records have already added the sheets; this fills up the list when
      // they have not, and stops when Add gives none.
      while (sheets.Count() < FSheetCount && sheets.Add()) {
      }
      // A sheet the model refuses leaves its records unread.
      FSheet = sheets.Get(FSheetCount);
      FContext = FSheet ? ctxWorksheet : ctxNone;
      break;
    }
    case bofChart:
      FContext = ctxChartSheet;
      // Chart sheets are counted although their records are not kept, because ParseBoundSheet adds
      // a model sheet for them too. Without this the next worksheet would land on the chart's
      // entry.
      ++FSheetCount;
      break;
    default:
      break;
  }
}

void TXLSReader::ParseSheetBOF(const TXLSRecordBody& Body) {
  // A nested BOF of another type leaves the context alone, so the records after it still go to the
  // worksheet.
  if (Body.Size() >= 5 && Body.Word(2) == bofChart) FContext = ctxEmbeddedChart;
}

WideString TXLSReader::Excel5ExternID2Name(int Index) const {
  // Index is 1-based; one outside the table gives an empty name.
  if (Index < 1 || static_cast<size_t>(Index) > FExcel5LocalLinkTable.size()) return {};
  return FExcel5LocalLinkTable[static_cast<size_t>(Index) - 1].Sheet;
}

WideString TXLSReader::Excel5AddinName(int Index, int NameIndex) const {
  if (Index < 1 || static_cast<size_t>(Index) > FExcel5LocalLinkTable.size()) return {};
  const TXLSExcel5Link& link = FExcel5LocalLinkTable[static_cast<size_t>(Index) - 1];
  if (!link.AddIn || NameIndex < 1 || static_cast<size_t>(NameIndex) > link.Names.size()) return {};
  return link.Names[static_cast<size_t>(NameIndex) - 1];
}

void TXLSReader::FinishLoad() {
  IXLSWorkSheets& sheets = FBook.GetWorkSheets();
  // WINDOW1 gives 0-based sheet numbers and the model counts from 1.
  if (IXLSWorksheet* first = sheets.Get(FFirstSheetIndex + 1)) first->SetFirstSheet();
  if (FActiveSheetIndex < sheets.Count())
    if (IXLSWorksheet* active = sheets.Get(FActiveSheetIndex + 1)) active->Activate();
  ApplySystemNames();
}

void TXLSReader::ApplySystemNames() {
  IXLSWorkSheets& sheets = FBook.GetWorkSheets();
  for (const TXLSSystemName& n : FSysNames) {
    if (n.sheet < 1 || n.sheet > sheets.Count()) continue;
    IXLSWorksheet* sheet = sheets.Get(n.sheet);
    if (!sheet) continue;
    IXLSPageSetup setup = sheet->GetPageSetup();
    // Type 6 is a print area and 7 print titles. AddBuiltinArea leaves row1 at -1 for title
    // columns, which tells them from title rows. Columns 0 to 2 go to ColsRefText as 1 and 3.
    if (n.nametype == 6) {
      setup->SetPrintArea(n.row1, n.col1, n.row2, n.col2);
    } else if (n.nametype == 7 && n.row1 == -1) {
      setup->SetPrintTitleColumns(ColsRefText(n.col1 + 1, n.col2 + 1));
    } else if (n.nametype == 7) {
      setup->SetPrintTitleRows(RowsRefText(n.row1 + 1, n.row2 + 1));
    }
  }
}

}  // namespace rz
