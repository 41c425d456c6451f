#include "model/xlsworkbook.h"

#include "model/xlsfiledispatch.h"

namespace rz {

TXLSWorkbook::TXLSWorkbook()
    : FProtect(std::make_unique<TXLSProtect>()),
      FWorksheets(std::make_unique<IXLSWorkSheets>(*this)),
      FNames(std::make_unique<TXLSCustomNames>(nullptr, 0, *this)) {}

TXLSWorkbook::~TXLSWorkbook() {
  Close();
  FProtect.reset();
  FWorksheets.reset();
  FNames.reset();
}

IXLSNames TXLSWorkbook::GetNames() { return MakeXLS<TXLSNames>(*this, 0); }

int TXLSWorkbook::SetCodePage(uint16_t ACodePage) {
  FCodePage = ACodePage;
  return 1;
}

int TXLSWorkbook::SaveAs(const WideString& FileName, int FileFormat) {
  return SaveWorkbookToFile(*this, FileName, FileFormat);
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
  FFileFormat = format;
  FFileName = FileName;
  FOriginalFileFormat = format;
  // A raised change id keeps any formula cache from looking fresh.
  IncChangeID();
  return result;
}

void TXLSWorkbook::_Clear() {
  FProtect = std::make_unique<TXLSProtect>();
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

// The external-sheet table is not linked in yet.
int TXLSWorkbook::GetSheetExternID(int) { return -1; }

}  // namespace rz
