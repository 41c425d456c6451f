// The library main unit: the four exports (declared in include/rozevuzizo.h)
// and the file routines of the two text-file conversions.
#pragma once

#include <cstdint>

#include "platform/application.h"
#include "platform/sysutils.h"

namespace rz {

// The whole file; EFOpenError when it cannot be opened (others may read it
// meanwhile, not write), EReadError when it cannot be read whole.
RawByteString ReadFileBytes(const WideString& fileName);
// Replaces the file's content through the atomic save: on failure
// (EFCreateError, EWriteError) the file is as it was.
void WriteFileBytes(const WideString& fileName, const RawByteString& bytes);

// The bodies of the report exports with the runner they hand over to.
using TRunner = void (*)();
void CallReportTable(TRunner runner, HWND hostHandle, char16_t* server, char16_t* database, char16_t* userName,
                     char16_t* password, char16_t* templatePath, char16_t* reportPath, char16_t* reportName,
                     uint32_t showProgress, uint32_t openResult);
void CallReportString(TRunner runner, HWND hostHandle, char16_t* server, char16_t* database, char16_t* userName,
                      char16_t* password, char16_t* templatePath, char16_t* reportPath, char16_t* reportName,
                      char16_t* reportFile, char16_t* paramString, uint32_t openResult);

// Whether the last export called on this thread succeeded.
bool LastCallSucceeded();

}  // namespace rz
