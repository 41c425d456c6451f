/*
 * Tests the user interface implementations behind one common interface: one that writes messages
 * and cancels dialogs, one that replays scripted answers and records events, and one that prompts
 * on a terminal. Temporary files take the place of the terminal, so input is prepared as text and
 * output is compared as text. The dialog tests share a sample model with a text field and a
 * multiple choice; answers change the model, and OnOk may refuse it and cause another round. The
 * text, parsing and progress line helpers are also tested directly with tables.
 */
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/ui_noninteractive.h"
#include "platform/ui_scripted.h"
#include "platform/ui_terminal.h"
#include "ui_dialog_support.h"

namespace rz {
namespace {

// A temporary file standing in for a terminal's input or output.
class TempStream {
 public:
  // Rewinds after writing, so the code under test reads the content from its start.
  explicit TempStream(const std::string& content = "") : FFile(std::tmpfile()) {
    std::fputs(content.c_str(), FFile);
    std::rewind(FFile);
  }
  ~TempStream() { std::fclose(FFile); }
  std::FILE* get() const { return FFile; }
  // Flushes and rewinds before reading, as C requires between writing and reading the same stream.
  // The shared file position is left at the end, although the method is const.
  std::string Text() const {
    std::fflush(FFile);
    std::rewind(FFile);
    std::string out;
    // c is an int so that EOF stays distinct from the byte 0xFF.
    for (int c; (c = std::fgetc(FFile)) != EOF;) out += static_cast<char>(c);
    return out;
  }

