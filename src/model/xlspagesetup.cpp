/*
 * Checks and stores a sheet's print settings; a number out of range leaves the old one in place.
 * Setters taking variants or text convert their input and hand it to the typed ones. Zoom and the
 * two fit-to counts share one flag that picks the scaling mode, so setting one of them can switch
 * the mode for all. Storing a print area or titles also takes the sheet's external-sheet entry if
 * none is held yet.
 */
#include "model/xlspagesetup.h"

#include <cmath>

#include "model/xlsaddress.h"

namespace rz {

namespace {

constexpr int MaxRow = XLSMaxRow;
constexpr int MaxCol = XLSMaxCol;

// v rounded half to even when that lies from lo to hi, else -1.
int RoundedInRange(double v, int lo, int hi) {
  if (!std::isfinite(v)) return -1;
  // Rounding comes before the range test, so a zoom of 9.5 becomes 10 and is accepted, while 9.4
  // becomes 9 and gives -1.
  v = std::nearbyint(v);
  return v >= lo && v <= hi ? static_cast<int>(v) : -1;
}

bool IsTitleSpan(int From, int To, int Limit) {
  return (From == 0 && To == 0) || (From >= 1 && From <= To && To <= Limit);
}

}  // namespace

void TXLSPageSetup::SetOrientation(int Value) {
  if (Value == 1 || Value == 2) FOrientation = Value == 1 ? 1 : 0;
}

void TXLSPageSetup::SetOrder(int Value) {
  if (Value == 0 || Value == 1) FOrder = static_cast<uint8_t>(Value);
}

void TXLSPageSetup::SetPaperSize(int Value) {
  // The default is stored as 0, which GetPaperSize turns back into 256.
  if (Value == PaperDefault) Value = 0;
  if (Value >= 0 && Value <= 0xFFFF) FPaperSize = static_cast<uint16_t>(Value);
}

void TXLSPageSetup::SetMargin(double& Field, double Value) {
  if (std::isfinite(Value) && Value >= 0) Field = Value;
}

void TXLSPageSetup::SetZoomPercent(double Value) {
  const int zoom = RoundedInRange(Value, MinZoom, MaxZoom);
  if (zoom < 0) return;
  FZoom = static_cast<uint16_t>(zoom);
  FIsFitToPages = false;
}

void TXLSPageSetup::SetFitCount(uint16_t& Field, double Value) {
  const int count = RoundedInRange(Value, 0, MaxFitToPages);
  if (count < 0) return;
  Field = static_cast<uint16_t>(count);
  // A count of 0 turns fitting on as well.
  FIsFitToPages = true;
}

void TXLSPageSetup::SetFitEnabled(uint16_t& Field, bool Value) {
  // Only this count is cleared, but the flag is shared, so fitting stops for the other count too.
  if (!Value) Field = 0;
  FIsFitToPages = Value;
}

Variant TXLSPageSetup::GetZoom() const {
  if (FIsFitToPages) return Variant(false);
  return Variant(static_cast<int32_t>(FZoom));
}

void TXLSPageSetup::SetZoom(const Variant& Value) {
  if (Value.IsBoolean())
    SetZoomEnabled(Value.AsBoolean());
  else if (Value.IsNumeric())
    SetZoomPercent(Value.AsDouble());
}

Variant TXLSPageSetup::FitCountVariant(uint16_t Count) {
  if (Count == 0) return Variant(false);
  return Variant(static_cast<int32_t>(Count));
}

void TXLSPageSetup::SetFitVariant(uint16_t& Field, const Variant& Value) {
  if (Value.IsBoolean())
    SetFitEnabled(Field, Value.AsBoolean());
  else if (Value.IsNumeric())
    SetFitCount(Field, Value.AsDouble());
}

void TXLSPageSetup::SetPrintArea(int FirstRow, int FirstCol, int LastRow, int LastCol) {
  if (FirstRow < 0 || FirstCol < 0 || LastRow < FirstRow || LastCol < FirstCol || LastRow > MaxRow ||
      LastCol > MaxCol)
    return;
  FPrintAreaRowMin = FirstRow;
  FPrintAreaColMin = FirstCol;
  FPrintAreaRowMax = LastRow;
  FPrintAreaColMax = LastCol;
  TakeExternID();
}

void TXLSPageSetup::ClearPrintArea() {
  // HasPrintArea tests only the first row, so all four are reset together.
  FPrintAreaRowMin = FPrintAreaRowMax = FPrintAreaColMin = FPrintAreaColMax = -1;
}

WideString TXLSPageSetup::GetPrintArea() const {
  if (!HasPrintArea()) return WideString();
  return RangeRefText(FPrintAreaRowMin, FPrintAreaColMin, FPrintAreaRowMax, FPrintAreaColMax);
}

void TXLSPageSetup::SetPrintArea(const WideString& Value) {
  if (Value.empty()) {
    ClearPrintArea();
    return;
  }
  int32_t row1 = 0, col1 = 0, row2 = 0, col2 = 0;
  // A result other than 1 leaves the old area; corners that parse are still checked by the numeric
  // overload.
  if (RangeRefToCorners(Value, row1, col1, row2, col2) == 1) SetPrintArea(row1, col1, row2, col2);
}

WideString TXLSPageSetup::GetPrintTitleRows() {
  // Reading can take the external-sheet entry too, so this getter cannot be const.
  TakeExternID();
  return RowsRefText(FPrintTitleRowFrom, FPrintTitleRowTo);
}

WideString TXLSPageSetup::GetPrintTitleColumns() {
  TakeExternID();
  return ColsRefText(FPrintTitleColumnFrom, FPrintTitleColumnTo);
}

void TXLSPageSetup::SetPrintTitleRows(const WideString& Value) {
  int32_t from = 0, to = 0;
  if (ParseRowsRef(Value, from, to)) SetPrintTitleRows(from, to);
}

void TXLSPageSetup::SetPrintTitleColumns(const WideString& Value) {
  int32_t from = 0, to = 0;
  if (ParseColsRef(Value, from, to)) SetPrintTitleColumns(from, to);
}

void TXLSPageSetup::SetPrintTitleRows(int From, int To) {
  // Titles are 1-based, so the last valid row is one more than the 0-based MaxRow.
  if (!IsTitleSpan(From, To, MaxRow + 1)) return;
  FPrintTitleRowFrom = From;
  FPrintTitleRowTo = To;
  TakeExternID();
}

void TXLSPageSetup::SetPrintTitleColumns(int From, int To) {
  if (!IsTitleSpan(From, To, MaxCol + 1)) return;
  FPrintTitleColumnFrom = From;
  FPrintTitleColumnTo = To;
  TakeExternID();
}

void TXLSPageSetup::TakeExternID() {
  // An entry already taken is kept. After Detach there is no sheet to ask, and the id stays as it
  // was.
  if (FExternID < 1 && FWorkSheet) FExternID = FWorkSheet->GetOwnExternID();
}

}  // namespace rz
