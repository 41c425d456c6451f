// The report bank and templates of the filler tests: a SQLite file with the
// schema, a table of items and a report "fill" whose tables and bands each
// test adds, and a helper that writes template cells through the model.
#pragma once

#include <initializer_list>

#include "bank_support.h"
#include "model/xlsrange.h"
#include "model/xlsworkbook.h"

namespace rz::test {

inline const char* const kFillBank = R"(
CREATE TABLE items (id integer, grp integer, name text, price numeric(10,2));
INSERT INTO items VALUES (1, 1, 'pen', 1.5), (2, 1, 'ink', NULL), (3, 2, '=2+3', 4), (4, 3, 'cap', 0.25);
CREATE TABLE grps (id integer, title text);
INSERT INTO grps VALUES (1, 'one'), (2, 'two'), (3, 'three'), (4, 'none');
INSERT INTO vyk_reports (id, report_name, report_fullname, report_templ_excel, report_sign)
VALUES (1, 'fill', 'Проверка заполнения', 'fill.xls', '#');
INSERT INTO vyk_reports_queries (id, query_name, query_sql) VALUES
  (1, 'title', 'SELECT ''Items'' AS caption, :str AS note'),
  (2, 'items', 'SELECT id, grp, name, price FROM items ORDER BY id'),
  (3, 'grps', 'SELECT id, title FROM grps ORDER BY id'),
  (4, 'empty', 'SELECT id, name FROM items WHERE id < 0');
)";

// Report tables 1 title, 2 items, 3 grps, 4 empty.
inline const char* const kFillTables = R"(
INSERT INTO vyk_reports_tables (id, report_id, table_num, query_id) VALUES (1, 1, 1, 1), (2, 1, 2, 2),
  (3, 1, 3, 3), (4, 1, 4, 4);
)";

class TFillBank {
 public:
  TFillBank() { Exec(Utf8ToWide(kFillBank)); }
  WideString Path() const { return FBank.Login().Database; }
  void Exec(const WideString& script) { FBank.Exec(script); }
  // A band of sheet 1 of the report.
  void AddBand(int num, const char16_t* region, const char16_t* next, int table, int count = 1, int direction = 0,
               int completion = 0, int breakpage = 0, int sheet = 1) {
    Exec(u"INSERT INTO vyk_reports_bands (report_id, band_sheet, band_num, band_region, band_next, band_table,"
         u" band_block_count, band_block_direction, band_block_completion, band_breakpage) VALUES (1, " +
         IntToStr(sheet) + u", " + IntToStr(num) + u", '" + region + u"', " + next + u", " + IntToStr(table) + u", " +
         IntToStr(count) + u", " + IntToStr(direction) + u", " + IntToStr(completion) + u", " + IntToStr(breakpage) +
         u")");
  }

 private:
  TTestBank FBank{TBankBackend::SQLite, u"tester"};
};

// Cell texts of one 1-based row from column firstCol on; empty texts are skipped.
inline void PutRow(IXLSWorksheet& sheet, int row, std::initializer_list<const char16_t*> texts, int firstCol = 1) {
  int col = firstCol;
  for (const char16_t* text : texts) {
    if (*text) FGetRowColRange(sheet, row, col, row, col)->SetValue(Variant(WideString(text)));
    ++col;
  }
}

inline IXLSWorksheet& SheetOf(TXLSWorkbook& book, int index) {
  while (book.GetWorkSheets().Count() < index) book.GetWorkSheets().Add();
  return *book.GetWorkSheets().Get(index);
}

// The text of a 1-based cell.
inline WideString CellText(IXLSWorksheet& sheet, int row, int col) {
  return VarToStr(FGetRowColRange(sheet, row, col, row, col)->GetValue());
}

}  // namespace rz::test
