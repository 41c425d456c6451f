// Writes the templates of the example report bank (examples/reportbank.sql)
// through the library's own workbook model: staff.xls, cards.xls and
// depts.xls in the folder given as the only argument.
//
// A template is an ordinary workbook: the bands are areas of its sheets named
// by vyk_reports_bands, and a cell "#table.field" inside a band receives that
// field of each record.
#include <cstdio>
#include <initializer_list>
#include <string>

#include "model/xlsrange.h"
#include "model/xlsworkbook.h"

namespace {

using rz::IXLSRange;
using rz::IXLSWorksheet;
using rz::Variant;
using rz::WideString;

// Cell texts of one row from column A on; an empty text leaves the cell empty.
void PutRow(IXLSWorksheet& sheet, int row, std::initializer_list<const char16_t*> texts, int firstCol = 1) {
  int col = firstCol;
  for (const char16_t* text : texts) {
    if (*text) rz::FGetRowColRange(sheet, row, col, row, col)->SetValue(Variant(WideString(text)));
    ++col;
  }
}

void SetRowHeight(IXLSWorksheet& sheet, int row, double points) {
  rz::FGetRowColRange(sheet, row, 1, row, 1)->SetRowHeight(Variant(points));
}

void SetColumnWidths(IXLSWorksheet& sheet, std::initializer_list<double> widths) {
  int col = 1;
  for (double width : widths) {
    rz::FGetRowColRange(sheet, 1, col, 1, col)->SetColumnWidth(Variant(width));
    ++col;
  }
}

IXLSWorksheet& FirstSheet(rz::TXLSWorkbook& book, const char16_t* name) {
  IXLSWorksheet* sheet = book.GetWorkSheets().Count() > 0 ? book.GetWorkSheets().Get(1) : book.GetWorkSheets().Add();
  sheet->SetName(name);
  return *sheet;
}

// Band 1 A1:D3 title and column heads, band 2 A4:D4 one line per person,
// band 3 A5:D6 totals; a second sheet without bands is kept as it stands.
void MakeStaff(rz::TXLSWorkbook& book) {
  IXLSWorksheet& sheet = FirstSheet(book, u"Сотрудники");
  PutRow(sheet, 1, {u"Сотрудники отдела", u"#dept.name"});
  PutRow(sheet, 2, {u"Этаж", u"#dept.floor"});
  PutRow(sheet, 3, {u"ФИО", u"Должность", u"Телефон", u"Оклад"});
  PutRow(sheet, 4, {u"#staff.name", u"#staff.position", u"#staff.phone", u"#staff.salary"});
  PutRow(sheet, 5, {u"Всего сотрудников", u"#totals.people", u"Фонд оплаты", u"#totals.salaries"});
  SetRowHeight(sheet, 1, 24);
  SetRowHeight(sheet, 3, 18);
  SetRowHeight(sheet, 6, 30);
  SetColumnWidths(sheet, {30, 24, 12, 14});

  IXLSWorksheet* note = book.GetWorkSheets().Add();
  note->SetName(u"Справка");
  PutRow(*note, 1, {u"Лист без бэндов переходит в отчет как есть, вместе с метками:"});
  PutRow(*note, 2, {u"#staff.name"});
}

// One band B2:C5, a card of four lines, three cards across; the last line is
// completed with empty cards.
void MakeCards(rz::TXLSWorkbook& book) {
  IXLSWorksheet& sheet = FirstSheet(book, u"Карточки");
  PutRow(sheet, 2, {u"#cards.name"}, 2);
  PutRow(sheet, 3, {u"Должность", u"#cards.position"}, 2);
  PutRow(sheet, 4, {u"Отдел", u"#cards.dept"}, 2);
  PutRow(sheet, 5, {u"Телефон", u"#cards.phone"}, 2);
  SetRowHeight(sheet, 2, 20);
  SetColumnWidths(sheet, {2, 12, 22, 12, 22, 12, 22});
}

// Band 1 A1:C2 a department's heading, band 2 A3:C3 its people (the detail
// table), band 3 A4:C5 its closing lines, which returns to band 1 for the
// next department.
void MakeDepts(rz::TXLSWorkbook& book) {
  IXLSWorksheet& sheet = FirstSheet(book, u"Отделы");
  PutRow(sheet, 1, {u"#depts.name", u"этаж", u"#depts.floor"});
  PutRow(sheet, 2, {u"ФИО", u"Должность", u"Оклад"});
  PutRow(sheet, 3, {u"#people.name", u"#people.position", u"#people.salary"});
  PutRow(sheet, 4, {u"Конец списка отдела", u"#depts.name"});
  SetRowHeight(sheet, 1, 22);
  SetColumnWidths(sheet, {30, 24, 14});
}

bool Save(void (*make)(rz::TXLSWorkbook&), const std::string& folder, const char* name) {
  rz::IXLSWorkBook book = rz::MakeXLS<rz::TXLSWorkbook>();
  make(*book);
  const std::string path = folder + "/" + name;
  const int result = book->SaveAs(rz::Utf8ToWide(path), rz::xlBiff8Format);
  if (result != 1) std::fprintf(stderr, "make_templates: %s not written (result %d)\n", path.c_str(), result);
  return result == 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_templates FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  const bool ok = Save(MakeStaff, folder, "staff.xls") & Save(MakeCards, folder, "cards.xls") &
                  Save(MakeDepts, folder, "depts.xls");
  return ok ? 0 : 1;
}
