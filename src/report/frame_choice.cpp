/*
 * Runs a parameter's choice query and turns the rows picked in the dialog into stored parameter
 * texts. A query id is first resolved to SQL text, that SQL runs in the query the derived frame
 * supplies, and the result is copied into memory. From then on a choice is a row index into those
 * copies, which is what the dialog field carries out and the answer brings back. Opening appends
 * to the column and row lists, so it expects them empty and has to come before the field is built
 * or an answer is taken.
 */
#include "report/frame_choice.h"

#include <algorithm>

#include "platform/dbvariant.h"
#include "report/dm_unit.h"

namespace rz {

namespace {

WideString ValueText(const TDbValue& value) { return VarToStr(DbValueToVariant(value)); }

}  // namespace

TChoiceFrame::TChoiceFrame(const WideString& name, int width, int height, TDbConnection* connection)
    : TFrame(name, width, height), sqlQueryText(u"sqlQueryText", connection) {
  sqlQueryText.SetSQL(WideString(kQueryTextSql));
}

WideString TChoiceFrame::ChoiceSql(int32_t queryId) {
  sqlQueryText.SetParam(u"query_id", TDbValue::OfInt32(queryId));
  sqlQueryText.Open();
  // No row and an empty query_sql both end as an empty string, so one check below covers them. The
  // query is closed before the throw.
  const WideString sql = sqlQueryText.RecordCount() ? VarToStr(sqlQueryText.FieldByName(u"sql_text")) : WideString();
  sqlQueryText.Close();
  if (sql.empty()) throw Exception(u"Нет текста запроса с id " + IntToStr(queryId) + u" в Банке отчетов.");
  return sql;
}

void TChoiceFrame::OpenChoices(int32_t queryId, const WideString& key, bool keyVisible) {
  TDbQuery& query = ChoiceQuery();
  // Covers both reading the SQL text and running it, so either failure is raised again with the
  // parameter's caption in front.
  try {
    const WideString sql = ChoiceSql(queryId);
    query.Close();
    query.SetSQL(sql);
    query.Open();
  } catch (const Exception& e) {
    throw Exception(u"Не удалось выполнить запрос выбора для параметра " + QuotedCaption() + u"\n\r" + e.Message());
  }
  const int keyColumn = query.FieldIndex(key);
  // Tested while still signed, because a negative index cast to size_t would become a huge column
  // number.
  if (keyColumn < 0)
    throw Exception(u"В запросе выбора для параметра " + QuotedCaption() + u" нет поля " + u"\"" + key + u"\"");
  FKeyColumn = static_cast<std::size_t>(keyColumn);
  for (std::size_t c = 0; c < query.FieldCount(); ++c) {
    FColumns.push_back(query.FieldName(c));
    // Hiding applies to the key column alone; its texts and values are still loaded.
    ColumnVisible.push_back(c != FKeyColumn || keyVisible);
  }
  ReadRows(keyColumn);
}

void TChoiceFrame::ReadRows(int keyColumn) {
  TDbQuery& query = ChoiceQuery();
  std::vector<std::size_t> longest(FColumns.size(), 0);
  for (query.First(); !query.Eof(); query.Next()) {
    std::vector<WideString>& row = FRows.emplace_back();
    for (std::size_t c = 0; c < FColumns.size(); ++c) {
      row.push_back(ValueText(query.FieldValueAt(c)));
      longest[c] = std::max(longest[c], row.back().size());
    }
    // The key keeps its database value beside the display text; FKeys[r] belongs to FRows[r].
    FKeys.push_back(query.FieldValueAt(static_cast<std::size_t>(keyColumn)));
  }
  // A column whose longest text has 12 characters gets 15; without rows it gets 3. Column names
  // are not measured.
  for (const std::size_t length : longest) DisplayWidths.push_back(static_cast<int>(length) + 3);
}

TDialogField TChoiceFrame::Field() const {
  TDialogField field = TFrame::Field();
  field.Columns = FColumns;
  field.ColumnShown = ColumnVisible;
  field.Rows = FRows;
  field.KeyColumn = FKeyColumn;
  field.Selected = FSelected;
  return field;
}

std::vector<std::size_t> TChoiceFrame::ChosenRows(const TDialogField& field) const {
  std::vector<std::size_t> rows;
  // With 5 rows, a selection of 4, 1, 4, 9 becomes 1, 4: index 9 is dropped here, then sorting
  // brings the repeats together for unique.
  for (const std::size_t r : field.Selected)
    if (r < FRows.size()) rows.push_back(r);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

TFrameAnswer TChoiceFrame::NotChosen() const { return {{}, u"Не выбран параметр " + QuotedCaption()}; }

TfraCombo::TfraCombo(const WideString& name, TDbConnection* connection)
    : TChoiceFrame(name, 402, 40, connection), qryLookup(u"qryLookup", connection), tabParam(u"tabParam") {
  tabParam.AddField(u"param", TDbType::Null);
}

void TfraCombo::OpenLookup(int32_t queryId, const WideString& key, bool keyVisible) {
  OpenChoices(queryId, key, keyVisible);
  edParam.KeyField = key;
  edParam.DropDownWidth = 0;
  for (std::size_t c = 0; c < ColumnVisible.size(); ++c) {
    if (!ColumnVisible[c]) continue;
    edParam.ListField += (edParam.ListField.empty() ? u"" : u";") + qryLookup.FieldName(c);
    // A visible column of width 15 adds 105 pixels; hidden ones add neither name nor width.
    edParam.DropDownWidth += 7 * DisplayWidths[c];
  }
  tabParam.Close();
  tabParam.Open();
  // Without rows nothing is preselected, and RowCount() - 1 below would wrap around.
  if (RowCount() == 0) return;
  FSelected = {RowCount() - 1};
  tabParam.Append({Key(RowCount() - 1)});
}

TDialogField TfraCombo::Field() const {
  TDialogField field = TChoiceFrame::Field();
  field.Kind = TDialogFieldKind::ftChoice;
  return field;
}

TFrameAnswer TfraCombo::TakeAnswer(const TDialogField& field) {
  const std::vector<std::size_t> rows = ChosenRows(field);
  // Two rows are refused just like none, and the earlier selection stays in place.
  if (rows.size() != 1) return NotChosen();
  FSelected = rows;
  tabParam.Close();
  tabParam.Open();
  tabParam.Append({Key(rows.front())});
  return {{VarToStr(tabParam.FieldByName(u"param"))}, {}};
}

TfraGrid::TfraGrid(const WideString& name, TDbConnection* connection)
    : TChoiceFrame(name, 451, 220, connection), qryParam(u"qryParam", connection) {}

TDialogField TfraGrid::Field() const {
  TDialogField field = TChoiceFrame::Field();
  field.Kind = TDialogFieldKind::ftMultiChoice;
  return field;
}

TFrameAnswer TfraGrid::TakeAnswer(const TDialogField& field) {
  // Assigned before the check, so an empty answer also clears the earlier selection.
  FSelected = ChosenRows(field);
  if (FSelected.empty()) return NotChosen();
  TFrameAnswer answer;
  for (const std::size_t r : FSelected) answer.Values.push_back(ValueText(Key(r)));
  return answer;
}

}  // namespace rz
