-- Report bank schema for SQLite. Flags are integers 0 and 1; texts are UTF-8.
CREATE TABLE vyk_reports (
  id INTEGER PRIMARY KEY,
  report_name TEXT NOT NULL UNIQUE,
  report_fullname TEXT,
  report_templ_excel TEXT,
  report_templ_word TEXT,
  report_templ_pdf TEXT,
  report_templ_html TEXT,
  report_sign TEXT
);
CREATE TABLE vyk_reports_queries (
  id INTEGER PRIMARY KEY,
  query_name TEXT NOT NULL,
  query_sql TEXT
);
CREATE TABLE vyk_reports_tables (
  id INTEGER PRIMARY KEY,
  report_id INTEGER NOT NULL REFERENCES vyk_reports (id),
  table_num INTEGER NOT NULL,
  query_id INTEGER NOT NULL REFERENCES vyk_reports_queries (id),
  master_num INTEGER,
  master_key TEXT,
  detail_key TEXT
);
CREATE TABLE vyk_reports_bands (
  id INTEGER PRIMARY KEY,
  report_id INTEGER NOT NULL REFERENCES vyk_reports (id),
  band_sheet INTEGER NOT NULL,
  band_num INTEGER NOT NULL,
  band_region TEXT,
  band_next INTEGER,
  band_table INTEGER,
  band_block_count INTEGER DEFAULT 1,
  band_block_direction INTEGER DEFAULT 0,
  band_block_completion INTEGER DEFAULT 0,
  band_breakpage INTEGER DEFAULT 0
);
CREATE TABLE vyk_reports_params (
  report_id INTEGER NOT NULL REFERENCES vyk_reports (id),
  param_num INTEGER NOT NULL,
  param_name TEXT NOT NULL,
  param_caption TEXT,
  param_type INTEGER,
  param_query INTEGER,
  param_key TEXT,
  param_visible INTEGER DEFAULT 1,
  param_while INTEGER DEFAULT 0,
  param_equal TEXT
);
CREATE TABLE vyk_reports_user_params (
  user_name TEXT,
  report_name TEXT,
  param_name TEXT,
  param_value TEXT,
  param_while INTEGER DEFAULT 0,
  report_file TEXT
);
CREATE INDEX vyk_reports_user_params_user ON vyk_reports_user_params (user_name, report_name);
