#include "report/main_vars.h"

#include <string.h>

namespace rz {

HWND HostHandle = 0;
WideString Server;
WideString Database;
WideString UserName;
WideString Password;
WideString TemplatePath;
WideString ReportPath;
WideString ReportName;
WideString ReportFile;
bool ShowProgress = false;
bool OpenResult = false;
WideString ParamString;
bool TableMode = false;
bool Success = false;

int32_t CurrentParam = 0;
WideString ParamCaption;
int32_t ParamQueryId = 0;
WideString ParamKey;
bool ParamVisible = false;
std::vector<TFrame*> ParamFrames;
std::vector<WideString> ParamNames;
std::vector<int16_t> ParamTypes;
std::vector<bool> ParamLoops;

void WipePassword() {
  // Wipe the whole buffer: a short password may sit in the string object itself.
  Password.resize(Password.capacity());
  explicit_bzero(Password.data(), Password.size() * sizeof(char16_t));
  Password.clear();
}

}  // namespace rz
