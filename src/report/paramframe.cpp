/*
 * Implements what the dialog frames share, namely caption handling, the basic dialog field and the
 * refusal message, and the string and Boolean frames on top of it. A derived Field starts from
 * TFrame::Field and adds its value.
 */
#include "report/paramframe.h"

#include <unicode/uchar.h>

namespace rz {

namespace {

WideString LowerAscii(WideString text) {
  // Maps one UTF-16 unit at a time, so the length never changes; letters outside ASCII are lowered
  // as well.
  for (char16_t& c : text) c = static_cast<char16_t>(u_tolower(c));
  return text;
}

}  // namespace

void TFrame::SetCaption(const WideString& paramCaption) {
  grpParam.Caption = u" " + paramCaption + u": ";
  // The size includes the three added characters: a 9-character parameter caption gives 12 and
  // stays at 12, a 10-character one gives 13 and moves to 14.
  EditorTop = grpParam.Caption.size() > 12 ? 14 : 12;
}

WideString TFrame::QuotedCaption() const {
  const WideString& caption = grpParam.Caption;
  // Drops the trailing colon and space but keeps the leading space; the size test covers a frame
  // whose caption was never set.
  return u"\"" + caption.substr(0, caption.size() >= 2 ? caption.size() - 2 : 0) + u"\"";
}

TDialogField TFrame::Field() const {
  TDialogField field;
  field.Name = Name;
  field.Caption = grpParam.Caption;
  return field;
}

TFrameAnswer TFrame::Invalid(const WideString& expected) const {
  return {{}, u"Неверное значение параметра " + QuotedCaption() + u"\n\r" + expected};
}

TDialogField TfraString::Field() const {
  TDialogField field = TFrame::Field();
  field.Value = edParam.Text;
  return field;
}

TFrameAnswer TfraString::TakeAnswer(const TDialogField& field) {
  edParam.Text = field.Value;
  return {{edParam.Text}, {}};
}

TDialogField TfraBoolean::Field() const {
  TDialogField field = TFrame::Field();
  field.Kind = TDialogFieldKind::ftBoolean;
  field.Value = edParam.ItemIndex == 1 ? u"true" : u"false";
  return field;
}

TFrameAnswer TfraBoolean::TakeAnswer(const TDialogField& field) {
  const WideString answer = LowerAscii(field.Value);
  if (answer != u"true" && answer != u"false") return Invalid(u"Ожидается true или false.");
  edParam.ItemIndex = answer == u"true" ? 1 : 0;
  // The result comes from the item's text, so the "Да" item has to stay at index 1.
  return {{edParam.Text().rfind(u"Да", 0) == 0 ? u"true" : u"false"}, {}};
}

}  // namespace rz
