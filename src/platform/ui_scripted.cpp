/*
 * Plays back prepared answers in place of a user and records each request as an event. The answers
 * text is parsed into attempts, each a list of name and value pairs ended by ok or cancel.
 * ShowDialog uses up attempts in order, writing the values into the dialog through ApplyAnswer,
 * and FNextAttempt carries the place over from one dialog to the next. The recorded events can be
 * read back afterwards by kind or as message texts.
 */
#include "platform/ui_scripted.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/ui_noninteractive.h"

namespace rz {

namespace {

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

bool IsSelected(const TDialogField& field, std::size_t row) {
  return std::find(field.Selected.begin(), field.Selected.end(), row) != field.Selected.end();
}

// The row a choice answer names: "#n" (1-based) or the key column's text.
std::optional<std::size_t> FindRow(const TDialogField& field, const WideString& value) {
  // "#3" means row index 2. A lone "#", or one followed by anything but digits, is looked up as
  // key text instead.
  if (value.size() > 1 && value[0] == u'#' &&
      std::all_of(value.begin() + 1, value.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
    const std::size_t n = std::stoul(WideToUtf8(value.substr(1)));
    if (n >= 1 && n <= field.Rows.size()) return n - 1;
    return std::nullopt;
  }
  for (std::size_t r = 0; r < field.Rows.size(); ++r) {
    const auto& row = field.Rows[r];
    // Rows too short to have the key column are passed over; among equal keys the first row wins.
    if (field.KeyColumn < row.size() && row[field.KeyColumn] == value) return r;
  }
  return std::nullopt;
}

}  // namespace

std::vector<TScriptedAttempt> ParseScriptedAnswers(std::string_view utf8) {
  // The last element is the attempt being filled, so there must be one from the start.
  std::vector<TScriptedAttempt> attempts(1);
  bool open = false;  // answers given since the last ok or cancel
  std::size_t lineNo = 0;
  while (!utf8.empty()) {
    // Without a final line feed find returns npos, and the minimum makes the rest of the text the
    // last line.
    const std::size_t end = std::min(utf8.find('\n'), utf8.size());
    std::string_view line = utf8.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    utf8.remove_prefix(std::min(end + 1, utf8.size()));
    ++lineNo;
    // The trimmed copy serves only to recognise blank lines, comments and the two keywords; the
    // answer is cut from the untrimmed line.
    const std::string_view word = Trimmed(line);
    if (word.empty() || word.front() == '#') continue;
    if (word == "ok" || word == "cancel") {
      attempts.back().Cancel = word == "cancel";
      attempts.emplace_back();
      open = false;
      continue;
    }
    // Splits at the first "=", so a value may contain more of them. The name is trimmed but the
    // value is not: "a = b" gives the name "a" and the value " b".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0)
      throw Exception("answers line " + std::to_string(lineNo) + ": expected name=value, ok or cancel");
    attempts.back().Answers.emplace_back(Utf8ToWide(Trimmed(line.substr(0, eq))),
                                         Utf8ToWide(line.substr(eq + 1)));
    open = true;
  }
  // Drops the empty attempt opened after the last ok or cancel. Answers with no closing word after
  // them are kept as a final attempt, and empty input gives no attempts.
  if (!open) attempts.pop_back();
  return attempts;
}

std::vector<TScriptedAttempt> LoadScriptedAnswers(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Exception("cannot read the answers file " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return ParseScriptedAnswers(text.str());
}

// Returns empty text on success, otherwise the reason the answer cannot be used. Typed values are
// stored as given, without a check against the field's kind.
WideString ApplyAnswer(TDialogModel& dialog, const WideString& name, const WideString& value) {
  const auto field = std::find_if(dialog.Fields.begin(), dialog.Fields.end(),
                                  [&](const TDialogField& f) { return f.Name == name; });
  if (field == dialog.Fields.end()) return u"нет поля \"" + name + u"\".";
  if (field->Kind != TDialogFieldKind::ftChoice && field->Kind != TDialogFieldKind::ftMultiChoice) {
    field->Value = value;
    return {};
  }
  const auto row = FindRow(*field, value);
  if (!row) return u"в поле \"" + name + u"\" нет строки \"" + value + u"\".";
  // Comes after the row lookup, so an unknown row leaves the selection as it was. A single choice
  // is replaced, while a multiple choice grows without duplicates.
  if (field->Kind == TDialogFieldKind::ftChoice) field->Selected.clear();
  if (!IsSelected(*field, *row)) field->Selected.push_back(*row);
  return {};
}

TScriptedUI::TScriptedUI(std::vector<TScriptedAttempt> attempts, std::FILE* echo)
    : FAttempts(std::move(attempts)), FEcho(echo) {}

TMsgDlgBtn TScriptedUI::MessageBox(const TMessageRequest& request) {
  Record({TUiEventKind::ueMessage, request.Owner, request.Type, request.Text, {}});
  // The echo is optional; the event is recorded either way.
  if (FEcho) WriteMessage(FEcho, request);
  return request.Buttons.empty() ? TMsgDlgBtn::mbClose : request.Buttons.front();
}

void TScriptedUI::ProgressShow(TWindowHandle owner, const TProgressState& state) {
  Record({TUiEventKind::ueProgressShow, owner, {}, {}, state});
}

void TScriptedUI::ProgressUpdate(const TProgressState& state) {
  // An update is not told the owner, so the event holds 0.
  Record({TUiEventKind::ueProgressUpdate, 0, {}, {}, state});
}

void TScriptedUI::ProgressClose() { Record({TUiEventKind::ueProgressClose, 0, {}, {}, {}}); }

void TScriptedUI::ProcessMessages() { Record({TUiEventKind::uePump, 0, {}, {}, {}}); }

void TScriptedUI::Cancelled(TWindowHandle owner, const TDialogModel& dialog, const WideString& reason) {
  TMessageRequest request;
  request.Owner = owner;
  request.Text = DialogCancelledText(dialog, reason);
  // Goes through MessageBox, so the reason for a cancelled dialog is also recorded and turns up in
  // Messages().
  MessageBox(request);
}

TModalResult TScriptedUI::ShowDialog(TWindowHandle owner, TDialogModel& dialog) {
  Record({TUiEventKind::ueDialog, owner, {}, dialog.Caption, {}});
  while (FNextAttempt < FAttempts.size()) {
    // Advances before the attempt is tried, so it is used once whatever its outcome.
    const TScriptedAttempt& attempt = FAttempts[FNextAttempt++];
    for (const auto& [name, value] : attempt.Answers) {
      const WideString problem = ApplyAnswer(dialog, name, value);
      if (!problem.empty()) {
        // One unusable answer cancels the whole dialog: OnOk does not run and later attempts stay
        // for the next dialog.
        Cancelled(owner, dialog, problem);
        return TModalResult::mrCancel;
      }
    }
    // Tested after the answers are applied, so a bad answer is reported even in an attempt that
    // ends in cancel.
    if (attempt.Cancel) return TModalResult::mrCancel;
    // A refusal by OnOk moves on to the next attempt within the same dialog, as a user would
    // correct the input and press OK again.
    if (!dialog.OnOk || dialog.OnOk(dialog)) return TModalResult::mrOk;
  }
  Cancelled(owner, dialog, u"ответы закончились.");
  return TModalResult::mrCancel;
}

std::vector<TUiEvent> TScriptedUI::EventsOf(TUiEventKind kind) const {
  std::vector<TUiEvent> out;
  std::copy_if(FEvents.begin(), FEvents.end(), std::back_inserter(out),
               [kind](const TUiEvent& e) { return e.Kind == kind; });
  return out;
}

std::vector<WideString> TScriptedUI::Messages() const {
  std::vector<WideString> out;
  for (const auto& e : FEvents)
    if (e.Kind == TUiEventKind::ueMessage) out.push_back(e.Text);
  return out;
}

}  // namespace rz
