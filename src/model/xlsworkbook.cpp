#include "model/xlsworkbook.h"

#include "model/xlsaddress.h"
#include "model/xlsfiledispatch.h"

namespace rz {

TXLSWorkbook::TXLSWorkbook()
    : FProtect(std::make_unique<TXLSProtect>()),
      FWorksheets(std::make_unique<IXLSWorkSheets>(*this)),
      FNames(std::make_unique<TXLSCustomNames>(nullptr, 0, *this)),
      FExtern(MakeExtern()) {}

TXLSWorkbook::~TXLSWorkbook() {
  Close();
  FProtect.reset();
  FWorksheets.reset();
  FFormula.reset();
  FNames.reset();
  FExtern.reset();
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
  return CalculateFor(Formula, 0, active ? active->GetIndex() : -1);
}

Variant TXLSWorkbook::CalculateFor(const WideString& Formula, int SheetID, int SheetIndex) {
  std::unique_ptr<TXLSCompiledFormula> compiled = GetCompiledFormula(Formula, SheetID);
  Variant value = Variant::Null();
  if (compiled) GetFormulaValue(SheetIndex, *compiled, 0, 0, value);
  return value;
}

// Sheets hold no cells yet: every cell inside the grid is empty.
int TXLSWorkbook::GetCalcValue(int SheetIndex, int Row, int Col, Variant& Value, bool& OutOfUsedRange) {
  if (!FWorksheets->Get(SheetIndex) || !IsInsideGrid(Row, Col)) return -1;
  OutOfUsedRange = true;
  Value = Variant::Null();
  return 1;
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
  _Clear();
  int format = FFileFormat;
  const int result = Load(format);
  if (result != 1) {
    // Nothing half-loaded stays, and a later Save cannot overwrite the
    // file that was there before with an empty workbook.
    _Clear();
    FFileName.clear();
    F1904 = false;
    FCodePage = 1252;
    return result;
  }
  SetFileFormat(format);
  FFileName = FileName;
  FOriginalFileFormat = format;
  // A raised change id keeps any formula cache from looking fresh.
  IncChangeID();
  return result;
}

void TXLSWorkbook::_Clear() {
  FFormula.reset();
  FProtect = std::make_unique<TXLSProtect>();
  FExtern = MakeExtern();
  FNames = std::make_unique<TXLSCustomNames>(nullptr, 0, *this);
  FWorksheets = std::make_unique<IXLSWorkSheets>(*this);
  FFirstSheet = 0;
  FReferenceStyle = 1;
  FVBAObjectName.clear();
}

int TXLSWorkbook::GetSheetIDByName(const WideString& Name, int& ID) const {
  ID = FWorksheets->GetIDByName(Name);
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

int TXLSWorkbook::GetSheetExternID(int SheetIndex) { return FExtern->GetExternIDByIndexes(SheetIndex, SheetIndex); }

}  // namespace rz
