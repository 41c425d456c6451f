/*
 * Keeps one cell's value, format reference and merge share consistent while values are written,
 * copied and read. Each writer first turns away a cell hidden by a merge, then calls ReleaseValue
 * to give back the old string or formula, and only then stores the new value with its type.
 * FValueType says which union member is live, so it has to change together with the payload.
 * Shared strings, formats and formula work are reached through the TXLSCellHost passed to each
 * call, since the cell keeps no pointer to it.
 */
#include "model/xlscellref.h"

#include <cmath>

#include "model/xlsbookutil.h"
#include "model/xlsrowcolinfo.h"
#include "model/xlssst.h"
#include "formula/xlscalc.h"

namespace rz {

// Frees only what the cell can free without a host; a string or format reference still held here
// has to be given back before destruction.
TXLSCellRef::~TXLSCellRef() {
  if (FValueType == xlFormula) delete FCompiledFormula;
  // The last cell of the area frees the shared record: with four cells FRefs goes 4, 3, 2, 1, 0.
  if (FMerge && --FMerge->FRefs == 0) delete FMerge;
}

void TXLSCellRef::SetXFIndex(TXLSCellHost& Ws, int32_t XF) {
  if (XF == FXFIndex) return;
  Ws.GetFormatRefs().ReplaceIndex(FXFIndex, XF);
  FXFIndex = XF;
}

// A number, date or Boolean holds nothing outside the cell, so it returns early with type and
// number kept. Callers that want such a cell empty must set xlEmpty themselves.
void TXLSCellRef::ReleaseValue(TXLSCellHost& Ws) {
  if (FValueType == xlString) {
    Ws.GetStringTable().Remove(FStringIndex);
    FStringIndex = -1;
  } else if (FValueType == xlFormula) {
    delete FCompiledFormula;
    // Overwrites the deleted pointer, which shares its storage with the number.
    FDoubleValue = 0;
  } else {
    return;
  }
  FValueType = xlEmpty;
}

void TXLSCellRef::SetCompiledFormula(TXLSCellHost& Ws, std::unique_ptr<TXLSCompiledFormula> Formula) {
  if (!Formula || IsHiddenByMerge()) return;
  ReleaseValue(Ws);
  FCompiledFormula = Formula.release();
  FValueType = xlFormula;
}

void TXLSCellRef::CopyValue(TXLSCellHost& Ws, const TXLSCellRef& Source) {
  // Copying a cell onto itself must stop here, as the release below would destroy the source
  // value.
  if (&Source == this || IsHiddenByMerge()) return;
  ReleaseValue(Ws);
  if (const TXLSCompiledFormula* f = Source.GetCompiledFormula()) {
    // A formula copied from row 2, column 1 to row 5, column 3 moves its relative references by 3
    // rows and 2 columns.
    SetCompiledFormula(Ws, f->GetCopy(FRow - Source.FRow, FCol - Source.FCol));
    return;
  }
  if (Source.FValueType == xlString) {
    // Index 0 stands for no previous string, so this only adds a reference for the new holder.
    Ws.GetStringTable().ReplaceIndex(0, Source.FStringIndex);
    FStringIndex = Source.FStringIndex;
  }
  FDoubleValue = Source.FDoubleValue;
  FValueType = Source.FValueType;
}

// Expects the type to be xlEmpty already, because an empty text returns without touching it.
void TXLSCellRef::StoreText(TXLSCellHost& Ws, WideString Text) {
  if (Text.empty()) return;  // stays empty
  if (Text[0] == u'=') {
    if (auto formula = Ws.CompileFormula(Text.substr(1))) {
      FCompiledFormula = formula.release();
      FValueType = xlFormula;
    } else {  // not a formula: kept as the text it is
      FStringIndex = Ws.GetStringTable().Add(Text);
      FValueType = xlString;
    }
    return;
  }
  if (Text[0] == u'\'') Text.erase(0, 1);
  StoreLiteralText(Ws, Text, 0);
}

void TXLSCellRef::StoreLiteralText(TXLSCellHost& Ws, std::u16string_view Text, int32_t Slot) {
  if (Text.find(u'\n') != std::u16string_view::npos) Ws.SetWrapText(FRow, FCol);
  FStringIndex = Ws.GetStringTable().AddAt(Slot, Text);
  FValueType = xlString;
}

// By the variant's type code: Empty and Null empty the cell; numbers of every
// width store as doubles, dates as serials, Booleans as 1 or 0; "=..." as a
// formula when it compiles; other texts as shared strings (one leading
// apostrophe dropped, so '=1 stays text);
// anything else (errors, arrays, interfaces, non-finite numbers) only
// releases a text, so a number cell keeps its number.
void TXLSCellRef::SetValue(TXLSCellHost& Ws, const Variant& Value) {
  if (IsHiddenByMerge()) return;
  ReleaseValue(Ws);
  if (Value.IsEmptyOrNull()) {
    FValueType = xlEmpty;
  } else if (Value.IsNumeric() || Value.IsDate()) {
    const double number = Value.AsDouble();
    // Returns before the type changes, so a former text or formula cell ends up empty.
    if (!std::isfinite(number)) return;
    FValueType = Value.IsDate() ? xlDateTime : xlDoubleNumber;
    FDoubleValue = Value.IsDate() ? DateTimeToSerial(number) : number;
  } else if (Value.IsBoolean()) {
    FValueType = xlBoolean;
    FDoubleValue = Value.AsBoolean() ? 1 : 0;
  } else if (Value.IsString()) {
    // Needed for a former number cell, whose type ReleaseValue leaves alone.
    FValueType = xlEmpty;
    StoreText(Ws, Value.AsString());
  }
}

void TXLSCellRef::SetNumber(TXLSCellHost& Ws, double Value) {
  if (IsHiddenByMerge()) return;
  ReleaseValue(Ws);
  if (!std::isfinite(Value)) return;
  FValueType = xlDoubleNumber;
  FDoubleValue = Value;
}

int32_t TXLSCellRef::SetLiteralText(TXLSCellHost& Ws, std::u16string_view Text, int32_t Slot) {
  if (IsHiddenByMerge()) return 0;
  ReleaseValue(Ws);
  StoreLiteralText(Ws, Text, Slot);
  return FStringIndex;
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
      SerialToVarDate(Value, FDoubleValue);
      return 1;
    case xlBoolean:
      Value = Variant(FDoubleValue > 0);
      return 1;
    case xlFormula:
      return Ws.FormulaValue(*FCompiledFormula, FRow, FCol, Value);
    default:
      return -1;
  }
}

Variant TXLSCellRef::GetValue(TXLSCellHost& Ws) const {
  Variant v;
  // A formula whose evaluation gives another result code reads as Null here; callers that need the
  // code use GetCellValue.
  return GetCellValue(Ws, v) == 1 ? v : Variant::Null();
}

Variant TXLSCellRef::GetFormula(TXLSCellHost& Ws) const {
  if (IsHiddenByMerge()) return Variant::Null();
  if (FValueType != xlFormula) return GetValue(Ws);
  WideString text = Ws.FormulaText(*FCompiledFormula, FRow, FCol);
  return text.empty() ? Variant::Null() : Variant(std::move(text));
}

}  // namespace rz
