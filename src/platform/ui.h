// The user-interface layer: the few windows the report engine shows (message
// boxes, the progress window, the modal parameter dialog) and message pumping.
// One implementation is current for the process; the engine reaches it only
// through the free functions below. Implementations: ui_terminal (prompts and
// a progress bar on a terminal), ui_noninteractive (stderr only), ui_scripted
// (answers given in advance, every event recorded) and ui_callbacks (a host
// program's C callbacks).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/application.h"
#include "platform/sysutils.h"

namespace rz {

// A window handle as the host passes it: an opaque 32-bit value, 0 for none.
using TWindowHandle = HWND;

enum class TMsgDlgType { mtError, mtWarning, mtInformation, mtConfirmation };
enum class TMsgDlgBtn { mbOk, mbCancel, mbYes, mbNo, mbClose };

struct TMessageRequest {
  TWindowHandle Owner = 0;
  TMsgDlgType Type = TMsgDlgType::mtError;
  WideString Text;
  std::vector<TMsgDlgBtn> Buttons{TMsgDlgBtn::mbClose};  // first is the default
};

// What the progress window shows: caption, report name, bar and file label.
struct TProgressState {
  WideString Caption;
  WideString ReportName;
  WideString FileLabel;
  int Min = 0;
  int Max = 0;
  int Position = 0;
  bool operator==(const TProgressState&) const = default;
};

// One frame of a modal dialog. Values travel as text in fixed forms:
// ftInteger decimal digits with an optional sign, ftNumber a decimal number
// with "." as separator, ftDate "dd.mm.yyyy", ftTime "hh:mm:ss", ftDateTime
// "dd.mm.yyyy hh:mm:ss", ftBoolean "true" or "false". ftChoice and
// ftMultiChoice pick rows of Rows instead (Selected, 0-based row numbers).
enum class TDialogFieldKind {
  ftText, ftInteger, ftNumber, ftDate, ftTime, ftDateTime, ftBoolean, ftChoice, ftMultiChoice
};

struct TDialogField {
  WideString Name;     // unique in the dialog; answers given in advance are keyed by it
  WideString Caption;
  TDialogFieldKind Kind = TDialogFieldKind::ftText;
  WideString Value;                               // typed kinds
  std::vector<WideString> Columns;                // choice kinds: column titles
  std::vector<bool> ColumnShown;                  // parallel to Columns
  std::vector<std::vector<WideString>> Rows;      // choice kinds: cell texts
  std::size_t KeyColumn = 0;                      // the column that identifies a row
  std::vector<std::size_t> Selected;              // choice kinds: chosen rows
};

struct TDialogModel {
  WideString Caption;
  std::vector<TDialogField> Fields;  // top to bottom
  // Runs when the user presses OK: true closes the dialog with OK; false keeps
  // it open (the handler has shown its own message) for a correction.
  std::function<bool(TDialogModel&)> OnOk;
};

enum class TModalResult { mrOk, mrCancel };

class TUserInterface {
 public:
  virtual ~TUserInterface() = default;
  // Modal: returns the button that closed the box.
  virtual TMsgDlgBtn MessageBox(const TMessageRequest& request) = 0;
  // At most one progress window exists; Update and Close refer to it.
  virtual void ProgressShow(TWindowHandle owner, const TProgressState& state) = 0;
  virtual void ProgressUpdate(const TProgressState& state) = 0;
  virtual void ProgressClose() = 0;
  // Lets pending window messages run (repaints, the host's own handlers).
  virtual void ProcessMessages() = 0;
  virtual TModalResult ShowDialog(TWindowHandle owner, TDialogModel& dialog) = 0;
};

// The current implementation. Until one is set, the first use picks the
// terminal one when stdin and stderr are terminals, else the non-interactive one.
TUserInterface& UI();
// Makes ui current (nullptr returns to the automatic choice); returns the previous one.
std::unique_ptr<TUserInterface> SetUI(std::unique_ptr<TUserInterface> ui);

// The owner of the library's windows: the application's window handle, which
// the exports set to the host's window for the time of a call.
TWindowHandle UIOwner();

// A modal message box owned by UIOwner().
TMsgDlgBtn MessageDlg(const WideString& text, TMsgDlgType type,
                      std::vector<TMsgDlgBtn> buttons = {TMsgDlgBtn::mbClose});

// Name of a button as a box shows it ("Закрыть" for mbClose).
WideString ButtonCaption(TMsgDlgBtn button);
// Title of a box of the given type ("Ошибка" for mtError).
WideString MessageTitle(TMsgDlgType type);

// Message text for a text terminal: the engine's LF CR line breaks become LF,
// other control characters are shown in caret form ("^[" for ESC).
std::string TerminalText(const WideString& text);
// The same on one line: line breaks become blanks.
std::string TerminalLine(const WideString& text);

}  // namespace rz
