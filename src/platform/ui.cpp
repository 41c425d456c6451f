/*
 * Keeps the one user interface that is current for the process and offers the helpers built on it.
 * A request goes from MessageDlg through UI(), which fills an empty slot with an automatic choice,
 * to the implementation's MessageBox. The text functions turn captions and messages into a form
 * fit for a terminal.
 */
#include "platform/ui.h"

#include <unistd.h>

#include <algorithm>

#include "platform/ui_noninteractive.h"
#include "platform/ui_terminal.h"

namespace rz {

namespace {

std::unique_ptr<TUserInterface>& CurrentUI() {
  static std::unique_ptr<TUserInterface> current;
  return current;
}

std::unique_ptr<TUserInterface> AutomaticUI() {
  // Standard output is not consulted, so redirecting it does not change the choice.
  if (isatty(STDIN_FILENO) && isatty(STDERR_FILENO)) return std::make_unique<TTerminalUI>();
  return std::make_unique<TNonInteractiveUI>();
}

}  // namespace

TUserInterface& UI() {
  auto& current = CurrentUI();
  // Also runs after SetUI(nullptr), so the terminals are then tested afresh.
  if (!current) current = AutomaticUI();
  return *current;
}

std::unique_ptr<TUserInterface> SetUI(std::unique_ptr<TUserInterface> ui) {
  // After the swap ui holds the previous implementation, whose ownership passes to the caller.
  std::swap(CurrentUI(), ui);
  return ui;
}

TWindowHandle UIOwner() { return Application().GetHandle(); }

TMsgDlgBtn MessageDlg(const WideString& text, TMsgDlgType type, std::vector<TMsgDlgBtn> buttons) {
  TMessageRequest request;
  request.Owner = UIOwner();
  request.Type = type;
  request.Text = text;
  // An empty list keeps the request's own default, mbClose, so a default button exists.
  if (!buttons.empty()) request.Buttons = std::move(buttons);
  return UI().MessageBox(request);
}

WideString ButtonCaption(TMsgDlgBtn button) {
  switch (button) {
    case TMsgDlgBtn::mbOk: return u"OK";
    case TMsgDlgBtn::mbCancel: return u"Отмена";
    case TMsgDlgBtn::mbYes: return u"Да";
    case TMsgDlgBtn::mbNo: return u"Нет";
    case TMsgDlgBtn::mbClose: return u"Закрыть";
  }
  return {};
}

WideString MessageTitle(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtError: return u"Ошибка";
    case TMsgDlgType::mtWarning: return u"Предупреждение";
    case TMsgDlgType::mtInformation: return u"Информация";
    case TMsgDlgType::mtConfirmation: return u"Подтверждение";
  }
  return {};
}

namespace {

// Control characters other than line feed and tab are shown in caret form
// (ESC as "^["), so that text from a report bank cannot drive the terminal.
void AppendVisible(WideString& out, char16_t c) {
  if ((c < 0x20 && c != u'\n' && c != u'\t') || c == 0x7F) {
    out += u'^';
    // Flipping bit 6 gives the caret letter: ESC 0x1B becomes 0x5B "[", and DEL 0x7F becomes "?".
    out += static_cast<char16_t>(c ^ 0x40);
  } else {
    out += c;
  }
}

}  // namespace

std::string TerminalText(const WideString& text) {
  WideString out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      if (i > 0 && text[i - 1] == u'\n') continue;  // the engine's LF CR pair
      out += u'\n';
    } else {
      AppendVisible(out, text[i]);
    }
  }
  return WideToUtf8(out);
}

std::string TerminalLine(const WideString& text) {
  std::string line = TerminalText(text);
  // Replacing bytes is sound in UTF-8, where 0x0A does not occur inside a multi-byte character.
  std::replace(line.begin(), line.end(), '\n', ' ');
  return line;
}

}  // namespace rz
