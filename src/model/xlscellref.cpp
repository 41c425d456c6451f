#include "model/xlscellref.h"

#include <cmath>

#include "model/xlsbookutil.h"
#include "model/xlsrowcolinfo.h"
#include "model/xlssst.h"

namespace rz {

TXLSCellRef::~TXLSCellRef() {
  if (FMerge && --FMerge->FRefs == 0) delete FMerge;
}

void TXLSCellRef::SetXFIndex(TXLSCellHost& Ws, int32_t XF) {
  if (XF == FXFIndex) return;
  Ws.GetFormatRefs().ReplaceIndex(FXFIndex, XF);
  FXFIndex = XF;
}

void TXLSCellRef::ReleaseValue(TXLSCellHost& Ws) {
  if (FValueType == xlString) {
    Ws.GetStringTable().Remove(FStringIndex);
    FStringIndex = -1;
    FValueType = xlEmpty;
  }
}

void TXLSCellRef::StoreText(TXLSCellHost& Ws, WideString Text) {
  if (Text.empty()) return;  // stays empty
  if (Text[0] == u'=') {
    // Formula text is kept as text until a calculator compiles it.
    FStringIndex = Ws.GetStringTable().Add(Text);
    FValueType = xlString;
    return;
  }
  if (Text[0] == u'\'') Text.erase(0, 1);
  if (Text.find(u'\n') != WideString::npos) Ws.SetWrapText(FRow, FCol);
  FStringIndex = Ws.GetStringTable().Add(Text);
  FValueType = xlString;
}

// By the variant's type code: Empty and Null empty the cell; numbers of every
// width store as doubles, dates as serials, Booleans as 1 or 0; texts as
// shared strings (one leading apostrophe dropped, so '=1 stays text);
// anything else (errors, arrays, interfaces, non-finite numbers) only
// releases a text, so a number cell keeps its number.
void TXLSCellRef::SetValue(TXLSCellHost& Ws, const Variant& Value) {
  if (IsHiddenByMerge()) return;
  ReleaseValue(Ws);
  if (Value.IsEmptyOrNull()) {
    FValueType = xlEmpty;
  } else if (Value.IsNumeric() || Value.IsDate()) {
    const double number = Value.AsDouble();
    if (!std::isfinite(number)) return;
    FValueType = Value.IsDate() ? xlDateTime : xlDoubleNumber;
    FDoubleValue = Value.IsDate() ? DateTimeToSerial(number) : number;
  } else if (Value.IsBoolean()) {
    FValueType = xlBoolean;
    FDoubleValue = Value.AsBoolean() ? 1 : 0;
  } else if (Value.IsString()) {
    FValueType = xlEmpty;
    StoreText(Ws, Value.AsString());
  }
}

int TXLSCellRef::GetCellValue(TXLSCellHost& Ws, Variant& Value) const {
  if (IsHiddenByMerge()) {
    Value = Variant::Null();
    return 1;
  }
  switch (FValueType) {
    case xlEmpty:
      Value = Variant::Null();
      return 1;
    case xlString:
      Value = Variant(Ws.GetStringTable().GetValue(FStringIndex));
      return 1;
    case xlDoubleNumber:
      Value = Variant(FDoubleValue);
      return 1;
    case xlDateTime:
      Value = Variant::FromDate(SerialToDateTime(FDoubleValue));
      return 1;
    case xlBoolean:
      Value = Variant(FDoubleValue > 0);
      return 1;
    default:
      return -1;
  }
}

Variant TXLSCellRef::GetValue(TXLSCellHost& Ws) const {
  Variant v;
  return GetCellValue(Ws, v) == 1 ? v : Variant::Null();
}

Variant TXLSCellRef::GetFormula(TXLSCellHost& Ws) const {
  if (IsHiddenByMerge()) return Variant::Null();
  return GetValue(Ws);
}

}  // namespace rz
