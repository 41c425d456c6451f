-- A small report bank with its data tables, in SQL that SQLite and
-- PostgreSQL both accept; loaded after the schema of each backend.
CREATE TABLE rz_customers (id integer, region text, name text);
CREATE TABLE rz_orders (id integer, customer_id integer, region text, amount numeric(12,2), placed text);
INSERT INTO rz_customers VALUES (1, 'north', 'Ivanov'), (2, 'north', 'Petrov'), (3, 'south', 'Sidorov'),
  (4, 'north', 'Empty');
INSERT INTO rz_orders VALUES (10, 1, 'north', 100.50, '2017-12-31'), (11, 2, 'north', 20, '2018-01-01'),
  (12, 1, 'north', 7.25, '2018-01-02'), (13, 1, 'south', 999, '2018-01-03'),
  (14, 3, 'south', 5, '2018-01-04');

INSERT INTO vyk_reports (id, report_name, report_fullname, report_templ_excel, report_templ_word,
  report_templ_pdf, report_templ_html, report_sign)
VALUES (1, 'orders', 'Заказы клиентов', 'orders.xls', NULL, NULL, NULL, '#'),
  (2, 'plain', 'Без параметров', 'plain.xlsx', 'w', 'p', 'h', '$');

INSERT INTO vyk_reports_queries (id, query_name, query_sql) VALUES
  (1, 'customers', 'SELECT id, region, name FROM rz_customers WHERE region = :region ORDER BY id'),
  (2, 'orders', 'SELECT customer_id, region, amount FROM rz_orders WHERE amount >= :min_amount ORDER BY id'),
  (3, 'title', 'SELECT :region AS region, :min_amount AS min_amount'),
  (4, 'allorders', 'SELECT id, customer_id FROM rz_orders WHERE CAST(:id AS integer) IS NULL OR customer_id = CAST(:id AS integer) ORDER BY id'),
  (5, 'lookup', 'SELECT region FROM rz_customers GROUP BY region ORDER BY region');

-- Stored out of order: qryTables orders them by table_num.
INSERT INTO vyk_reports_tables (id, report_id, table_num, query_id, master_num, master_key, detail_key)
VALUES (4, 1, 4, 4, 2, 'id', 'customer_id'),
  (2, 1, 2, 1, NULL, NULL, NULL),
  (3, 1, 3, 2, 2, 'id;region', 'customer_id;region'),
  (1, 1, 1, 3, 0, NULL, NULL),
  (5, 2, 1, 5, NULL, NULL, NULL);

INSERT INTO vyk_reports_bands (id, report_id, band_sheet, band_num, band_region, band_next, band_table,
  band_block_count, band_block_direction, band_block_completion, band_breakpage)
VALUES (3, 1, 1, 2, 'A3:C3', NULL, 2, 1, 0, 0, 1),
  (1, 1, 1, 1, 'A1', 2, 1, 1, 0, 0, 0),
  (2, 1, 2, 1, 'B2:D4', NULL, 3, 2, 1, 1, 0);

INSERT INTO vyk_reports_params (report_id, param_num, param_name, param_caption, param_type, param_query,
  param_key, param_visible, param_while, param_equal)
VALUES (1, 1, 'region', 'Регион', 0, 5, 'region', 1, 1, NULL),
  (1, 2, 'min_amount', 'Сумма от', 5, NULL, NULL, 1, 0, ''),
  (1, 3, 'same_region', NULL, NULL, NULL, NULL, 0, 0, 'region'),
  (1, 4, 'since', 'С даты', 3, NULL, NULL, 1, 0, NULL),
  (1, 5, 'flag', 'Флаг', 7, NULL, NULL, 1, 0, NULL),
  (2, 1, 'region', 'Регион', 0, NULL, NULL, 1, 0, NULL);
