/*
 * Builds, empties, loads and evaluates a workbook by passing each job to the tables it owns.
 * Opening goes through one path that empties the model, runs a loader and then keeps or discards
 * the result; saving goes straight to the dispatch functions. Formula calls all go through a
 * calculator made on first use, which calls back into the workbook for cell values and into the
 * extern table for sheets and names. The tables refer to each other, so the order in which they
 * are made, replaced and destroyed matters.
 */
#include "model/xlsworkbook.h"

#include <atomic>

#include "biff/xlsvba.h"
#include "model/xlsaddress.h"
#include "model/xlsfiledispatch.h"

namespace rz {

namespace {
// Counts up from 1 across all workbooks of the process; the atomic increment keeps two workbooks
// made on different threads from getting the same number.
uint64_t NewFormatSerial() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}
}  // namespace

// Members are built in the order the header declares them, not the order written here. The colour
// manager must stay declared before the format list, which is constructed with a reference to it.
TXLSWorkbook::TXLSWorkbook()
    : FColorManager(std::make_unique<TXLSColorManager>()),
      FXFList(std::make_unique<TXLSStyleXFs>(*FColorManager)),
      FProtect(std::make_unique<TXLSProtect>()),
      FWorksheets(std::make_unique<IXLSWorkSheets>(*this)),
      FNames(std::make_unique<TXLSCustomNames>(nullptr, 0, *this)),
      FSST(std::make_unique<TXLSStringTable>()),
      FExtern(MakeExtern()),
      FFormatSerial(NewFormatSerial()) {
  FXFList->CreateDefault();
  FColorManager->SetPaletteXL97();
}

// The sheets go first: their cells and rows still hold references into the
// shared strings and the format list.
TXLSWorkbook::~TXLSWorkbook() {
  Close();
  FWorksheets.reset();
  FXFList.reset();
  FProtect.reset();
  FSST.reset();
  // The calculator was given a bare pointer to the extern table, so it has to go before FExtern
  // does.
  FFormula.reset();
  FNames.reset();
  FExtern.reset();
  ClearVBA();
  // Last, because the format list keeps a reference to the colour manager.
  FColorManager.reset();
}

void TXLSWorkbook::SetCustomColor(int Index, uint32_t Value) {
  if (Index >= 1 && Index <= TXLSColorManager::SettableColors) FColorManager->SetPaletteColor(Index, Value);
}

// The table reaches sheets and names through this workbook, so the
// callbacks stay right when the sheets or names are replaced.
std::unique_ptr<TXLSExternSheet> TXLSWorkbook::MakeExtern() {
  TXLSExternCallbacks c;
  c.FGetSheetIDByName = [this](const WideString& Name) { return FWorksheets->GetIDByName(Name); };
  c.FGetSheetIndexByID = [this](int32_t ID) { return FWorksheets->GetIndexByID(ID); };
  c.FGetSheetNameByIndex = [this](int32_t Index) {
    const IXLSWorksheet* sheet = FWorksheets->Get(Index);
    return sheet ? sheet->GetName() : WideString();
  };
  c.FGetNameByID = [this](int32_t ID) { return FNames->GetNameByID(ID); };
  c.FGetNameStoreIndexByID = [this](int32_t ID) { return FNames->GetStoreIndexByID(ID); };
  c.FGetNameIDByName = [this](const WideString& Name, int32_t SheetID) { return FNames->GetNameIDByName(Name, SheetID); };
  c.FGetSheetIDByNameID = [this](int32_t ID) { return FNames->GetSheetIDByNameID(ID); };
  c.FGetExcel5BookExternID = [this] { return GetExcel5BookExternID(); };
  c.FGetCalcRange = [this](int32_t ID, int32_t SheetIndex, Variant& Value) {
    return FNames->GetCalcRange(ID, SheetIndex, Value);
  };
  return std::make_unique<TXLSExternSheet>(std::move(c));
}

TXLSCalculator& TXLSWorkbook::InitFormula() {
  if (!FFormula) {
    // The calculator keeps the raw FExtern pointer, so code that replaces FExtern must drop
    // FFormula first, as _Clear does. The format is handed over here because SetFileFormat can
    // only reach a calculator that already exists.
    FFormula = std::make_unique<TXLSCalculator>(
        FExtern.get(), [this](int32_t SheetIndex, int32_t Row, int32_t Col, Variant& Value, bool& OutOfUsedRange) {
          return GetCalcValue(SheetIndex, Row, Col, Value, OutOfUsedRange);
        });
    FFormula->SetFileFormat(FFileFormat);
  }
  return *FFormula;
}

