-- Report bank schema for SQL Server. Flags are integers 0 and 1; texts are
-- Unicode (nvarchar).
CREATE TABLE vyk_reports (
  id int NOT NULL PRIMARY KEY,
  report_name nvarchar(100) NOT NULL UNIQUE,
  report_fullname nvarchar(255),
  report_templ_excel nvarchar(255),
  report_templ_word nvarchar(255),
  report_templ_pdf nvarchar(255),
  report_templ_html nvarchar(255),
  report_sign nvarchar(10)
);
CREATE TABLE vyk_reports_queries (
  id int NOT NULL PRIMARY KEY,
  query_name nvarchar(100) NOT NULL,
  query_sql nvarchar(max)
);
CREATE TABLE vyk_reports_tables (
  id int NOT NULL PRIMARY KEY,
  report_id int NOT NULL REFERENCES vyk_reports (id),
  table_num int NOT NULL,
  query_id int NOT NULL REFERENCES vyk_reports_queries (id),
  master_num int,
  master_key nvarchar(255),
  detail_key nvarchar(255)
);
CREATE TABLE vyk_reports_bands (
  id int NOT NULL PRIMARY KEY,
  report_id int NOT NULL REFERENCES vyk_reports (id),
  band_sheet int NOT NULL,
  band_num int NOT NULL,
  band_region nvarchar(50),
  band_next int,
  band_table int,
  band_block_count int DEFAULT 1,
  band_block_direction int DEFAULT 0,
  band_block_completion int DEFAULT 0,
  band_breakpage int DEFAULT 0
);
CREATE TABLE vyk_reports_params (
  report_id int NOT NULL REFERENCES vyk_reports (id),
  param_num int NOT NULL,
  param_name nvarchar(100) NOT NULL,
  param_caption nvarchar(255),
  param_type int,
  param_query int,
  param_key nvarchar(100),
  param_visible int DEFAULT 1,
  param_while int DEFAULT 0,
  param_equal nvarchar(100)
);
CREATE TABLE vyk_reports_user_params (
  user_name nvarchar(128),
  report_name nvarchar(100),
  param_name nvarchar(100),
  param_value nvarchar(max),
  param_while int DEFAULT 0,
  report_file nvarchar(255)
);
CREATE INDEX vyk_reports_user_params_user ON vyk_reports_user_params (user_name, report_name);
