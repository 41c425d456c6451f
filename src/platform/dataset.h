// A query on a connection: SQL text with ":name" parameters, bound by name and
// run as a prepared statement whose whole result is fetched on opening. A
// query can be the detail of a master query: it then shows only its rows whose
// detail fields equal the master fields of the master's current record, and
// starts again at its first such row whenever the master moves.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/dbconnection.h"
#include "platform/dbparams.h"
#include "platform/variant.h"

namespace rz {

class TDbQuery {
 public:
  explicit TDbQuery(WideString name = {}, TDbConnection* connection = nullptr);
  TDbQuery(const TDbQuery&) = delete;
  TDbQuery& operator=(const TDbQuery&) = delete;

  const WideString& Name() const { return FName; }
  // Closes the query and releases its prepared statement: do this before the
  // connection goes away.
  void SetConnection(TDbConnection* connection);

  // Closes the query and forgets every parameter value.
  void SetSQL(const WideString& sql);
  const WideString& SQL() const { return FSql; }

  // Parameters, in order of first occurrence; names compare without letter case.
  size_t ParamCount() const { return FParsed.Names.size(); }
  const WideString& ParamName(size_t index) const { return FParsed.Names.at(index); }
  bool HasParam(std::u16string_view name) const { return ParamIndex(name) >= 0; }
  // Raises EDatabaseError for a name that is not a parameter of the text.
  void SetParam(std::u16string_view name, TDbValue value);
  void SetParam(std::u16string_view name, const Variant& value);
  // A parameter never set is bound as NULL.
  void SetParamAt(size_t index, TDbValue value) { FValues.at(index) = std::move(value); }

  // Runs the statement and fetches its rows; the query is then at its first
  // record. Raises EDatabaseError.
  void Open();
  void Close();
  bool Active() const { return FActive; }
  // Runs a statement that returns no rows; the count of changed rows.
  int64_t ExecSQL();

  // Links this query as detail of master (nullptr: no master). Field lists are
  // ";"-separated names of equal length. Raises EDatabaseError when they differ
  // in length or when the link would make a cycle. The master must outlive the
  // link (unlink with nullptr before freeing it).
  void SetMasterSource(TDbQuery* master, const WideString& masterFields,
                       const WideString& detailFields);

  // Navigation over the visible records. Next on the last record sets Eof and
  // stays there.
  size_t RecordCount() const;
  int RecNo() const;  // 1-based; 0 when there is no record
  bool Eof() const;
  void First();
  void Next();

  // Keeps only the first count records of the fetched rows.
  void KeepFirstRecords(size_t count);

  int FieldIndex(std::u16string_view name) const;  // -1 when there is no such field
  size_t FieldCount() const { return FResult.ColumnCount(); }
  const WideString& FieldName(size_t index) const { return FResult.ColumnName(index); }
  // The value of the current record; Null when there is none. Raises
  // EDatabaseError for an unknown field.
  TDbValue FieldValue(std::u16string_view name) const;
  TDbValue FieldValueAt(size_t index) const;
  // The same value as a Variant (an empty set gives Null).
  Variant FieldByName(std::u16string_view name) const;

 private:
  int ParamIndex(std::u16string_view name) const;
  void Sync() const;
  void BuildDetailIndex() const;
  WideString MasterKey() const;
  size_t CurrentRow() const;

  WideString FName;
  TDbConnection* FConnection;
  WideString FSql;
  TSqlParamText FParsed;
  std::vector<TDbValue> FValues;
  std::unique_ptr<TDbStatement> FStatement;
  TDbResult FResult;
  bool FActive = false;

  // Master/detail link.
  TDbQuery* FMaster = nullptr;
  std::vector<WideString> FMasterFields, FDetailFields;

  // What the query shows: all fetched rows, or for a detail the rows of the
  // master's current record. Kept up to date lazily on each access.
  mutable const std::vector<size_t>* FSlice = nullptr;  // nullptr: all rows
  mutable std::unordered_map<WideString, std::vector<size_t>> FDetailIndex;
  mutable bool FIndexBuilt = false;
  mutable uint64_t FSeenMasterGeneration = 0;
  mutable size_t FPos = 0;
  mutable bool FEof = true;
  // Changes whenever the current record changes: details compare it.
  mutable uint64_t FGeneration = 1;
};

// ";"-separated field list (blanks around names removed, empty names dropped).
std::vector<WideString> SplitFieldList(std::u16string_view list);

}  // namespace rz