 private:
  std::FILE* FFile;
};

// The city starts with a value and the region with no row selected. OnOk is left for the tests to
// set.
TDialogModel SampleDialog() {
  TDialogModel dialog;
  dialog.Caption = u"Параметры";
  dialog.Fields = {test::TextField(u"Str_city", u"Город", u"Тверь"),
                   test::GridField(u"Grid_region", u"Регион", {{u"10", u"Север"}, {u"20", u"Юг"}, {u"30", u"Запад"}})};
  return dialog;
}

TEST(TerminalText, EngineLineBreaksBecomeNewlines) {
  struct Case { WideString in; std::string out; };
  // The pair \n\r counts as one line break. Control characters are shown with a caret, 0x1B as ^[
  // and 0x7F as ^?, so they cannot drive the terminal, while the tab is kept.
  const Case cases[] = {
      {u"a\n\rb", "a\nb"}, {u"a\rb", "a\nb"}, {u"a\nb", "a\nb"}, {u"один", "один"}, {u"", ""},
      {u"a\x1b[2Jb", "a^[[2Jb"}, {u"\x07\x7f\tx", "^G^?\tx"},
  };
  for (const auto& c : cases) EXPECT_EQ(TerminalText(c.in), c.out);
  // The one-line form turns a break into a space.
  EXPECT_EQ(TerminalLine(u"a\n\rb\x1b"), "a b^[");
}

TEST(MessageDlg, GoesThroughTheCurrentInterface) {
  // SetUI takes ownership; the raw pointer is kept to inspect the events and must not be used
  // after the previous interface is put back.
  auto* scripted = new TScriptedUI;
  auto previous = SetUI(std::unique_ptr<TUserInterface>(scripted));
  // The application handle is shared by all tests in the process, so it is saved here and restored
  // below.
  const HWND saved = Application().GetHandle();
  Application().SetHandle(0x1234);
  EXPECT_EQ(MessageDlg(u"Сбой\n\rдеталь", TMsgDlgType::mtError), TMsgDlgBtn::mbClose);
  // An assertion, because the next lines index the first event.
  ASSERT_EQ(scripted->Messages(), std::vector<WideString>{u"Сбой\n\rдеталь"});
  EXPECT_EQ(scripted->Events()[0].MessageType, TMsgDlgType::mtError);
  EXPECT_EQ(scripted->Events()[0].Owner, 0x1234u);
  Application().SetHandle(saved);
  SetUI(std::move(previous));
}

TEST(NonInteractiveUI, WritesMessagesAndCancelsDialogs) {
  TempStream out;
  TNonInteractiveUI ui(out.get());
  TMessageRequest request;
  request.Text = u"Отчет не найден.\n\rподробности";
  EXPECT_EQ(ui.MessageBox(request), TMsgDlgBtn::mbClose);
  ui.ProgressShow(0, {u"cap", u"rep", u"file", 0, 3, 0});
  ui.ProcessMessages();
  TDialogModel dialog = SampleDialog();
  EXPECT_EQ(ui.ShowDialog(0, dialog), TModalResult::mrCancel);
  // Progress and pumping leave no trace in the output; just the message and the notice about the
  // cancelled dialog appear.
  EXPECT_EQ(out.Text(),
            "Ошибка: Отчет не найден.\nподробности\n"
            "Ошибка: Окно \"Параметры\" закрыто без ответа: нет терминала для ввода.\n");
}

TEST(ScriptedAnswers, ParsesAttempts) {
  // An ok or cancel line ends an attempt. Spaces around the name are dropped, but the value is
  // kept as written after the first equals sign, so " a=b " survives. A # inside a value does not
  // start a comment, and a trailing \r is removed.
  const auto attempts = ParseScriptedAnswers(
      "# first try\nStr_city =Москва\nGrid_region=#2\nok\n\nGrid_region=30\r\n  cancel\nStr_city= a=b \n");
  ASSERT_EQ(attempts.size(), 3u);
  EXPECT_EQ(attempts[0].Answers,
            (std::vector<std::pair<WideString, WideString>>{{u"Str_city", u"Москва"}, {u"Grid_region", u"#2"}}));
  EXPECT_FALSE(attempts[0].Cancel);
  EXPECT_TRUE(attempts[1].Cancel);
  // The last attempt counts although no ok line closes it.
  EXPECT_EQ(attempts[2].Answers.at(0).second, u" a=b ");
  EXPECT_TRUE(ParseScriptedAnswers("").empty());
  // A bare ok is an attempt without answers, unlike empty text, which gives no attempts.
  EXPECT_EQ(ParseScriptedAnswers("ok\n").size(), 1u);
  EXPECT_THROW(ParseScriptedAnswers("a=1\nnonsense\n"), Exception);
  EXPECT_THROW(LoadScriptedAnswers("/nonexistent/answers.txt"), Exception);
}

TEST(ScriptedAnswers, ApplyToFields) {
  struct Case { WideString name, value; bool ok; std::vector<std::size_t> selected; };
  // A plain value is matched against the key column, so "20" selects index 1. A value with # is a
  // row number counted from 1, so "#3" selects index 2 and "#4" is refused with three rows.
  const Case cases[] = {
      {u"Grid_region", u"20", true, {1}},
      {u"Grid_region", u"#3", true, {2}},
      {u"Grid_region", u"#4", false, {}},
      {u"Grid_region", u"#0", false, {}},
      {u"Grid_region", u"Юг", false, {}},  // not the key column
      {u"Nope", u"1", false, {}},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh dialog, since answers to a multiple choice add up.
    TDialogModel dialog = SampleDialog();
    // ApplyAnswer returns an empty text on success and a nonempty one on refusal.
    EXPECT_EQ(ApplyAnswer(dialog, c.name, c.value).empty(), c.ok) << WideToUtf8(c.value);
    EXPECT_EQ(dialog.Fields[1].Selected, c.selected) << WideToUtf8(c.value);
  }
  TDialogModel dialog = SampleDialog();
  EXPECT_TRUE(ApplyAnswer(dialog, u"Str_city", u"Омск").empty());
  EXPECT_EQ(dialog.Fields[0].Value, u"Омск");
  // As a single choice the same field lets a later answer replace the earlier one: index 0, then
  // index 2.
  dialog.Fields[1].Kind = TDialogFieldKind::ftChoice;
  ApplyAnswer(dialog, u"Grid_region", u"10");
  ApplyAnswer(dialog, u"Grid_region", u"30");
  EXPECT_EQ(dialog.Fields[1].Selected, std::vector<std::size_t>{2});  // one row only
}

TEST(ScriptedUI, RefusedOkTakesTheNextAttempt) {
  // The first attempt empties the city and is refused. The second sets it and selects keys 10 and
  // 30, indexes 0 and 2.
  TScriptedUI ui(ParseScriptedAnswers("Str_city=\nok\nStr_city=Омск\nGrid_region=10\nGrid_region=30\nok\n"));
  TDialogModel dialog = SampleDialog();
  int tries = 0;
  dialog.OnOk = [&](TDialogModel& d) {
    ++tries;
    return !d.Fields[0].Value.empty();
  };
  EXPECT_EQ(ui.ShowDialog(7, dialog), TModalResult::mrOk);
  EXPECT_EQ(tries, 2);
  EXPECT_EQ(dialog.Fields[0].Value, u"Омск");
  EXPECT_EQ(dialog.Fields[1].Selected, (std::vector<std::size_t>{0, 2}));
  // Both tries belong to one ShowDialog call and are recorded as one event.
  ASSERT_EQ(ui.EventsOf(TUiEventKind::ueDialog).size(), 1u);
  EXPECT_EQ(ui.Events()[0].Owner, 7u);
}

TEST(ScriptedUI, CancelsOnCancelUnknownFieldOrNoAnswersLeft) {
  struct Case { std::string answers; bool message; };
  // An explicit cancel is silent; the other ways to fail also leave a message telling why.
  const Case cases[] = {
      {"cancel\n", false},
      {"Nope=1\n", true},
      {"", true},
      {"Str_city=\nok\n", true},  // refused, and nothing follows
  };
  for (const auto& c : cases) {
    TScriptedUI ui(ParseScriptedAnswers(c.answers));
    TDialogModel dialog = SampleDialog();
    dialog.OnOk = [](TDialogModel& d) { return !d.Fields[0].Value.empty(); };
    EXPECT_EQ(ui.ShowDialog(0, dialog), TModalResult::mrCancel) << c.answers;
    EXPECT_EQ(ui.Messages().size(), c.message ? 1u : 0u) << c.answers;
  }
}

TEST(ScriptedUI, RecordsProgressAndPumpsInOrderAndEchoes) {
  TempStream echo;
  TScriptedUI ui({}, echo.get());
  const TProgressState first{u"c", u"r", u"", 0, 2, 0};
  const TProgressState second{u"c", u"r", u"f", 0, 2, 1};
  ui.ProgressShow(5, first);
  ui.ProcessMessages();
  ui.ProgressUpdate(second);
  TMessageRequest request;
  request.Text = u"x";
  ui.MessageBox(request);
  ui.ProgressClose();
  std::vector<TUiEventKind> kinds;
  for (const auto& e : ui.Events()) kinds.push_back(e.Kind);
  EXPECT_EQ(kinds, (std::vector<TUiEventKind>{TUiEventKind::ueProgressShow, TUiEventKind::uePump,
                                               TUiEventKind::ueProgressUpdate, TUiEventKind::ueMessage,
                                               TUiEventKind::ueProgressClose}));
  EXPECT_EQ(ui.Events()[0].Owner, 5u);
  EXPECT_EQ(ui.Events()[0].Progress, first);
  EXPECT_EQ(ui.Events()[2].Progress, second);
  // The echo receives messages but no progress or pump events.
  EXPECT_EQ(echo.Text(), "Ошибка: x\n");
}

TEST(TerminalUI, ProgressLine) {
  struct Case { TProgressState state; int width; std::string line; };
  // The bar has 30 cells, so 2 of 4 fills 15. A position past the maximum is clamped, and a
  // maximum of 0 draws an empty bar instead of dividing by it. At width 41 the line is cut to 40
  // characters, counted as characters and not as UTF-8 bytes.
  const Case cases[] = {
      {{u"", u"", u"", 0, 4, 0}, 80, "[------------------------------]  0/4"},
      {{u"", u"", u"a.xls", 0, 4, 2}, 80, "[###############---------------]  2/4  a.xls"},
      {{u"", u"", u"", 0, 4, 9}, 80, "[##############################]  4/4"},
      {{u"", u"", u"", 0, 0, 0}, 80, "[------------------------------]  0/0"},
      {{u"", u"", u"файл", 0, 1, 1}, 41, "[##############################]  1/1  ф"},
      {{u"", u"", u"a\x1b\nb", 0, 1, 0}, 80, "[------------------------------]  0/1  a^[ b"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgressLine(c.state, c.width), c.line);
}

TEST(TerminalUI, ProgressRedrawsInPlaceAndMessagesClearTheBar) {
  TempStream in, out;
  TTerminalUI ui(in.get(), out.get(), 80);
  ui.ProgressShow(0, {u"   Формируется отчет:", u"Продажи", u"", 0, 2, 0});
  ui.ProgressUpdate({u"   Формируется отчет:", u"Продажи", u"a.xls", 0, 2, 1});
  TMessageRequest request;
  request.Text = u"сбой";
  ui.MessageBox(request);
  ui.ProgressClose();
  // The bar must not reappear, as the exact output comparison below would show.
  ui.ProgressUpdate({});  // closed: draws nothing
  // \r returns to the start of the line and \033[K erases it, so each state is drawn over the last
  // one.
  const std::string bar0 = "\r\033[K[------------------------------]  0/2";
  const std::string bar1 = "\r\033[K[###############---------------]  1/2  a.xls";
  // The message first clears the bar, then prints its own line, and the last state is drawn again
  // below it. Closing adds the final line break.
  EXPECT_EQ(out.Text(), "   Формируется отчет: Продажи\n" + bar0 + bar1 + "\r\033[KОшибка: сбой\n" + bar1 + "\n");
}

TEST(TerminalUI, MessageWithChoiceReadsTheAnswer) {
  // The answer is the number of the button as listed, counted from 1.
  TempStream in("2\n"), out;
  TTerminalUI ui(in.get(), out.get(), 80);
  TMessageRequest request;
  request.Type = TMsgDlgType::mtConfirmation;
  request.Text = u"Продолжить?";
  request.Buttons = {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo};
  EXPECT_EQ(ui.MessageBox(request), TMsgDlgBtn::mbNo);
  EXPECT_NE(out.Text().find("[1] Да  [2] Нет"), std::string::npos);
}

TEST(TerminalUI, ParseRowList) {
  struct Case { std::string text; std::optional<std::vector<std::size_t>> rows; };
  // Numbers count from 1 and results from 0, with five rows available. In " 1 , 3-4,3" the
  // repeated 3 is dropped. One bad part, such as a reversed range or an empty item, rejects the
  // whole list.
  const Case cases[] = {
      {"2", std::vector<std::size_t>{1}},
      {"2,5", std::vector<std::size_t>{1, 4}},
      {"2-4", std::vector<std::size_t>{1, 2, 3}},
      {" 1 , 3-4,3", std::vector<std::size_t>{0, 2, 3}},
      {"0", std::nullopt},
      {"6", std::nullopt},
      {"4-2", std::nullopt},
      {"x", std::nullopt},
      {"", std::nullopt},
      {"1,,2", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseRowList(c.text, 5), c.rows) << c.text;
}

TEST(TerminalUI, DialogPromptsEachFieldUntilOkIsAccepted) {
  struct Case { std::string input; TModalResult result; WideString city; std::vector<std::size_t> rows; };
  // Each line answers one prompt: an empty line keeps the current value, and a dot cancels. With
  // three rows, 9 is out of range, so the region is asked again and 1-2 selects indexes 0 and 1.
  const Case cases[] = {
      {"\n\n", TModalResult::mrOk, u"Тверь", {}},
      {"Омск\n9\n1-2\n", TModalResult::mrOk, u"Омск", {0, 1}},  // 9 is refused and asked again
      {"\n.\n", TModalResult::mrCancel, u"Тверь", {}},
      {"", TModalResult::mrCancel, u"Тверь", {}},  // end of input
  };
  for (const auto& c : cases) {
    TempStream in(c.input), out;
    TTerminalUI ui(in.get(), out.get(), 80);
    TDialogModel dialog = SampleDialog();
    EXPECT_EQ(ui.ShowDialog(0, dialog), c.result) << c.input;
    EXPECT_EQ(dialog.Fields[0].Value, c.city) << c.input;
    EXPECT_EQ(dialog.Fields[1].Selected, c.rows) << c.input;
  }
}

TEST(TerminalUI, RefusedOkAsksAgain) {
  // Two empty lines keep both fields, and OnOk refuses the unchanged city. The second round then
  // reads the new city and row 3, index 2.
  TempStream in("\n\nКурск\n3\n"), out;
  TTerminalUI ui(in.get(), out.get(), 80);
  TDialogModel dialog = SampleDialog();
  dialog.OnOk = [](TDialogModel& d) { return d.Fields[0].Value != u"Тверь"; };
  EXPECT_EQ(ui.ShowDialog(0, dialog), TModalResult::mrOk);
  EXPECT_EQ(dialog.Fields[0].Value, u"Курск");
  EXPECT_EQ(dialog.Fields[1].Selected, std::vector<std::size_t>{2});
  EXPECT_NE(out.Text().find("  2. Юг\n"), std::string::npos);  // the key column is hidden
}

}  // namespace
}  // namespace rz
