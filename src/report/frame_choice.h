// The choice frames: a lookup combo box (one row of a query) and a
// multi-select grid (the rows of a query, for a loop parameter). Both run
// the choice query that the parameter's param_query names.
#pragma once

#include <cstdint>

#include "platform/dataset.h"
#include "platform/memtable.h"
#include "report/paramframe.h"

namespace rz {

class TChoiceFrame : public TFrame {
 public:
  TChoiceFrame(const WideString& name, int width, int height, TDbConnection* connection);

  // Reads the text of query queryId, opens the choice query with it and
  // measures its columns; raises rz::Exception when the query is missing or
  // fails, or has no column named key.
  void OpenChoices(int32_t queryId, const WideString& key, bool keyVisible);
  TDialogField Field() const override;

  TDbQuery sqlQueryText;
  std::vector<int> DisplayWidths;  // per column: its longest text plus 3
  std::vector<bool> ColumnVisible;

 protected:
  virtual TDbQuery& ChoiceQuery() = 0;
  std::size_t RowCount() const { return FRows.size(); }
  const TDbValue& Key(std::size_t row) const { return FKeys.at(row); }
  // The rows of field.Selected that exist, in the query's order, without repeats.
  std::vector<std::size_t> ChosenRows(const TDialogField& field) const;
  TFrameAnswer NotChosen() const;

  std::vector<std::size_t> FSelected;  // the chosen rows

 private:
  WideString ChoiceSql(int32_t queryId);
  void ReadRows(int keyColumn);

  std::vector<WideString> FColumns;
  std::vector<std::vector<WideString>> FRows;
  std::vector<TDbValue> FKeys;
  std::size_t FKeyColumn = 0;
};

class TfraCombo : public TChoiceFrame {
 public:
  struct TLookupCombo {
    int Width = 300;
    int DropDownCount = 10;
    WideString KeyField;
    WideString ListField;  // the shown columns, ";"-separated
    int DropDownWidth = 0;  // 7 pixels per character of the shown columns
  };

  TfraCombo(const WideString& name, TDbConnection* connection);
  // Opens the choices; the last row of the query starts chosen.
  void OpenLookup(int32_t queryId, const WideString& key, bool keyVisible);
  TDialogField Field() const override;
  TFrameAnswer TakeAnswer(const TDialogField& field) override;

  TLookupCombo edParam;
  TDbQuery qryLookup;
  TMemTable tabParam;  // one row, the variant field "param": the chosen key

 protected:
  TDbQuery& ChoiceQuery() override { return qryLookup; }
};

class TfraGrid : public TChoiceFrame {
 public:
  TfraGrid(const WideString& name, TDbConnection* connection);
  TDialogField Field() const override;
  // One stored text per selected row: its key value.
  TFrameAnswer TakeAnswer(const TDialogField& field) override;

  TDbQuery qryParam;

 protected:
  TDbQuery& ChoiceQuery() override { return qryParam; }
};

}  // namespace rz
