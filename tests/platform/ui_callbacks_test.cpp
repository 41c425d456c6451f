/*
 * Runs THostCallbackUI against a fake host made of plain C callbacks. Each callback receives the
 * HostLog as its context pointer, appends a line to Calls and answers from values the test stored
 * there beforehand. The tests then compare the log with the expected calls, and the dialog model
 * with the answers fed back through the answer procedure.
 */
#include "platform/ui_callbacks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui_dialog_support.h"

namespace rz {
namespace {

// What the host's callbacks saw, and what they answer.
struct HostLog {
  std::vector<std::string> Calls;
  int Pressed = RZ_BTN_CLOSE;
  std::vector<std::vector<std::pair<std::string, std::string>>> DialogAnswers;  // one list per showing
  // What the answer procedure returned for each answer, in order: 1 when it was taken, 0 when it
  // was refused.
  std::vector<int> AnswerResults;
  std::string LastJson;
};

int MessageBoxProc(void* context, uint32_t owner, int type, const char* text, const int* buttons, int count) {
  auto& log = *static_cast<HostLog*>(context);
  // The line holds owner, type, text, then the button count and the first button, or -1 when there
  // are no buttons.
  log.Calls.push_back("message " + std::to_string(owner) + " " + std::to_string(type) + " " + text + " " +
                      std::to_string(count) + ":" + std::to_string(count ? buttons[0] : -1));
  return log.Pressed;
}

// The expected log below shows the event codes: 0 for show, 1 for update, 2 for close.
void ProgressProc(void* context, uint32_t owner, int event, const char* caption, const char* report,
                  const char* file, int min, int max, int position) {
  static_cast<HostLog*>(context)->Calls.push_back(
      "progress " + std::to_string(owner) + " " + std::to_string(event) + " " + caption + "|" + report + "|" + file +
      " " + std::to_string(min) + "-" + std::to_string(max) + "@" + std::to_string(position));
}

void PumpProc(void* context) { static_cast<HostLog*>(context)->Calls.push_back("pump"); }

// Uses up one list of answers per showing. Returning 0 cancels the dialog, 1 presses OK.
int DialogProc(void* context, uint32_t, const char* json, RzDialogAnswerProc answer, void* token) {
  auto& log = *static_cast<HostLog*>(context);
  log.LastJson = json;
  log.Calls.push_back("dialog");
  if (log.DialogAnswers.empty()) return 0;
  // Must be a copy, because the erase on the next line destroys the front element.
  const auto answers = log.DialogAnswers.front();
  log.DialogAnswers.erase(log.DialogAnswers.begin());
  for (const auto& [name, value] : answers) log.AnswerResults.push_back(answer(token, name.c_str(), value.c_str()));
  return 1;
}

// The table keeps the address of the log, so the log has to outlive the interface built on it.
RzUiCallbacks AllCallbacks(HostLog& log) { return {&log, MessageBoxProc, ProgressProc, PumpProc, DialogProc}; }

// The quotes in the caption and the line break in the first field are there to exercise JSON
// escaping.
TDialogModel Dialog() {
  TDialogModel dialog;
  dialog.Caption = u"Укажите \"параметры\"";
  dialog.Fields = {test::TextField(u"Str_a", u"A:\n", u"x"), test::GridField(u"Grid_g", u"", {{u"1", u"один"}, {u"2", u"два"}})};
  // Preselects the second row, so a test can tell whether an answer replaces or extends the old
  // selection.
  dialog.Fields[1].Selected = {1};
  return dialog;
}

TEST(HostCallbackUI, MessageBoxAndProgressReachTheHost) {
  HostLog log;
  THostCallbackUI ui(AllCallbacks(log));
  TMessageRequest request;
  request.Owner = 42;
  request.Text = u"Сбой";
  EXPECT_EQ(ui.MessageBox(request), TMsgDlgBtn::mbClose);
  log.Pressed = 77;  // not offered: the default button counts
  EXPECT_EQ(ui.MessageBox(request), TMsgDlgBtn::mbClose);
  ui.ProgressShow(42, {u"cap", u"Отчет", u"", 0, 3, 0});
  ui.ProgressUpdate({u"cap", u"Отчет", u"f.xls", 0, 3, 1});
  ui.ProcessMessages();
  // Close passes empty texts and zeros, yet still the owner 42 that was given to ProgressShow.
  ui.ProgressClose();
  EXPECT_EQ(log.Calls, (std::vector<std::string>{
                           "message 42 0 Сбой 1:4", "message 42 0 Сбой 1:4",
                           "progress 42 0 cap|Отчет| 0-3@0", "progress 42 1 cap|Отчет|f.xls 0-3@1", "pump",
                           "progress 42 2 || 0-0@0"}));
}

TEST(HostCallbackUI, MissingCallbacksFallBack) {
  // Value initialization leaves every callback null.
  RzUiCallbacks none{};
  THostCallbackUI ui(none);
  TDialogModel dialog = Dialog();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ui.ShowDialog(0, dialog), TModalResult::mrCancel);
  // Without callbacks these two calls just have to return; the text on standard error comes from
  // the dialog.
  ui.ProgressShow(0, {});
  ui.ProcessMessages();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("закрыто без ответа"), std::string::npos) << err;
}

