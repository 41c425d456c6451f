#include "model/xlsfiledispatch.h"

#include <functional>

#include "biff/xlsread.h"
#include "biff/xlswritebook.h"
#include "model/xlsworkbook.h"
#include "platform/atomicsave.h"

namespace rz {

namespace {

bool IsBlank(const WideString& Text) { return Text.find_first_not_of(u' ') == WideString::npos; }

bool IsTextCode(int FileFormat) { return FileFormat >= xlCsvFormat && FileFormat <= xlUnicodeTextFormat; }

bool IsKnownCode(int FileFormat) { return FileFormat >= xlBiff5Format && FileFormat <= xlOpenXmlFormat; }

// Runs Write on a temporary file next to FileName and puts it in place when
// Write returns 1; CreateFailure when the temporary file cannot be made or
// put in place. Exceptions of Write pass on, the target untouched.
int SaveAtomically(const WideString& FileName, int CreateFailure, const std::function<int(TStream&)>& Write) {
  std::unique_ptr<TAtomicFileStream> out;
  try {
    out = std::make_unique<TAtomicFileStream>(WideToUtf8(FileName));
  } catch (const EStreamError&) {
    return CreateFailure;
  }
  const int result = Write(*out);
  if (result != 1) return result;
  try {
    out->Commit();
  } catch (const EStreamError&) {
    return CreateFailure;
  }
  return result;
}

// The document writers by code; the Open XML writer is not linked in yet
// and answers the failure of the document it cannot create.
int WriteBinaryWorkbook(TXLSWorkbook& Book, TStream& Stream, int FileFormat, int Unavailable) {
  try {
    return SaveBiffToStream(Book, FileFormat, Stream);
  } catch (const ECompoundFileError&) {
    return Unavailable;
  } catch (const EStreamError&) {
    return Unavailable;
  }
}

int WriteOpenXmlWorkbook(TXLSWorkbook&, TStream&, int Unavailable) { return Unavailable; }

int WriteDocument(TXLSWorkbook& Book, TStream& Stream, int FileFormat, int Unavailable) {
  if (FileFormat == xlOpenXmlFormat) return WriteOpenXmlWorkbook(Book, Stream, Unavailable);
  return WriteBinaryWorkbook(Book, Stream, FileFormat, Unavailable);
}

int SaveActiveSheet(TXLSWorkbook& Book, const std::function<int(IXLSWorksheet&)>& Save) {
  IXLSWorksheet* sheet = Book.GetActiveSheet();
  return sheet ? Save(*sheet) : xlSaveNoTarget;
}

}  // namespace

int OpenWorkbookStream(TXLSWorkbook& Book, TStream& Stream, const WideString& Password, int& FileFormat) {
  return LoadWorkbookFromStream(Book, Stream, Password, FileFormat);
}

int OpenWorkbookFile(TXLSWorkbook& Book, const WideString& FileName, const WideString& Password, int& FileFormat) {
  if (FileName.empty()) return xlOpenCannotOpen;
  return LoadWorkbookFromFile(Book, FileName, Password, FileFormat);
}

int SaveWorkbookToFile(TXLSWorkbook& Book, const WideString& FileName, int FileFormat) {
  if (!IsKnownCode(FileFormat)) return xlSaveUnknownFormat;
  if (FileFormat == xlHtmlFormat) return Book.SaveAsHTML(FileName);
  if (FileFormat == xlRtfFormat) return Book.SaveAsRTF(FileName);
  if (IsTextCode(FileFormat))
    return SaveActiveSheet(Book, [&](IXLSWorksheet& sheet) { return SaveSheetToFile(sheet, FileName, FileFormat); });
  Book.SetFileFormat(FileFormat);
  if (IsBlank(FileName)) return xlSaveNoTarget;
  const int result = SaveAtomically(FileName, xlSaveCreateFileFailed, [&](TStream& out) {
    return WriteDocument(Book, out, FileFormat, xlSaveCreateFileFailed);
  });
  if (result == 1 && FileFormat != xlOpenXmlFormat) Book.SetFileName(FileName);
  return result;
}

int SaveWorkbookToStream(TXLSWorkbook& Book, TStream& Stream, int FileFormat) {
  if (!IsKnownCode(FileFormat)) return xlSaveUnknownFormat;
  if (FileFormat == xlHtmlFormat) return -1;  // HTML needs a folder of files
  if (FileFormat == xlRtfFormat) return ExportWorkbookRTF(Book, Stream);
  if (IsTextCode(FileFormat))
    return SaveActiveSheet(Book, [&](IXLSWorksheet& sheet) { return SaveSheetToStream(sheet, Stream, FileFormat); });
  Book.SetFileFormat(FileFormat);
  return WriteDocument(Book, Stream, FileFormat, xlSaveCreateStreamFailed);
}

// The HTML, RTF and text exporters are not linked in yet: each answers its
// failure code. Files of one page are written through their stream form.
int ExportWorkbookHTML(TXLSWorkbook&, const WideString&) { return -1; }

int ExportWorkbookRTF(TXLSWorkbook& Book, const WideString& FileName) {
  return SaveAtomically(FileName, -1, [&](TStream& out) { return ExportWorkbookRTF(Book, out); });
}

int ExportWorkbookRTF(TXLSWorkbook&, TStream&) { return -1; }

int SaveSheetToFile(IXLSWorksheet& Sheet, const WideString& FileName, int FileFormat) {
  // HTML comes as a page with a folder of its own, from its exporter alone.
  if (FileFormat != xlRtfFormat && !IsTextCode(FileFormat)) return -1;
  return SaveAtomically(FileName, -1, [&](TStream& out) { return SaveSheetToStream(Sheet, out, FileFormat); });
}

int SaveSheetToStream(IXLSWorksheet&, TStream&, int) { return -1; }

}  // namespace rz
