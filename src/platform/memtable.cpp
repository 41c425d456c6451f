/*
 * Keeps a table in memory with a cursor over its rows. Each row in FRows has one value per field,
 * in field order. FPos is a valid index whenever there are rows, and cell access relies on that;
 * FEof tells that a walk has passed the last row. Fields are added while the table is closed, and
 * Open then starts it empty. Append and SetFieldValue send their values through Coerced, so cells
 * match their field's type or are NULL, except in fields of type Null, which take any kind.
 */
#include "platform/memtable.h"

#include <cmath>
#include <limits>

#include "platform/dbparams.h"
#include "platform/dbvariant.h"

namespace rz {

void TMemTable::AddField(WideString name, TDbType type) {
  // A new field would leave the existing rows one value short.
  if (FActive) throw EDatabaseError(u"Cannot add a field to the open table " + FName);
  FFields.push_back({std::move(name), type});
}

int TMemTable::FieldIndex(std::u16string_view name) const {
  for (size_t i = 0; i < FFields.size(); ++i)
    if (SameDbName(FFields[i].Name, name)) return static_cast<int>(i);
  return -1;
}

size_t TMemTable::RequireField(std::u16string_view name) const {
  const int index = FieldIndex(name);
  if (index < 0) throw EDatabaseError(u"Field '" + WideString(name) + u"' not found");
  return static_cast<size_t>(index);
}

void TMemTable::RequireActive() const {
  if (!FActive) throw EDatabaseError(u"The table " + FName + u" is not open");
}

void TMemTable::Open() {
  FRows.clear();
  FActive = true;
  First();
}

void TMemTable::Close() {
  FRows.clear();
  FActive = false;
  FEof = true;
  FPos = 0;
}

// Integers go into integer fields as long as they fit; other values only into
// fields of their own kind, or into a field of any kind.
TDbValue TMemTable::Coerced(const TField& field, TDbValue value) const {
  if (value.Type == TDbType::Null || value.Type == field.Type || field.Type == TDbType::Null)
    return value;
  const bool integerField = field.Type == TDbType::Int32 || field.Type == TDbType::Int64;
  const bool integerValue = value.Type == TDbType::Int32 || value.Type == TDbType::Int64 ||
                            value.Type == TDbType::Boolean;
  if (integerField && integerValue) {
    // A Boolean counts as 0 or 1 here. An Int64 of 3000000000 fits an Int64 field but is refused
    // for an Int32 one.
    const bool fits = field.Type == TDbType::Int64 ||
                      (value.Int >= std::numeric_limits<int32_t>::min() &&
                       value.Int <= std::numeric_limits<int32_t>::max());
    if (fits) return {field.Type, value.Int, 0, {}};
  }
  // Whole doubles are accepted as well: 3.0 is stored as 3, while 3.5 and NaN fail the comparison
  // and raise. The magnitude limit applies to Int64 fields too.
  if (integerField && value.Type == TDbType::Double && value.Real == std::trunc(value.Real) &&
      std::fabs(value.Real) < 2147483648.0)
    return {field.Type, static_cast<int64_t>(value.Real), 0, {}};
  throw EDatabaseError(u"Value does not fit field '" + field.Name + u"' of " + FName);
}

void TMemTable::Append(std::vector<TDbValue> values) {
  RequireActive();
  if (values.size() != FFields.size())
    throw EDatabaseError(u"Wrong number of values for the table " + FName);
  // Every value is converted before the row is added, so one that does not fit leaves the table
  // unchanged.
  for (size_t i = 0; i < values.size(); ++i) values[i] = Coerced(FFields[i], std::move(values[i]));
  FRows.push_back(std::move(values));
  FPos = FRows.size() - 1;
  FEof = false;
}

void TMemTable::Delete() {
  RequireActive();
  if (FRows.empty()) throw EDatabaseError(u"The table " + FName + u" has no record to delete");
  FRows.erase(FRows.begin() + static_cast<std::ptrdiff_t>(FPos));
  // The following row slides into the deleted one's place and becomes current. Deleting the last
  // of three rows moves FPos from 2 to 1.
  if (FPos >= FRows.size() && FPos > 0) --FPos;
  FEof = FRows.empty();
}

// Scans from the first row and stops at the first match; without one the cursor stays where it
// was. Comparing keys lets an Int32 5 find a Double 5.0.
bool TMemTable::Locate(std::u16string_view field, const TDbValue& value) {
  const size_t col = RequireField(field);
  WideString wanted;
  // NULL has no key, so searching for it finds nothing.
  if (!AppendDbValueKey(wanted, value)) return false;
  WideString key;
  for (size_t row = 0; row < FRows.size(); ++row) {
    key.clear();
    if (AppendDbValueKey(key, FRows[row][col]) && key == wanted) {
      FPos = row;
      FEof = false;
      return true;
    }
  }
  return false;
}

void TMemTable::First() {
  FPos = 0;
  FEof = FRows.empty();
}

void TMemTable::Next() {
  // FPos stays on the last row at the end, so FieldValue still reads that row.
  if (FPos + 1 < FRows.size()) ++FPos;
  else FEof = true;
}

TDbValue TMemTable::FieldValue(std::u16string_view field) const {
  const size_t col = RequireField(field);
  // A closed table has no rows either, so reading it gives NULL instead of raising.
  return FRows.empty() ? TDbValue::Null() : FRows[FPos][col];
}

void TMemTable::SetFieldValue(std::u16string_view field, TDbValue value) {
  const size_t col = RequireField(field);
  RequireActive();
  if (FRows.empty()) throw EDatabaseError(u"The table " + FName + u" has no current record");
  FRows[FPos][col] = Coerced(FFields[col], std::move(value));
}

Variant TMemTable::FieldByName(std::u16string_view field) const {
  return DbValueToVariant(FieldValue(field));
}

}  // namespace rz
