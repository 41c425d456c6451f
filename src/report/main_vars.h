// The call state: the process-wide variables of one report call, read and
// written by the report engine's units. One set for the whole library; the
// exports fill it and refuse a report call while another one runs.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/application.h"
#include "platform/sysutils.h"

namespace rz {

class TFrame;  // a parameter frame of the dialog; the dialog owns its frames

extern HWND HostHandle;      // the host's window, owner of the call's windows
extern WideString Server;    // SQL Server instance of the report bank
extern WideString Database;  // database of the report bank
extern WideString UserName;  // the host's login; replaced by the server's login name
extern WideString Password;  // wiped when the call ends
extern WideString TemplatePath;  // prefix of the template file name
extern WideString ReportPath;    // prefix of every output file name
extern WideString ReportName;    // report_name of the report
extern WideString ReportFile;    // output file name without folder
extern bool ShowProgress;
extern bool OpenResult;
extern WideString ParamString;  // bound to every query parameter named "str"
extern bool TableMode;          // True in ReportExcelTable, False in ReportExcelString
extern bool Success;            // the call's success flag

// The parameter dialog's state.
extern int32_t CurrentParam;
extern WideString ParamCaption;
extern int32_t ParamQueryId;
extern WideString ParamKey;
extern bool ParamVisible;
extern std::vector<TFrame*> ParamFrames;
extern std::vector<WideString> ParamNames;
extern std::vector<int16_t> ParamTypes;  // 0..8 parameter type, -1 rptGrid, -2 rptCombo
extern std::vector<bool> ParamLoops;

// Overwrites the password's characters before emptying it.
void WipePassword();

}  // namespace rz
