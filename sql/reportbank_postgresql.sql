-- Report bank schema for PostgreSQL. Flags are integers 0 and 1.
CREATE TABLE vyk_reports (
  id integer PRIMARY KEY,
  report_name text NOT NULL UNIQUE,
  report_fullname text,
  report_templ_excel text,
  report_templ_word text,
  report_templ_pdf text,
  report_templ_html text,
  report_sign text
);
CREATE TABLE vyk_reports_queries (
  id integer PRIMARY KEY,
  query_name text NOT NULL,
  query_sql text
);
CREATE TABLE vyk_reports_tables (
  id integer PRIMARY KEY,
  report_id integer NOT NULL REFERENCES vyk_reports (id),
  table_num integer NOT NULL,
  query_id integer NOT NULL REFERENCES vyk_reports_queries (id),
  master_num integer,
  master_key text,
  detail_key text
);
CREATE TABLE vyk_reports_bands (
  id integer PRIMARY KEY,
  report_id integer NOT NULL REFERENCES vyk_reports (id),
  band_sheet integer NOT NULL,
  band_num integer NOT NULL,
  band_region text,
  band_next integer,
  band_table integer,
  band_block_count integer DEFAULT 1,
  band_block_direction integer DEFAULT 0,
  band_block_completion integer DEFAULT 0,
  band_breakpage integer DEFAULT 0
);
CREATE TABLE vyk_reports_params (
  report_id integer NOT NULL REFERENCES vyk_reports (id),
  param_num integer NOT NULL,
  param_name text NOT NULL,
  param_caption text,
  param_type integer,
  param_query integer,
  param_key text,
  param_visible integer DEFAULT 1,
  param_while integer DEFAULT 0,
  param_equal text
);
CREATE TABLE vyk_reports_user_params (
  user_name text,
  report_name text,
  param_name text,
  param_value text,
  param_while integer DEFAULT 0,
  report_file text
);
CREATE INDEX vyk_reports_user_params_user ON vyk_reports_user_params (user_name, report_name);
