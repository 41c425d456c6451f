/*
 * Hands a saved file to the platform launcher under the kind that fits its format. The spreadsheet
 * and word-processor openers let a launcher exception reach the caller, while the other two go
 * through LaunchQuietly.
 */
#include "report/openresult.h"

#include "platform/launcher.h"

namespace rz {

namespace {

// Swallows Exception and what derives from it; anything else thrown still reaches the caller.
void LaunchQuietly(TOpenKind kind, const WideString& path) {
  try {
    Launcher().Launch(kind, path);
  } catch (const Exception&) {
    // A missing program or file association goes unreported for these kinds.
  }
}

}  // namespace

void OpenInExcel(const WideString& path) { Launcher().Launch(TOpenKind::okSpreadsheet, path); }
void OpenInWord(const WideString& path) { Launcher().Launch(TOpenKind::okWordProcessor, path); }
void OpenInShell(const WideString& path) { LaunchQuietly(TOpenKind::okShell, path); }
void OpenInNotepad(const WideString& path) { LaunchQuietly(TOpenKind::okEditor, path); }

void OpenResultByExt(const WideString& path, const WideString& ext) {
  // The comparison is exact, so ".XLS" matches no branch and nothing opens.
  if (ext == u".xls" || ext == u".xlsx" || ext == u".csv") {
    OpenInExcel(path);
  } else if (ext == u".rtf" || ext == u".doc" || ext == u".docx") {
    OpenInWord(path);
  } else if (ext == u".html") {
    OpenInShell(path);
  } else if (ext == u".txt") {
    OpenInNotepad(path);
  }
}

}  // namespace rz
