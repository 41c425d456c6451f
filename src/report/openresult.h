// Opening a saved result in the program for its kind. The spreadsheet and
// word-processor openers raise when the program cannot be started; the shell
// and editor openers fail silently.
#pragma once

#include "platform/sysutils.h"

namespace rz {

void OpenInExcel(const WideString& path);
void OpenInWord(const WideString& path);
void OpenInShell(const WideString& path);
void OpenInNotepad(const WideString& path);

// Opens path with the opener that ext (lower case, point included) selects:
// ".xls", ".xlsx", ".csv" spreadsheet; ".rtf", ".doc", ".docx" word
// processor; ".html" shell; ".txt" editor; any other extension nothing.
void OpenResultByExt(const WideString& path, const WideString& ext);

}  // namespace rz
