// The report runners: one report call from start to end, on the call state.
#pragma once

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

}  // namespace rz
