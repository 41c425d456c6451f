#include "report/ReportExcel.h"

#include <cstdio>

#include "report/main_vars.h"

namespace rz {

WideString ReportExt;

// Until the report engine stands, a call only sets its success flag.
void RunReportTable() { Success = true; }

void RunReportString() { Success = true; }

void ShowCallError(const WideString& message) { std::fprintf(stderr, "%s\n", WideToUtf8(message).c_str()); }

}  // namespace rz
