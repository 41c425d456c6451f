/*
 * Runs a prepared statement, keeps its whole result and moves a cursor over either all the rows or
 * the slice that belongs to a master's current record. The link works by generation numbers: a
 * query takes a new one when its cursor or rows change, and a detail compares the master's number
 * with the last one it saw. Sync does that comparison on access, first for the master and then for
 * the query itself, so a move at the top reaches a chain of details without any callbacks. FSlice
 * points into FDetailIndex or at a shared empty list, so the index and the slice are reset
 * together.
 */
#include "platform/dataset.h"

#include <atomic>

#include "platform/dbvariant.h"

namespace rz {

namespace {

// The first number handed out is 2, so none equals the 0 that means "no master seen yet" or the 1
// a new query starts with. One counter serves all queries, so a number also tells two masters
// apart.
uint64_t NextGeneration() {
  static std::atomic<uint64_t> counter{1};
  return ++counter;
}

// A null FSlice means all rows, so a detail without matches needs a real, empty list to point at.
const std::vector<size_t> kNoRows;

}  // namespace

// "a; b ;;c" gives a, b and c. Only spaces are trimmed, and blanks inside a name stay.
std::vector<WideString> SplitFieldList(std::u16string_view list) {
  std::vector<WideString> names;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(u';', start);
    if (end == std::u16string_view::npos) end = list.size();
    std::u16string_view name = list.substr(start, end - start);
    const size_t first = name.find_first_not_of(u' ');
    if (first != std::u16string_view::npos)
      names.emplace_back(name.substr(first, name.find_last_not_of(u' ') - first + 1));
    start = end + 1;
  }
  return names;
}

TDbQuery::TDbQuery(WideString name, TDbConnection* connection)
    : FName(std::move(name)), FConnection(connection) {}

// The statement was prepared on the old connection, so it goes first; the SQL text and parameter
// values stay for the next Open.
void TDbQuery::SetConnection(TDbConnection* connection) {
  Close();
  FStatement.reset();
  FConnection = connection;
}

void TDbQuery::SetSQL(const WideString& sql) {
  Close();
  FSql = sql;
  FParsed = ParseSqlParams(sql);
  // FValues runs parallel to FParsed.Names, one value for each distinct name.
  FValues.assign(FParsed.Names.size(), TDbValue::Null());
  FStatement.reset();
}

int TDbQuery::ParamIndex(std::u16string_view name) const {
  for (size_t i = 0; i < FParsed.Names.size(); ++i)
    if (SameDbName(FParsed.Names[i], name)) return static_cast<int>(i);
  return -1;
}

void TDbQuery::SetParam(std::u16string_view name, TDbValue value) {
  const int index = ParamIndex(name);
  if (index < 0) throw EDatabaseError(u"Parameter '" + WideString(name) + u"' not found");
  FValues[static_cast<size_t>(index)] = std::move(value);
}

void TDbQuery::SetParam(std::u16string_view name, const Variant& value) {
  SetParam(name, DbValueFromVariant(value));
}

// Closing keeps the prepared statement, so opening again only binds the current values and
// executes.
void TDbQuery::Open() {
  Close();
  if (!FConnection) throw EDatabaseError("the query has no connection");
  if (!FStatement) FStatement = FConnection->Prepare(FParsed.Sql);
  // Markers holds, for each place in the text, the index of its name: with a, b, a as the names in
  // the text it is 0, 1, 0, and the value of a is bound twice.
  for (size_t i = 0; i < FParsed.Markers.size() && i < FStatement->MarkerCount(); ++i)
    FStatement->Bind(i, FValues[FParsed.Markers[i]]);
  FResult = FStatement->Execute();
  // Checked before the query turns active: BuildDetailIndex casts the column number to size_t,
  // where -1 would become a huge index.
  for (const WideString& field : FDetailFields)
    if (FResult.FindColumn(field) < 0)
      throw EDatabaseError(u"Field '" + field + u"' not found");
  FActive = true;
  First();
}

void TDbQuery::Close() {
  FActive = false;
  FResult = TDbResult();
  FDetailIndex.clear();
  FIndexBuilt = false;
  FSlice = nullptr;
  FSeenMasterGeneration = 0;
  FPos = 0;
  FEof = true;
  // A new generation makes details look again, find their master inactive and show no rows.
  FGeneration = NextGeneration();
}

int64_t TDbQuery::ExecSQL() {
  Close();
  if (!FConnection) throw EDatabaseError("the query has no connection");
  if (!FStatement) FStatement = FConnection->Prepare(FParsed.Sql);
  for (size_t i = 0; i < FParsed.Markers.size() && i < FStatement->MarkerCount(); ++i)
    FStatement->Bind(i, FValues[FParsed.Markers[i]]);
  return FStatement->Execute().RowsAffected;
}

