#include "report/ReportExcel.h"

#include "platform/ui.h"
#include "report/main_vars.h"

namespace rz {

WideString ReportExt;

// Until the report engine stands, a call only sets its success flag.
void RunReportTable() { Success = true; }

void RunReportString() { Success = true; }

void ShowCallError(const WideString& message) { MessageDlg(message, TMsgDlgType::mtError); }

}  // namespace rz
