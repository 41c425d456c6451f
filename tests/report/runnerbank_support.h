// The report bank of the runner tests: a SQLite file with the schema and one
// report, removed with the object.
#pragma once

#include "bank_support.h"

namespace rz::test {

// One report "loop" over the table "vals" (SELECT :p, :n), with the loop
// parameter p and the plain parameter n; the user "tester" has stored n = N,
// a non-loop p = old and three loop rows A, B, C named a.txt, b and c.xlsx.
inline const char* const kRunnerBank = R"(
INSERT INTO vyk_reports (id, report_name, report_fullname, report_templ_excel, report_sign)
VALUES (1, 'loop', 'Отчет по циклу', 't.xls', '#');
INSERT INTO vyk_reports_queries (id, query_name, query_sql) VALUES (1, 'vals', 'SELECT :p AS p, :n AS n');
INSERT INTO vyk_reports_tables (id, report_id, table_num, query_id, master_num) VALUES (1, 1, 1, 1, NULL);
INSERT INTO vyk_reports_params (report_id, param_num, param_name, param_type, param_while)
VALUES (1, 1, 'p', 0, 1), (1, 2, 'n', 0, 0);
INSERT INTO vyk_reports_user_params VALUES
  ('tester', 'loop', 'n', 'N', 0, NULL),
  ('tester', 'loop', 'p', 'old', 0, NULL),
  ('tester', 'loop', 'p', 'A', 1, 'a.txt'),
  ('tester', 'loop', 'p', 'B', 1, 'b'),
  ('tester', 'loop', 'p', 'C', 1, 'c.xlsx');
)";

class TRunnerBank {
 public:
  TRunnerBank() { Exec(Utf8ToWide(kRunnerBank)); }
  WideString Path() const { return FBank.Login().Database; }
  void Exec(const WideString& script) { FBank.Exec(script); }

 private:
  TTestBank FBank{TBankBackend::SQLite, u"tester"};
};

}  // namespace rz::test
