-- The example report bank: its data tables and three reports, loaded into a
-- SQLite file after sql/reportbank_sqlite.sql. The templates the reports name
-- are made by examples/make_templates.cpp.
--
--   staff  a list with a title: one file per department (loop parameter dept),
--          a page break after the totals line.
--   cards  staff cards three across, the last line completed with empty cards.
--   depts  master/detail: each department with its people and a closing line,
--          continued with band_next, a page break after each department.
CREATE TABLE ex_depts (id integer, name text, floor integer);
CREATE TABLE ex_staff (id integer, dept_id integer, name text, position text, phone text, salary numeric(10,2));
INSERT INTO ex_depts VALUES (1, 'Бухгалтерия', 2), (2, 'Склад', 1), (3, 'Отдел продаж', 3), (4, 'Архив', 0);
INSERT INTO ex_staff VALUES
  (1, 1, 'Иванова Анна', 'главный бухгалтер', '101', 98000),
  (2, 1, 'Петров Илья', 'бухгалтер', '102', 64000),
  (3, 1, 'Смирнова Ольга', 'кассир', '103', 52000),
  (4, 2, 'Кузнецов Олег', 'кладовщик', '201', 47000),
  (5, 2, 'Попов Денис', 'грузчик', '202', 41000),
  (6, 3, 'Соколова Мария', 'руководитель отдела', '301', 105000),
  (7, 3, 'Лебедев Артем', 'менеджер', '302', 72000),
  (8, 3, 'Новикова Елена', 'менеджер', '303', 71000),
  (9, 3, 'Морозов Павел', 'менеджер', '304', 69500),
  (10, 3, 'Волкова Дарья', 'стажер', '305', 38000);

INSERT INTO vyk_reports (id, report_name, report_fullname, report_templ_excel, report_sign) VALUES
  (1, 'staff', 'Сотрудники отдела', 'staff.xls', '#'),
  (2, 'cards', 'Карточки сотрудников', 'cards.xls', '#'),
  (3, 'depts', 'Отделы и сотрудники', 'depts.xls', '#');

INSERT INTO vyk_reports_queries (id, query_name, query_sql) VALUES
  (1, 'dept', 'SELECT name, floor FROM ex_depts WHERE id = CAST(:dept AS integer)'),
  (2, 'staff', 'SELECT name, position, phone, salary FROM ex_staff WHERE dept_id = CAST(:dept AS integer) ORDER BY name'),
  (3, 'totals', 'SELECT COUNT(*) AS people, SUM(salary) AS salaries FROM ex_staff WHERE dept_id = CAST(:dept AS integer)'),
  (4, 'cards', 'SELECT s.name, s.position, s.phone, d.name AS dept FROM ex_staff s JOIN ex_depts d ON d.id = s.dept_id ORDER BY s.id'),
  (5, 'depts', 'SELECT id, name, floor FROM ex_depts ORDER BY id'),
  (6, 'people', 'SELECT dept_id, name, position, salary FROM ex_staff ORDER BY dept_id, name');

INSERT INTO vyk_reports_tables (id, report_id, table_num, query_id, master_num, master_key, detail_key) VALUES
  (1, 1, 1, 1, NULL, NULL, NULL),
  (2, 1, 2, 2, NULL, NULL, NULL),
  (3, 1, 3, 3, NULL, NULL, NULL),
  (4, 2, 1, 4, NULL, NULL, NULL),
  (5, 3, 1, 5, NULL, NULL, NULL),
  (6, 3, 2, 6, 1, 'id', 'dept_id');

-- Regions as the template generator lays the sheets out.
INSERT INTO vyk_reports_bands (id, report_id, band_sheet, band_num, band_region, band_next, band_table,
  band_block_count, band_block_direction, band_block_completion, band_breakpage) VALUES
  (1, 1, 1, 1, 'A1:D3', NULL, 1, 1, 0, 0, 0),
  (2, 1, 1, 2, 'A4:D4', NULL, 2, 1, 0, 0, 0),
  (3, 1, 1, 3, 'A5:D6', NULL, 3, 1, 0, 0, 1),
  (4, 2, 1, 1, 'B2:C5', NULL, 1, 3, 2, 1, 0),
  (5, 3, 1, 1, 'A1:C2', 2, 1, 1, 0, 0, 0),
  (6, 3, 1, 2, 'A3:C3', NULL, 2, 1, 0, 0, 0),
  (7, 3, 1, 3, 'A4:C5', 1, 1, 1, 0, 0, 1);

INSERT INTO vyk_reports_params (report_id, param_num, param_name, param_caption, param_type, param_while) VALUES
  (1, 1, 'dept', 'Отдел', 1, 1);

-- The demo user's stored loop rows: one file per department.
INSERT INTO vyk_reports_user_params (user_name, report_name, param_name, param_value, param_while, report_file) VALUES
  ('demo', 'staff', 'dept', '1', 1, 'staff-accounts'),
  ('demo', 'staff', 'dept', '2', 1, 'staff-store'),
  ('demo', 'staff', 'dept', '3', 1, 'staff-sales'),
  ('demo', 'cards', 'none', '', 0, 'cards'),
  ('demo', 'depts', 'none', '', 0, 'depts');