std::unique_ptr<TXLSCompiledFormula> TXLSWorkbook::GetCompiledFormula(const WideString& Text, int SheetID) {
  return InitFormula().GetCompiledFormula(Text, SheetID);
}

WideString TXLSWorkbook::GetUnCompiledFormula(const TXLSCompiledFormula& Formula, int Row, int Col) {
  return InitFormula().GetUnCompiledFormula(Formula, Row, Col);
}

int TXLSWorkbook::GetFormulaValue(int SheetIndex, TXLSCompiledFormula& Formula, int Row, int Col, Variant& Value) {
  const int result = InitFormula().GetValue(SheetIndex, Formula, FChangeID, Value, Row, Col);
  // Clears whatever a failed evaluation may have written, so callers can read Value without
  // checking the result.
  if (result != 1) Value = Variant::Null();
  return result;
}

int TXLSWorkbook::GetFormulaRangeValue(int SheetIndex, TXLSCompiledFormula& Formula, Variant& Value) {
  const int result = InitFormula().GetRangeValue(SheetIndex, Formula, FChangeID, Value, 0, 0);
  if (result != 1) Value = Variant::Null();
  return result;
}

Variant TXLSWorkbook::Calculate(const WideString& Formula) {
  const IXLSWorksheet* active = GetActiveSheet();
  // Without an active sheet the index is -1, for which GetCalcValue finds no sheet and answers -1.
  return CalculateFor(Formula, 0, active ? active->GetIndex() : -1);
}

Variant TXLSWorkbook::CalculateFor(const WideString& Formula, int SheetID, int SheetIndex) {
  std::unique_ptr<TXLSCompiledFormula> compiled = GetCompiledFormula(Formula, SheetID);
  Variant value = Variant::Null();
  if (compiled) GetFormulaValue(SheetIndex, *compiled, 0, 0, value);
  return value;
}

int TXLSWorkbook::GetCalcValue(int SheetIndex, int Row, int Col, Variant& Value, bool& OutOfUsedRange) {
  IXLSWorksheet* sheet = FWorksheets->Get(SheetIndex);
  if (!sheet || !IsInsideGrid(Row, Col)) return -1;
  TXLSCellHeap& cells = sheet->GetCells();
  // Tells the calculator that the position lies past the last used row or column. With a maximum
  // row of 9, row 10 sets it, and the missing cell still gives Null and 1. On the -1 return above,
  // neither output is written.
  OutOfUsedRange = cells.GetCellCount() == 0 || Row > cells.GetMaxRow() || Col > cells.GetMaxCol();
  const TXLSCellRef* cell = cells.GetValue(Row, Col);
  if (!cell) {
    Value = Variant::Null();
    return 1;
  }
  return cell->GetCellValue(*sheet, Value);
}

IXLSNames TXLSWorkbook::GetNames() { return MakeXLS<TXLSNames>(*this, 0); }

int TXLSWorkbook::SetCodePage(uint16_t ACodePage) {
  FCodePage = ACodePage;
  return 1;
}

int TXLSWorkbook::SaveAs(const WideString& FileName, int FileFormat) {
  return SaveWorkbookToFile(*this, FileName, FileFormat);
}

void TXLSWorkbook::SetFileFormat(int Value) {
  FFileFormat = Value;
  if (FFormula) FFormula->SetFileFormat(Value);
}

int TXLSWorkbook::SaveAs(TStream& Stream, int FileFormat) { return SaveWorkbookToStream(*this, Stream, FileFormat); }

int TXLSWorkbook::Save() {
  const bool savable = FFileFormat == xlBiff5Format || FFileFormat == xlBiff8Format ||
                       FFileFormat == xlHtmlFormat || FFileFormat == xlOpenXmlFormat;
  // A workbook opened from a stream has an empty file name, so it ends here until a name is set.
  if (FFileName.empty() || !savable) return xlSaveNoFileName;
  return SaveAs(FFileName, FFileFormat);
}

int TXLSWorkbook::SaveAsHTML(const WideString& FileName) { return ExportWorkbookHTML(*this, FileName); }

int TXLSWorkbook::SaveAsRTF(const WideString& FileName) { return ExportWorkbookRTF(*this, FileName); }

int TXLSWorkbook::SaveAsRTF(TStream& Stream) { return ExportWorkbookRTF(*this, Stream); }

