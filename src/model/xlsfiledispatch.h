// The workbook model's one door to the file formats: opening hands a file
// to the format loader, saving dispatches on the file-format code to the
// binary writer, the Open XML writer or an exporter.
#pragma once

#include "platform/sysutils.h"

namespace rz {

class TXLSWorkbook;
class IXLSWorksheet;

// Loads FileName into Book (already cleared); FileFormat receives the code
// of the format read. 1 or the loader's negative code.
int OpenWorkbookFile(TXLSWorkbook& Book, const WideString& FileName, const WideString& Password, int& FileFormat);

// Saves Book under FileName in FileFormat (1..9). Codes 5..8 write the used
// range of the active sheet. 1 or a negative code; the target is replaced
// only by a complete file.
int SaveWorkbookToFile(TXLSWorkbook& Book, const WideString& FileName, int FileFormat);

// The whole workbook as HTML pages and as RTF tables; 1 or a negative code
// (an exception inside the HTML exporter gives -1).
int ExportWorkbookHTML(TXLSWorkbook& Book, const WideString& FileName);
int ExportWorkbookRTF(TXLSWorkbook& Book, const WideString& FileName);

// Saves one sheet: 4 as RTF, 3 and 5..8 as HTML or text of its used range;
// -1 for any other code.
int SaveSheetToFile(IXLSWorksheet& Sheet, const WideString& FileName, int FileFormat);

}  // namespace rz
