// The interface of a terminal: message boxes and prompts on stderr with
// answers read from stdin, and a progress bar on stderr that redraws in place.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "platform/ui_noninteractive.h"

namespace rz {

class TTerminalUI : public TNonInteractiveUI {
 public:
  explicit TTerminalUI(std::FILE* in = stdin, std::FILE* out = stderr, int width = 0);
  TMsgDlgBtn MessageBox(const TMessageRequest& request) override;
  void ProgressShow(TWindowHandle owner, const TProgressState& state) override;
  void ProgressUpdate(const TProgressState& state) override;
  void ProgressClose() override;
  TModalResult ShowDialog(TWindowHandle owner, TDialogModel& dialog) override;

 private:
  std::optional<std::string> ReadLine();     // nullopt at the end of input
  std::optional<std::string> Ask(const std::string& prompt);
  bool AskField(TDialogField& field);        // false: the user cancelled
  void DrawBar();
  void ClearBar();

  std::FILE* FIn;
  int FWidth;  // columns of the terminal
  std::optional<TProgressState> FProgress;
};

// The bar line: "[####------]  3/10  label", cut to width columns.
std::string ProgressLine(const TProgressState& state, int width);

// Row numbers as a user types them ("2,5", "2-4", 1-based) into 0-based rows;
// nullopt when the text is malformed or names a row outside 1..count.
std::optional<std::vector<std::size_t>> ParseRowList(std::string_view text, std::size_t count);

}  // namespace rz