int TXLSWorkbook::Open(const WideString& FileName, const WideString& APassword) {
  return OpenWith(FileName, [&](int& format) { return OpenWorkbookFile(*this, FileName, APassword, format); });
}

int TXLSWorkbook::Open(TStream& Stream, const WideString& APassword) {
  return OpenWith(WideString(), [&](int& format) { return OpenWorkbookStream(*this, Stream, APassword, format); });
}

int TXLSWorkbook::OpenWith(const WideString& FileName, const std::function<int(int&)>& Load) {
  // The old content is gone before the loader runs, so a failed open does not bring it back.
  _Clear();
  // Starts as the current format; the loader replaces it through the reference, and it is applied
  // only after success.
  int format = FFileFormat;
  const int result = Load(format);
  if (result != 1) {
    // Nothing half-loaded stays, and a later Save cannot overwrite the
    // file that was there before with an empty workbook.
    _Clear();
    // _Clear leaves the format list without its default set and does not touch the name, date
    // system or code page, so this path restores them itself.
    FXFList->CreateDefault();
    FFileName.clear();
    F1904 = false;
    FCodePage = 1252;
    return result;
  }
  SetFileFormat(format);
  FFileName = FileName;
  FOriginalFileFormat = format;
  // The readers stamp the cached results of the file with change id 1, so
  // that they stand until a cell changes.
  FChangeID = 1;
  return result;
}

// The sheets go first, while the tables their cells refer to still exist.
void TXLSWorkbook::_Clear() {
  // Dropped before FExtern is replaced below, since it points into the old table; the next
  // InitFormula makes a new one.
  FFormula.reset();
  FWorksheets = std::make_unique<IXLSWorkSheets>(*this);
  FProtect = std::make_unique<TXLSProtect>();
  FXFList->_Clear();
  // Other workbooks may remember XFs imported from here under the old serial. A new serial makes
  // those keys miss: serial 3 with XF 15 gives 3 * 2097152 + 15 = 6291471, which serial 4 can't
  // produce.
  FFormatSerial = NewFormatSerial();
  // The values are indexes into the format list just emptied, so they no longer name the right
  // formats.
  FImportedXFs.clear();
  FExtern = MakeExtern();
  FNames = std::make_unique<TXLSCustomNames>(nullptr, 0, *this);
  FSST = std::make_unique<TXLSStringTable>();
  FFirstSheet = 0;
  ClearVBA();
  FReferenceStyle = 1;
  FVBAObjectName.clear();
  FColorManager->SetPaletteXL97();
}

void TXLSWorkbook::SetVBA(std::unique_ptr<TXLSFileStorage> Value) {
  // The cached project was read from the previous storage; dropping it makes GetVBAProject read
  // the new one.
  FVBAProject.reset();
  FVBA = std::move(Value);
}

void TXLSWorkbook::SetCtls(std::unique_ptr<TXLSFileStream> Value) { FCtls = std::move(Value); }

void TXLSWorkbook::ClearVBA() {
  FVBA.reset();
  FCtls.reset();
  FVBAProject.reset();
}

TXLSVBAProject* TXLSWorkbook::GetVBAProject() {
  if (!FVBAProject) {
    FVBAProject = std::make_unique<TXLSVBAProject>();
    // Init receives null when no storage is kept, and the resulting project is cached all the
    // same. The workbook owns the returned pointer, which dies with the next SetVBA, ClearVBA or
    // _Clear.
    FVBAProject->Init(FVBA.get());
  }
  return FVBAProject.get();
}

int TXLSWorkbook::GetSheetIDByName(const WideString& Name, int& ID) const {
  ID = FWorksheets->GetIDByName(Name);
  // The result is the ID itself, not a status code; GetSheetNameByIndex, in contrast, answers 1 or
  // -1.
  return ID;
}

int TXLSWorkbook::GetSheetIndexByID(int ID, int& Index) const {
  Index = FWorksheets->GetIndexByID(ID);
  return Index;
}

int TXLSWorkbook::GetSheetNameByIndex(int Index, WideString& Name) const {
  const IXLSWorksheet* sheet = FWorksheets->Get(Index);
  Name = sheet ? sheet->GetName() : WideString();
  return sheet ? 1 : -1;
}

// Passes the same index as first and last sheet, so the entry covers a single sheet.
int TXLSWorkbook::GetSheetExternID(int SheetIndex) { return FExtern->GetExternIDByIndexes(SheetIndex, SheetIndex); }

}  // namespace rz
