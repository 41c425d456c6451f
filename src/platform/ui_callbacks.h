// The interface of a host program that shows the library's windows itself,
// through the C callbacks of RzUiCallbacks (include/rozevuzizo.h). A callback
// the host leaves NULL falls back to the non-interactive behaviour.
#pragma once

#include <string>

#include "platform/ui_noninteractive.h"
#include "rozevuzizo.h"

namespace rz {

class THostCallbackUI : public TNonInteractiveUI {
 public:
  explicit THostCallbackUI(const RzUiCallbacks& callbacks) : FCallbacks(callbacks) {}
  TMsgDlgBtn MessageBox(const TMessageRequest& request) override;
  void ProgressShow(TWindowHandle owner, const TProgressState& state) override;
  void ProgressUpdate(const TProgressState& state) override;
  void ProgressClose() override;
  void ProcessMessages() override;
  TModalResult ShowDialog(TWindowHandle owner, TDialogModel& dialog) override;

 private:
  void Progress(int event, const TProgressState& state);

  RzUiCallbacks FCallbacks;
  TWindowHandle FProgressOwner = 0;
};

// The dialog as the JSON object that show_dialog receives.
std::string DialogToJson(const TDialogModel& dialog);

}  // namespace rz
