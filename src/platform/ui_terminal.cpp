/*
 * Runs message boxes, field prompts and an in-place progress bar over plain text streams. Prompts
 * go through Ask, which writes, flushes and then reads one line, so end of input reaches the
 * callers as a missing answer. The bar state in FProgress is shared: a message box erases the bar,
 * prints its text and draws the bar again from that state. ShowDialog walks the fields through
 * AskField, which writes accepted answers straight into the dialog, and repeats until OnOk accepts
 * or the user cancels.
 */
#include "platform/ui_terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>

namespace rz {

namespace {

constexpr int kBarCells = 30;
constexpr const char* kClearLine = "\r\033[K";

// Falls back to 80 columns when the stream is not a terminal or reports a width of 0.
int TerminalWidth(std::FILE* out) {
  winsize size{};
  if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// Cuts UTF-8 text to at most columns code points (one column each).
std::string CutToColumns(const std::string& text, int columns) {
  int seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes (10xxxxxx) are skipped, so the cut always falls before a lead byte and
    // never splits a character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen++ == columns) return text.substr(0, i);
  }
  return text;
}

// Shows selected rows in the form ParseRowList reads: Selected {1, 4} appears as "2,5".
std::string FieldDefault(const TDialogField& field) {
  if (field.Kind != TDialogFieldKind::ftChoice && field.Kind != TDialogFieldKind::ftMultiChoice)
    return TerminalLine(field.Value);
  std::string out;
  for (std::size_t row : field.Selected) out += (out.empty() ? "" : ",") + std::to_string(row + 1);
  return out;
}

std::string RowText(const TDialogField& field, std::size_t row) {
  std::string out;
  const auto& cells = field.Rows[row];
  for (std::size_t c = 0; c < cells.size(); ++c) {
    // A column without an entry in ColumnShown counts as shown.
    if (c < field.ColumnShown.size() && !field.ColumnShown[c]) continue;
    out += (out.empty() ? "" : " | ") + TerminalLine(cells[c]);
  }
  return out;
}

std::optional<std::size_t> ParseNumber(std::string_view s) {
  std::size_t n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // The whole text must be digits; a sign, a space or trailing characters give nullopt.
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return n;
}

}  // namespace

std::string ProgressLine(const TProgressState& state, int width) {
  const int span = std::max(state.Max - state.Min, 0);
  const int done = std::clamp(state.Position - state.Min, 0, span);
  // Widened to 64 bits so that the product cannot overflow; 3 of 10 fills 3 * 30 / 10 = 9 cells.
  // An empty range leaves the bar unfilled instead of dividing by zero.
  const int filled = span == 0 ? 0 : static_cast<int>(static_cast<long long>(done) * kBarCells / span);
  std::string line = "[" + std::string(filled, '#') + std::string(kBarCells - filled, '-') + "]  " +
                     std::to_string(done) + "/" + std::to_string(span);
  if (!state.FileLabel.empty()) line += "  " + TerminalLine(state.FileLabel);
  // One column stays free so that the line does not wrap, since a carriage return could then no
  // longer reach its start.
  return CutToColumns(line, std::max(width - 1, 1));
}

std::optional<std::vector<std::size_t>> ParseRowList(std::string_view text, std::size_t count) {
  std::vector<std::size_t> rows;
  while (!text.empty()) {
    const std::size_t comma = std::min(text.find(','), text.size());
    std::string_view item = text.substr(0, comma);
    // The min covers the last item, which has no comma after it; a trailing comma is therefore
    // accepted.
    text.remove_prefix(std::min(comma + 1, text.size()));
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    const std::size_t dash = item.find('-');
    const auto first = ParseNumber(item.substr(0, dash));
    const auto last = dash == std::string_view::npos ? first : ParseNumber(item.substr(dash + 1));
    // Checking against count before the loop also bounds how many rows a range can add. "4-2" and
    // "0" are rejected.
    if (!first || !last || *first < 1 || *last < *first || *last > count) return std::nullopt;
    // Rows keep the typed order and repeats are dropped: "3,2-4" gives {2, 1, 3}.
    for (std::size_t r = *first; r <= *last; ++r)
      if (std::find(rows.begin(), rows.end(), r - 1) == rows.end()) rows.push_back(r - 1);
  }
  if (rows.empty()) return std::nullopt;
  return rows;
}

TTerminalUI::TTerminalUI(std::FILE* in, std::FILE* out, int width)
    : TNonInteractiveUI(out), FIn(in), FWidth(width > 0 ? width : TerminalWidth(out)) {}

std::optional<std::string> TTerminalUI::ReadLine() {
  std::string line;
  int c;
  while ((c = std::fgetc(FIn)) != EOF && c != '\n') line += static_cast<char>(c);
  // A last line without a newline is still returned; nullopt comes only when nothing was read.
  if (c == EOF && line.empty()) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<std::string> TTerminalUI::Ask(const std::string& prompt) {
  std::fputs(prompt.c_str(), Out());
  std::fflush(Out());
  return ReadLine();
}

TMsgDlgBtn TTerminalUI::MessageBox(const TMessageRequest& request) {
  ClearBar();
  WriteMessage(Out(), request);
  // The first button is the result when there is no choice to make, input has ended or the answer
  // is not a listed number.
  TMsgDlgBtn pressed = request.Buttons.empty() ? TMsgDlgBtn::mbClose : request.Buttons.front();
  if (request.Buttons.size() > 1) {
    std::string prompt;
    for (std::size_t i = 0; i < request.Buttons.size(); ++i)
      prompt += "[" + std::to_string(i + 1) + "] " + WideToUtf8(ButtonCaption(request.Buttons[i])) + "  ";
    const auto answer = Ask(prompt + "> ");
    const auto n = answer ? ParseNumber(*answer) : std::nullopt;
    if (n && *n >= 1 && *n <= request.Buttons.size()) pressed = request.Buttons[*n - 1];
  }
  DrawBar();
  return pressed;
}

void TTerminalUI::ProgressShow(TWindowHandle, const TProgressState& state) {
  ClearBar();
  const std::string title = TerminalLine(state.Caption) + " " + TerminalLine(state.ReportName) + "\n";
  std::fputs(title.c_str(), Out());
  FProgress = state;
  DrawBar();
}

void TTerminalUI::ProgressUpdate(const TProgressState& state) {
  // Updates outside a ProgressShow and ProgressClose pair are ignored.
  if (!FProgress) return;
  FProgress = state;
  DrawBar();
}

void TTerminalUI::ProgressClose() {
  if (!FProgress) return;
  // The newline leaves the final bar on screen and moves later output below it.
  std::fputs("\n", Out());
  std::fflush(Out());
  FProgress.reset();
}

void TTerminalUI::DrawBar() {
  if (!FProgress) return;
  // Erasing first keeps the tail of a longer previous line from showing behind a shorter one.
  std::fputs((kClearLine + ProgressLine(*FProgress, FWidth)).c_str(), Out());
  std::fflush(Out());
}

void TTerminalUI::ClearBar() {
  // FProgress is kept, so a later DrawBar can restore the bar.
  if (FProgress) std::fputs(kClearLine, Out());
}

bool TTerminalUI::AskField(TDialogField& field) {
  const bool choice = field.Kind == TDialogFieldKind::ftChoice || field.Kind == TDialogFieldKind::ftMultiChoice;
  std::fputs((TerminalLine(field.Caption) + "\n").c_str(), Out());
  if (choice)
    for (std::size_t r = 0; r < field.Rows.size(); ++r)
      std::fputs(("  " + std::to_string(r + 1) + ". " + RowText(field, r) + "\n").c_str(), Out());
  const std::string hint = field.Kind == TDialogFieldKind::ftMultiChoice ? " (например 2,5 или 2-4)" : "";
  while (true) {
    const auto answer = Ask("  " + std::string(choice ? "строки" : "значение") + hint + " [" +
                            FieldDefault(field) + "]: ");
    // End of input counts as cancel, which also keeps this loop and the one in ShowDialog from
    // spinning on a closed stream.
    if (!answer || *answer == ".") return false;
    if (answer->empty()) return true;
    if (!choice) {
      field.Value = Utf8ToWide(*answer);
      return true;
    }
    const auto rows = ParseRowList(*answer, field.Rows.size());
    // A single choice accepts just one row; "2,5" asks again.
    if (rows && (field.Kind == TDialogFieldKind::ftMultiChoice || rows->size() == 1)) {
      field.Selected = *rows;
      return true;
    }
    std::fputs("  неверный номер строки\n", Out());
  }
}

TModalResult TTerminalUI::ShowDialog(TWindowHandle, TDialogModel& dialog) {
  ClearBar();
  std::fputs((TerminalLine(dialog.Caption) + " (Enter оставляет значение, \".\" отменяет)\n").c_str(), Out());
  while (true) {
    // Answers are stored as they are given, so cancelling does not undo the earlier fields.
    for (auto& field : dialog.Fields)
      if (!AskField(field)) return TModalResult::mrCancel;
    // After a refusal all fields are asked again, with the previous answers as their defaults.
    if (!dialog.OnOk || dialog.OnOk(dialog)) return TModalResult::mrOk;
  }
}

}  // namespace rz