TEST(HostCallbackUI, DialogAsJson) {
  EXPECT_EQ(DialogToJson(Dialog()),
            "{\"caption\":\"Укажите \\\"параметры\\\"\",\"fields\":["
            "{\"name\":\"Str_a\",\"caption\":\"A:\\u000a\",\"kind\":\"text\",\"value\":\"x\",\"columns\":[],"
            "\"shown\":[],\"rows\":[],\"key\":0,\"selected\":[]},"
            "{\"name\":\"Grid_g\",\"caption\":\"\",\"kind\":\"multichoice\",\"value\":\"\",\"columns\":[\"id\",\"name\"],"
            "\"shown\":[false,true],\"rows\":[[\"1\",\"один\"],[\"2\",\"два\"]],\"key\":0,\"selected\":[1]}]}");
}

TEST(HostCallbackUI, DialogAnswersAndRepeatedShowingAfterRefusedOk) {
  HostLog log;
  // The first showing empties Str_a, so OnOk refuses and the dialog is shown again with the second
  // list.
  log.DialogAnswers = {{{"Str_a", ""}}, {{"Str_a", "y"}, {"Grid_g", "1"}, {"Grid_g", "#2"}, {"Nope", "1"}}};
  THostCallbackUI ui(AllCallbacks(log));
  TDialogModel dialog = Dialog();
  dialog.OnOk = [](TDialogModel& d) { return !d.Fields[0].Value.empty(); };
  EXPECT_EQ(ui.ShowDialog(5, dialog), TModalResult::mrOk);
  EXPECT_EQ(log.Calls, (std::vector<std::string>{"dialog", "dialog"}));
  // One result from the first showing and four from the second. The unknown field Nope gives 0 but
  // does not stop the dialog from being accepted.
  EXPECT_EQ(log.AnswerResults, (std::vector<int>{1, 1, 1, 1, 0}));
  EXPECT_EQ(dialog.Fields[0].Value, u"y");
  // Selected starts as {1}; "1" matches the key of row 0 and replaces it, then "#2" adds index 1.
  EXPECT_EQ(dialog.Fields[1].Selected, (std::vector<std::size_t>{0, 1}));  // the first answer replaced row 2
  // The second showing sees the first answers.
  EXPECT_NE(log.LastJson.find("\"name\":\"Str_a\",\"caption\":\"A:\\u000a\",\"kind\":\"text\",\"value\":\"\","),
            std::string::npos) << log.LastJson;
  EXPECT_EQ(ui.ShowDialog(5, dialog), TModalResult::mrCancel);              // no answers left: the host cancels
}

}  // namespace
}  // namespace rz
