// The workbook model's one door to the file formats: opening hands a file
// or stream to the format loader, saving dispatches on the file-format code
// to the binary writer, the Open XML writer or an exporter. Every file is
// written through a temporary file that replaces the target only when the
// whole save succeeded.
#pragma once

#include "platform/streams.h"
#include "platform/sysutils.h"

namespace rz {

class TXLSWorkbook;
class IXLSWorksheet;

// Loads a file or stream into Book (already cleared); FileFormat receives
// the code of the format read. 1 or the loader's negative code.
int OpenWorkbookFile(TXLSWorkbook& Book, const WideString& FileName, const WideString& Password, int& FileFormat);
int OpenWorkbookStream(TXLSWorkbook& Book, TStream& Stream, const WideString& Password, int& FileFormat);

// Saves Book in FileFormat (1..9; other codes are refused with
// xlSaveUnknownFormat). Codes 5..8 write the used range of the active
// sheet (xlSaveNoTarget without one); 3 takes no stream. 1 or a negative
// code.
int SaveWorkbookToFile(TXLSWorkbook& Book, const WideString& FileName, int FileFormat);
int SaveWorkbookToStream(TXLSWorkbook& Book, TStream& Stream, int FileFormat);

// The whole workbook as HTML pages and as RTF tables; 1 or a negative code
// (an exception inside the HTML exporter gives -1).
int ExportWorkbookHTML(TXLSWorkbook& Book, const WideString& FileName);
int ExportWorkbookRTF(TXLSWorkbook& Book, const WideString& FileName);
int ExportWorkbookRTF(TXLSWorkbook& Book, TStream& Stream);

// Saves one sheet: 4 as RTF, 3 and 5..8 as HTML or text of its used range;
// -1 for any other code.
int SaveSheetToFile(IXLSWorksheet& Sheet, const WideString& FileName, int FileFormat);
int SaveSheetToStream(IXLSWorksheet& Sheet, TStream& Stream, int FileFormat);

}  // namespace rz
