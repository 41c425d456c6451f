// The exports through which a host chooses how the library's windows are
// shown and which programs open the results.
#include <rozevuzizo.h>

#include <cstdio>
#include <vector>

#include "platform/launcher.h"
#include "platform/ui_callbacks.h"
#include "platform/ui_scripted.h"

namespace {

// A replaced interface is kept until the library is unloaded: a host may
// install new callbacks from inside one of its callbacks, while the old
// interface is still running.
void Install(std::unique_ptr<rz::TUserInterface> ui) {
  static std::vector<std::unique_ptr<rz::TUserInterface>> retired;
  retired.reserve(retired.size() + 1);
  retired.push_back(rz::SetUI(std::move(ui)));
}

}  // namespace

extern "C" {

RZ_API void RzSetUiCallbacks(const RzUiCallbacks* callbacks) {
  try {
    Install(callbacks ? std::make_unique<rz::THostCallbackUI>(*callbacks) : nullptr);
  } catch (...) {
    // Out of memory: the previous interface stays.
  }
}

RZ_API int RzSetAnswersFile(const char* path) {
  try {
    Install(std::make_unique<rz::TScriptedUI>(rz::LoadScriptedAnswers(path ? path : ""), stderr));
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 0;
  }
}

RZ_API void RzSetOpenProgram(int kind, const char* program) {
  if (kind < RZ_OPEN_SPREADSHEET || kind > RZ_OPEN_EDITOR) return;
  try {
    rz::SetLaunchProgram(static_cast<rz::TOpenKind>(kind), program ? program : "");
  } catch (...) {
    // Out of memory: the previous program stays.
  }
}

}  // extern "C"
