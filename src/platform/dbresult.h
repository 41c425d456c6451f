// A materialised result set: named columns holding typed values, kept column
// by column so that large results stay compact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/sysutils.h"

namespace rz {

// Kinds of the values that cross the database layer, in both directions.
enum class TDbType : uint8_t { Null, Text, Int32, Int64, Double, Currency, Boolean, DateTime };

// One value to bind. Int holds Int32, Int64, Boolean (0/1) and Currency (the
// amount times 10000); Real holds Double and DateTime (days since 1899-12-30).
struct TDbValue {
  TDbType Type = TDbType::Null;
  int64_t Int = 0;
  double Real = 0;
  WideString Text;

  static TDbValue Null() { return {}; }
  static TDbValue OfText(WideString text) { return {TDbType::Text, 0, 0, std::move(text)}; }
  static TDbValue OfInt32(int32_t v) { return {TDbType::Int32, v, 0, {}}; }
  static TDbValue OfInt64(int64_t v) { return {TDbType::Int64, v, 0, {}}; }
  static TDbValue OfDouble(double v) { return {TDbType::Double, 0, v, {}}; }
  static TDbValue OfCurrency(int64_t scaled) { return {TDbType::Currency, scaled, 0, {}}; }
  static TDbValue OfBoolean(bool v) { return {TDbType::Boolean, v ? 1 : 0, 0, {}}; }
  static TDbValue OfDateTime(double v) { return {TDbType::DateTime, 0, v, {}}; }
};

// Decimal text (blanks around, optional sign, digits with at most one
// separator) as a currency amount times 10000, rounded half away from zero
// beyond four decimals; false when it is no such text or out of range.
bool TryStrToCurrency(std::u16string_view text, char16_t decimalSeparator, int64_t& scaled);

// Appends a value to a key so that equal values give equal keys: numbers of
// every kind by their numeric value, dates apart from numbers, texts exactly.
// False for NULL, which equals nothing.
bool AppendDbValueKey(WideString& key, const TDbValue& value);

class TDbResult {
 public:
  size_t ColumnCount() const { return FColumns.size(); }
  size_t RowCount() const { return FRowCount; }
  const WideString& ColumnName(size_t col) const { return FColumns.at(col).Name; }
  // First column whose name equals name without regard to letter case; -1 if none.
  int FindColumn(std::u16string_view name) const;

  // Cell access; row and col must be in range (checked, std::out_of_range).
  TDbType Kind(size_t row, size_t col) const { return FColumns.at(col).Kinds.at(row); }
  int64_t AsInt(size_t row, size_t col) const;        // Int32, Int64, Boolean, Currency
  double AsReal(size_t row, size_t col) const;        // Double, DateTime
  const WideString& AsText(size_t row, size_t col) const;  // Text
  TDbValue Value(size_t row, size_t col) const;

  // Building: add every column first, then append one value per column per row.
  void AddColumn(WideString name);
  void AppendNull(size_t col);
  void AppendInt(size_t col, TDbType kind, int64_t value);
  void AppendReal(size_t col, TDbType kind, double value);
  void AppendText(size_t col, WideString text);
  // Ends a row; every column must have received exactly one value.
  void EndRow();
  // Keeps the first rows only.
  void Truncate(size_t rows);

  int64_t RowsAffected = -1;  // of a statement that changes data; -1 when unknown

 private:
  struct TColumn {
    WideString Name;
    std::vector<TDbType> Kinds;
    std::vector<int64_t> Bits;  // integer, bits of a double, or index into Texts
    std::vector<WideString> Texts;
  };
  TColumn& Building(size_t col);

  std::vector<TColumn> FColumns;
  size_t FRowCount = 0;
};

}  // namespace rz
