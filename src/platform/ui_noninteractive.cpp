/*
 * Answers user-interface requests without a user: messages go to the stream and get their default
 * button, and a dialog is reported there and cancelled.
 */
#include "platform/ui_noninteractive.h"

namespace rz {

void WriteMessage(std::FILE* out, const TMessageRequest& request) {
  const std::string text =
      WideToUtf8(MessageTitle(request.Type)) + ": " + TerminalText(request.Text) + "\n";
  std::fputs(text.c_str(), out);
  // Makes the message appear at once, even on a buffered stream.
  std::fflush(out);
}

WideString DialogCancelledText(const TDialogModel& dialog, const WideString& reason) {
  return u"Окно \"" + dialog.Caption + u"\" закрыто без ответа: " + reason;
}

TMsgDlgBtn TNonInteractiveUI::MessageBox(const TMessageRequest& request) {
  WriteMessage(FOut, request);
  return request.Buttons.empty() ? TMsgDlgBtn::mbClose : request.Buttons.front();
}

// Without a terminal there is nowhere to draw a progress bar, and no window
// messages wait to be processed.
void TNonInteractiveUI::ProgressShow(TWindowHandle, const TProgressState&) {}
void TNonInteractiveUI::ProgressUpdate(const TProgressState&) {}
void TNonInteractiveUI::ProgressClose() {}
void TNonInteractiveUI::ProcessMessages() { std::fflush(FOut); }

TModalResult TNonInteractiveUI::ShowDialog(TWindowHandle owner, TDialogModel& dialog) {
  TMessageRequest request;
  request.Owner = owner;
  request.Text = DialogCancelledText(dialog, u"нет терминала для ввода.");
  // A virtual call, so a derived class that overrides MessageBox shows this notice its own way.
  // The request keeps its default type, mtError.
  MessageBox(request);
  return TModalResult::mrCancel;
}

}  // namespace rz