void TDbQuery::SetMasterSource(TDbQuery* master, const WideString& masterFields,
                               const WideString& detailFields) {
  // Sync calls itself up the chain of masters and would not end in a cycle. The check comes before
  // any member changes, so a refused link leaves the old one in place.
  for (const TDbQuery* q = master; q; q = q->FMaster)
    if (q == this) throw EDatabaseError("a master/detail link may not make a cycle");
  std::vector<WideString> masters = SplitFieldList(masterFields);
  std::vector<WideString> details = SplitFieldList(detailFields);
  if (master && (masters.empty() || masters.size() != details.size()))
    throw EDatabaseError("master and detail fields must be lists of the same length");
  FMaster = master;
  FMasterFields = master ? std::move(masters) : std::vector<WideString>{};
  FDetailFields = master ? std::move(details) : std::vector<WideString>{};
  FSeenMasterGeneration = 0;
  FIndexBuilt = false;
  FDetailIndex.clear();
  FSlice = nullptr;
  if (FActive) First();
}

// Groups row numbers by the joined key of the detail fields. Rows are added in ascending order, so
// each slice keeps the order of the result; a row whose key cannot be built joins no slice.
void TDbQuery::BuildDetailIndex() const {
  std::vector<size_t> columns;
  for (const WideString& field : FDetailFields)
    columns.push_back(static_cast<size_t>(FResult.FindColumn(field)));
  WideString key;
  for (size_t row = 0; row < FResult.RowCount(); ++row) {
    key.clear();
    bool valid = true;
    for (const size_t col : columns) valid = valid && AppendDbValueKey(key, FResult.Value(row, col));
    if (valid) FDetailIndex[key].push_back(row);
  }
  FIndexBuilt = true;
}

// The key of the master's current record; empty when it has none or a NULL.
WideString TDbQuery::MasterKey() const {
  WideString key;
  if (FMaster->RecordCount() == 0) return key;
  for (const WideString& field : FMasterFields) {
    const int col = FMaster->FieldIndex(field);
    if (col < 0) throw EDatabaseError(u"Field '" + field + u"' not found");
    // One NULL voids the whole key, as it does for the rows in BuildDetailIndex.
    if (!AppendDbValueKey(key, FMaster->FieldValueAt(static_cast<size_t>(col)))) return {};
  }
  return key;
}

void TDbQuery::Sync() const {
  if (!FMaster || !FActive) return;
  // The master must settle first: its own master may have moved, which changes the generation
  // compared next.
  FMaster->Sync();
  if (FMaster->FGeneration == FSeenMasterGeneration) return;
  FSeenMasterGeneration = FMaster->FGeneration;
  if (!FIndexBuilt) BuildDetailIndex();
  FSlice = &kNoRows;
  if (FMaster->Active()) {
    const WideString key = MasterKey();
    if (!key.empty())
      if (const auto it = FDetailIndex.find(key); it != FDetailIndex.end()) FSlice = &it->second;
  }
  FPos = 0;
  FEof = FSlice->empty();
  // The current record changed here too, so this query's own details must follow.
  FGeneration = NextGeneration();
}

size_t TDbQuery::RecordCount() const {
  if (!FActive) return 0;
  Sync();
  return FSlice ? FSlice->size() : FResult.RowCount();
}

int TDbQuery::RecNo() const {
  return RecordCount() ? static_cast<int>(FPos) + 1 : 0;
}

bool TDbQuery::Eof() const {
  Sync();
  return FEof;
}

void TDbQuery::First() {
  Sync();
  FPos = 0;
  // RecordCount syncs again, but the master's generation is already noted, so the position just
  // set stays.
  FEof = RecordCount() == 0;
  FGeneration = NextGeneration();
}

void TDbQuery::Next() {
  const size_t count = RecordCount();
  // Written as a sum because count - 1 would wrap around at 0. With 3 records FPos goes 0, 1, 2; a
  // further call sets only FEof, so the last record stays readable and details keep their rows.
  if (FPos + 1 < count) {
    ++FPos;
    FGeneration = NextGeneration();
  } else {
    FEof = true;
  }
}

void TDbQuery::KeepFirstRecords(size_t count) {
  FResult.Truncate(count);
  // The index holds row numbers that may now lie past the end, so it is rebuilt on the next Sync.
  FDetailIndex.clear();
  FIndexBuilt = false;
  FSeenMasterGeneration = 0;
  FSlice = nullptr;
  First();
}

// Valid only after RecordCount has returned more than 0, since that call also brings FSlice and
// FPos up to date.
size_t TDbQuery::CurrentRow() const { return FSlice ? (*FSlice)[FPos] : FPos; }

int TDbQuery::FieldIndex(std::u16string_view name) const { return FResult.FindColumn(name); }

TDbValue TDbQuery::FieldValueAt(size_t index) const {
  if (index >= FResult.ColumnCount()) throw EDatabaseError("field index out of range");
  if (RecordCount() == 0) return TDbValue::Null();
  return FResult.Value(CurrentRow(), index);
}

TDbValue TDbQuery::FieldValue(std::u16string_view name) const {
  const int index = FieldIndex(name);
  if (index < 0) throw EDatabaseError(u"Field '" + WideString(name) + u"' not found");
  return FieldValueAt(static_cast<size_t>(index));
}

Variant TDbQuery::FieldByName(std::u16string_view name) const {
  return DbValueToVariant(FieldValue(name));
}

}  // namespace rz
