/*
 * Passes user-interface requests on to a host program's C callbacks. Text crosses over as UTF-8,
 * enumerations as integers and a dialog as one JSON object. While show_dialog runs, the host hands
 * its answers back through AnswerProc, which writes them into the dialog model by way of
 * ApplyAnswer. OnOk then decides whether the dialog closes or is shown again.
 */
#include "platform/ui_callbacks.h"

#include <algorithm>

#include "platform/ui_scripted.h"

namespace rz {

namespace {

void AppendJsonString(std::string& out, const WideString& text) {
  static const char* const kHex = "0123456789abcdef";
  out += '"';
  for (const char c : WideToUtf8(text)) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters
    // without this cast. They are copied as they are, since JSON may hold UTF-8 directly.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

// Writes the brackets and commas and leaves each element to appendItem, which lets arrays nest, as
// the rows of cells do. An empty vector gives [].
template <typename T, typename AppendItem>
void AppendJsonArray(std::string& out, const std::vector<T>& items, AppendItem appendItem) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    appendItem(out, items[i]);
  }
  out += ']';
}

const char* KindName(TDialogFieldKind kind) {
  switch (kind) {
    case TDialogFieldKind::ftText: return "text";
    case TDialogFieldKind::ftInteger: return "integer";
    case TDialogFieldKind::ftNumber: return "number";
    case TDialogFieldKind::ftDate: return "date";
    case TDialogFieldKind::ftTime: return "time";
    case TDialogFieldKind::ftDateTime: return "datetime";
    case TDialogFieldKind::ftBoolean: return "boolean";
    case TDialogFieldKind::ftChoice: return "choice";
    case TDialogFieldKind::ftMultiChoice: return "multichoice";
  }
  // Reached only for a value outside the enumeration.
  return "text";
}

void AppendField(std::string& out, const TDialogField& field) {
  out += "{\"name\":";
  AppendJsonString(out, field.Name);
  out += ",\"caption\":";
  AppendJsonString(out, field.Caption);
  out += ",\"kind\":\"";
  out += KindName(field.Kind);
  out += "\",\"value\":";
  AppendJsonString(out, field.Value);
  out += ",\"columns\":";
  AppendJsonArray(out, field.Columns, AppendJsonString);
  out += ",\"shown\":";
  AppendJsonArray(out, field.ColumnShown, [](std::string& o, bool b) { o += b ? "true" : "false"; });
  out += ",\"rows\":";
  AppendJsonArray(out, field.Rows, [](std::string& o, const std::vector<WideString>& row) {
    AppendJsonArray(o, row, AppendJsonString);
  });
  out += ",\"key\":" + std::to_string(field.KeyColumn) + ",\"selected\":";
  AppendJsonArray(out, field.Selected, [](std::string& o, std::size_t r) { o += std::to_string(r); });
  out += '}';
}

// The state of one show_dialog call that the answer callback works on: the
// first answer for a choice field replaces its selection, later ones add rows.
struct TAnswerToken {
  // Borrowed: it points at the caller's dialog, and the token lives for one show_dialog call.
  TDialogModel* Dialog;
  // Names already answered in this call, whether or not a field has them.
  std::vector<WideString> Answered;
};

int AnswerProc(void* token, const char* name, const char* value) {
  if (!token || !name) return 0;
  auto& state = *static_cast<TAnswerToken*>(token);
  const WideString fieldName = Utf8ToWide(name);
  // Matters for ftMultiChoice, where ApplyAnswer only adds rows. With row 0 preselected, answers
  // for rows 1 and 2 leave 1 and 2 selected, not all three.
  if (std::find(state.Answered.begin(), state.Answered.end(), fieldName) == state.Answered.end()) {
    state.Answered.push_back(fieldName);
    for (auto& field : state.Dialog->Fields)
      if (field.Name == fieldName) field.Selected.clear();
  }
  // ApplyAnswer returns a description of the problem, so empty text means accepted and the host
  // gets 1. A NULL value counts as empty text.
  return ApplyAnswer(*state.Dialog, fieldName, Utf8ToWide(value ? value : "")).empty() ? 1 : 0;
}

}  // namespace

std::string DialogToJson(const TDialogModel& dialog) {
  std::string out = "{\"caption\":";
  AppendJsonString(out, dialog.Caption);
  out += ",\"fields\":";
  AppendJsonArray(out, dialog.Fields, AppendField);
  out += '}';
  return out;
}

TMsgDlgBtn THostCallbackUI::MessageBox(const TMessageRequest& request) {
  if (!FCallbacks.message_box) return TNonInteractiveUI::MessageBox(request);
  std::vector<int> buttons;
  for (const TMsgDlgBtn b : request.Buttons) buttons.push_back(static_cast<int>(b));
  // The converted text is a temporary that lasts until the call returns, so the host must copy
  // what it wants to keep.
  const int pressed = FCallbacks.message_box(FCallbacks.context, request.Owner, static_cast<int>(request.Type),
                                             WideToUtf8(request.Text).c_str(), buttons.data(),
                                             static_cast<int>(buttons.size()));
  // A result that was not among the offered buttons is not passed on; the default button is
  // returned instead.
  if (std::find(buttons.begin(), buttons.end(), pressed) != buttons.end()) return static_cast<TMsgDlgBtn>(pressed);
  return request.Buttons.empty() ? TMsgDlgBtn::mbClose : request.Buttons.front();
}

void THostCallbackUI::Progress(int event, const TProgressState& state) {
  if (!FCallbacks.progress) return;
  FCallbacks.progress(FCallbacks.context, FProgressOwner, event, WideToUtf8(state.Caption).c_str(),
                      WideToUtf8(state.ReportName).c_str(), WideToUtf8(state.FileLabel).c_str(), state.Min,
                      state.Max, state.Position);
}

void THostCallbackUI::ProgressShow(TWindowHandle owner, const TProgressState& state) {
  // Stored before the event is sent because Progress reads it. Later updates and the close carry
  // no owner of their own and reuse this one.
  FProgressOwner = owner;
  Progress(RZ_PROGRESS_SHOW, state);
}

void THostCallbackUI::ProgressUpdate(const TProgressState& state) { Progress(RZ_PROGRESS_UPDATE, state); }

void THostCallbackUI::ProgressClose() { Progress(RZ_PROGRESS_CLOSE, {}); }

void THostCallbackUI::ProcessMessages() {
  if (FCallbacks.process_messages) FCallbacks.process_messages(FCallbacks.context);
}

TModalResult THostCallbackUI::ShowDialog(TWindowHandle owner, TDialogModel& dialog) {
  if (!FCallbacks.show_dialog) return TNonInteractiveUI::ShowDialog(owner, dialog);
  // Each refusal by OnOk starts another round. The JSON is rebuilt from the dialog, so the host
  // sees the values just entered, and the fresh token lets the first answer for a choice field
  // replace its selection again.
  while (true) {
    TAnswerToken token{&dialog, {}};
    // Any result other than 1 cancels without running OnOk; answers already given stay in the
    // dialog.
    if (FCallbacks.show_dialog(FCallbacks.context, owner, DialogToJson(dialog).c_str(), AnswerProc, &token) != 1)
      return TModalResult::mrCancel;
    if (!dialog.OnOk || dialog.OnOk(dialog)) return TModalResult::mrOk;
  }
}

}  // namespace rz
