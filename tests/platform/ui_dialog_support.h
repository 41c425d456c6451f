// Dialog fields for the UI tests.
#pragma once

#include "platform/ui.h"

namespace rz::test {

inline TDialogField TextField(WideString name, WideString caption, WideString value) {
  TDialogField field;
  field.Name = std::move(name);
  field.Caption = std::move(caption);
  field.Value = std::move(value);
  return field;
}

// A multiple choice over id/name rows, the id being the hidden key column.
inline TDialogField GridField(WideString name, WideString caption, std::vector<std::vector<WideString>> rows) {
  TDialogField field;
  field.Name = std::move(name);
  field.Caption = std::move(caption);
  field.Kind = TDialogFieldKind::ftMultiChoice;
  field.Columns = {u"id", u"name"};
  field.ColumnShown = {false, true};
  field.Rows = std::move(rows);
  return field;
}

}  // namespace rz::test
