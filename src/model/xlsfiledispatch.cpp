#include "model/xlsfiledispatch.h"

#include <fstream>

#include "model/xlsworkbook.h"

namespace rz {

namespace {

bool IsBlank(const WideString& Text) { return Text.find_first_not_of(u' ') == WideString::npos; }

bool CanRead(const WideString& FileName) {
  std::ifstream in(WideToUtf8(FileName), std::ios::binary);
  return in.good();
}

bool IsTextCode(int FileFormat) { return FileFormat >= xlCsvFormat && FileFormat <= xlUnicodeTextFormat; }

}  // namespace

// No format reader is linked in yet: a readable file is of an unknown kind.
int OpenWorkbookFile(TXLSWorkbook&, const WideString& FileName, const WideString&, int&) {
  if (FileName.empty() || !CanRead(FileName)) return xlOpenCannotOpen;
  return xlOpenUnknownFormat;
}

int SaveWorkbookToFile(TXLSWorkbook& Book, const WideString& FileName, int FileFormat) {
  if (FileFormat < xlBiff5Format || FileFormat > xlOpenXmlFormat) return xlSaveUnknownFormat;
  if (FileFormat == xlHtmlFormat) return Book.SaveAsHTML(FileName);
  if (FileFormat == xlRtfFormat) return Book.SaveAsRTF(FileName);
  if (IsTextCode(FileFormat)) {
    IXLSWorksheet* sheet = Book.GetActiveSheet();
    return sheet ? SaveSheetToFile(*sheet, FileName, FileFormat) : xlSaveNoTarget;
  }
  Book.SetFileFormat(FileFormat);
  if (IsBlank(FileName)) return xlSaveNoTarget;
  // The binary and Open XML writers are not linked in yet.
  return xlSaveCreateFileFailed;
}

// The HTML, RTF and text exporters are not linked in yet.
int ExportWorkbookHTML(TXLSWorkbook&, const WideString&) { return -1; }

int ExportWorkbookRTF(TXLSWorkbook&, const WideString&) { return -1; }

int SaveSheetToFile(IXLSWorksheet&, const WideString&, int) { return -1; }

}  // namespace rz
