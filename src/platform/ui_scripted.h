// An interface whose answers are given in advance: tests, and a host that runs
// reports unattended from an answers file. Every message box, progress event,
// pump and dialog is recorded in order; message boxes can also be echoed to a
// stream so that a user still sees them.
//
// Answers file (UTF-8), one item per line; blank lines and lines starting
// with "#" are skipped:
//   name=value   the answer for the dialog field of that name (the value is
//                the rest of the line as it stands); for a choice
//                field the value is the key of a row, or "#n" for its n-th row
//                (1-based); a multiple choice takes one line per row
//   ok           press OK with the answers given since the last ok or cancel
//   cancel       press Cancel
// Answers after the last ok or cancel form a final OK attempt. When OK is
// refused (the dialog stays open), the next attempt is applied on top of the
// previous answers.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui.h"

namespace rz {

struct TScriptedAttempt {
  std::vector<std::pair<WideString, WideString>> Answers;  // in file order
  bool Cancel = false;
};

// Parses answers text; throws rz::Exception naming the line of a malformed item.
std::vector<TScriptedAttempt> ParseScriptedAnswers(std::string_view utf8);
// Reads and parses an answers file; throws rz::Exception when it cannot be read.
std::vector<TScriptedAttempt> LoadScriptedAnswers(const std::string& path);

enum class TUiEventKind { ueMessage, ueProgressShow, ueProgressUpdate, ueProgressClose, uePump, ueDialog };

struct TUiEvent {
  TUiEventKind Kind;
  TWindowHandle Owner = 0;
  TMsgDlgType MessageType = TMsgDlgType::mtError;  // ueMessage
  WideString Text;                                 // ueMessage: text; ueDialog: caption
  TProgressState Progress;                         // progress events
};

class TScriptedUI : public TUserInterface {
 public:
  explicit TScriptedUI(std::vector<TScriptedAttempt> attempts = {}, std::FILE* echo = nullptr);

  TMsgDlgBtn MessageBox(const TMessageRequest& request) override;
  void ProgressShow(TWindowHandle owner, const TProgressState& state) override;
  void ProgressUpdate(const TProgressState& state) override;
  void ProgressClose() override;
  void ProcessMessages() override;
  TModalResult ShowDialog(TWindowHandle owner, TDialogModel& dialog) override;

  const std::vector<TUiEvent>& Events() const { return FEvents; }
  std::vector<TUiEvent> EventsOf(TUiEventKind kind) const;
  // The texts of the recorded message boxes, in order.
  std::vector<WideString> Messages() const;
  void Clear() { FEvents.clear(); }

 private:
  void Record(TUiEvent event) { FEvents.push_back(std::move(event)); }
  void Cancelled(TWindowHandle owner, const TDialogModel& dialog, const WideString& reason);

  std::vector<TScriptedAttempt> FAttempts;
  std::size_t FNextAttempt = 0;
  std::FILE* FEcho;
  std::vector<TUiEvent> FEvents;
};

// Applies one answer to the dialog's field of that name; returns an empty
// text on success, else why it does not fit.
WideString ApplyAnswer(TDialogModel& dialog, const WideString& name, const WideString& value);

}  // namespace rz
