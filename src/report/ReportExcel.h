// The report runners: one report call from start to end, on the call state.
// Each step that fails shows its message and clears Success; the runner calls
// the steps that Success gates, walks every loop row, contains any exception
// in one message box and always cleans up.
#pragma once

#include <functional>

#include "platform/sysutils.h"

namespace rz {

// Lower-case extension, point included, of the output file being built.
extern WideString ReportExt;

// Run the call that ReportExcelTable / ReportExcelString filled the call
// state for; the outcome is Success and the files written.
void RunReportTable();
void RunReportString();

// Shows an error that reached an export (an exception no runner handled, a
// refused call) as the engine shows its own failures.
void ShowCallError(const WideString& message);

// Fills the template into ReportPath + ReportFile for the bound queries of
// the data module, saving by ReportExt; clears Success on failure.
void FillTemplate();
// Asks for the parameters of qryNullParams in the modal dialog and stores the
// answers; cancelling clears Success without a message.
void ShowUserParams();

// Test seams: while set, the runners call step instead of FillTemplate or
// ShowUserParams (an empty function restores them).
void SetFillTemplateStep(std::function<void()> step);
void SetShowUserParamsStep(std::function<void()> step);

// The lower-case extension of a file name, point included: from its last "."
// after the last "/", "\" or ":"; empty when there is none.
WideString LowerFileExt(const WideString& fileName);
// fileName with its extension replaced by ext: added when it has none,
// removed when ext is empty.
WideString ChangeFileExt(const WideString& fileName, const WideString& ext);
// Whether name is a file name only: no "/" or "\", no drive, not "." or "..".
bool IsBareFileName(const WideString& name);

}  // namespace rz
