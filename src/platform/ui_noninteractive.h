// The interface of a process without a terminal: message boxes are written to
// a stream (stderr) and answered with their default button, the progress
// window shows nothing, and a dialog is cancelled with a clear message.
#pragma once

#include <cstdio>

#include "platform/ui.h"

namespace rz {

class TNonInteractiveUI : public TUserInterface {
 public:
  explicit TNonInteractiveUI(std::FILE* out = stderr) : FOut(out) {}
  TMsgDlgBtn MessageBox(const TMessageRequest& request) override;
  void ProgressShow(TWindowHandle owner, const TProgressState& state) override;
  void ProgressUpdate(const TProgressState& state) override;
  void ProgressClose() override;
  void ProcessMessages() override;
  TModalResult ShowDialog(TWindowHandle owner, TDialogModel& dialog) override;

 protected:
  std::FILE* Out() const { return FOut; }

 private:
  std::FILE* FOut;
};

// Writes a message box as text: its title, a colon and the text.
void WriteMessage(std::FILE* out, const TMessageRequest& request);

// The message shown when a dialog cannot be answered and is cancelled.
WideString DialogCancelledText(const TDialogModel& dialog, const WideString& reason);

}  // namespace rz
