#include "platform/ui.h"

#include <unistd.h>

#include "platform/ui_noninteractive.h"
#include "platform/ui_terminal.h"

namespace rz {

namespace {

std::unique_ptr<TUserInterface>& CurrentUI() {
  static std::unique_ptr<TUserInterface> current;
  return current;
}

std::unique_ptr<TUserInterface> AutomaticUI() {
  if (isatty(STDIN_FILENO) && isatty(STDERR_FILENO)) return std::make_unique<TTerminalUI>();
  return std::make_unique<TNonInteractiveUI>();
}

}  // namespace

TUserInterface& UI() {
  auto& current = CurrentUI();
  if (!current) current = AutomaticUI();
  return *current;
}

std::unique_ptr<TUserInterface> SetUI(std::unique_ptr<TUserInterface> ui) {
  std::swap(CurrentUI(), ui);
  return ui;
}

TWindowHandle UIOwner() { return Application().GetHandle(); }

TMsgDlgBtn MessageDlg(const WideString& text, TMsgDlgType type, std::vector<TMsgDlgBtn> buttons) {
  TMessageRequest request;
  request.Owner = UIOwner();
  request.Type = type;
  request.Text = text;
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

std::string TerminalText(const WideString& text) {
  WideString out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      if (i > 0 && text[i - 1] == u'\n') continue;  // the engine's LF CR pair
      out += u'\n';
    } else {
      out += text[i];
    }
  }
  return WideToUtf8(out);
}

}  // namespace rz
