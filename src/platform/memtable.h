// An in-memory table: named, typed fields and rows held in memory, with a
// current record, exact-value search, append and delete.
#pragma once

#include <vector>

#include "platform/dbconnection.h"
#include "platform/variant.h"

namespace rz {

class TMemTable {
 public:
  explicit TMemTable(WideString name = {}) : FName(std::move(name)) {}

  const WideString& Name() const { return FName; }
  // Fields are defined while the table is closed; a field of type Null takes
  // values of any kind.
  void AddField(WideString name, TDbType type);
  size_t FieldCount() const { return FFields.size(); }
  int FieldIndex(std::u16string_view name) const;  // -1 when there is none

  // Opening starts with no rows.
  void Open();
  void Close();
  bool Active() const { return FActive; }

  // Appends a row (one value per field, in field order; a value of another
  // kind than its field is converted where it can be, else EDatabaseError) and
  // makes it current.
  void Append(std::vector<TDbValue> values);
  // Deletes the current row; the next row, or else the new last one, becomes current.
  void Delete();
  // Makes the first row whose field equals value current; false (and the
  // current row unchanged) when there is none.
  bool Locate(std::u16string_view field, const TDbValue& value);

  size_t RecordCount() const { return FRows.size(); }
  int RecNo() const { return FRows.empty() ? 0 : static_cast<int>(FPos) + 1; }
  bool Eof() const { return FEof; }
  void First();
  void Next();

  // Current row's value; Null when there is none. EDatabaseError for an
  // unknown field; setting needs a current row.
  TDbValue FieldValue(std::u16string_view field) const;
  void SetFieldValue(std::u16string_view field, TDbValue value);
  Variant FieldByName(std::u16string_view field) const;

 private:
  struct TField {
    WideString Name;
    TDbType Type;
  };
  size_t RequireField(std::u16string_view name) const;
  void RequireActive() const;
  TDbValue Coerced(const TField& field, TDbValue value) const;

  WideString FName;
  std::vector<TField> FFields;
  std::vector<std::vector<TDbValue>> FRows;
  size_t FPos = 0;
  bool FEof = true;
  bool FActive = false;
};

}  // namespace rz
