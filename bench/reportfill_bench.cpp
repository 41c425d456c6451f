// The template filler end to end: a one-row band of 10 fields over N records
// of a SQLite report bank, filled from an .xls template and saved as .xls,
// beside the baseline of writing the same N x 10 values straight into a
// workbook and saving it. The report should cost at most twice the baseline
// and stay linear in N (compare the 6,000 and 60,000 runs).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "model/xlsrange.h"
#include "model/xlsworkbook.h"
#include "platform/sqliteconnection.h"
#include "platform/ui_scripted.h"
#include "report/ReportExcel.h"
#include "report/dm_unit.h"
#include "report/main_vars.h"

namespace {

using namespace rz;
namespace fs = std::filesystem;

constexpr int kFields = 10;
constexpr int kMaxRecords = 60000;

// The bank, the template and the output folder, made once per process.
class TBenchReport {
 public:
  TBenchReport() : FDir(fs::temp_directory_path() / ("rz_fill_bench_" + std::to_string(getpid()))) {
    fs::create_directories(FDir);
    MakeBank();
    FTemplateResult = MakeTemplate();
  }
  ~TBenchReport() { fs::remove_all(FDir); }

  WideString Folder() const { return Utf8ToWide(FDir.string() + "/"); }
  WideString BankPath() const { return Utf8ToWide((FDir / "bank.sqlite").string()); }
  int TemplateResult() const { return FTemplateResult; }

 private:
  void MakeBank() {
    TSQLiteConnection db(BankPath(), TSQLiteConnection::TOpenMode::Create);
    db.ExecuteScript(Utf8ToWide(ReadSchema()));
    db.StartTransaction();
    db.ExecuteScript(
        u"CREATE TABLE big (f1 INTEGER, f2 TEXT, f3 REAL, f4 TEXT, f5 INTEGER, f6 REAL, f7 TEXT, f8 INTEGER,"
        u" f9 TEXT, f10 REAL);"
        u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        IntToStr(kMaxRecords) +
        u") INSERT INTO big SELECT i, 'name ' || i, i * 0.25, 'город', i % 7, i / 3.0, 'x' || (i % 100), i * 2,"
        u" 'улица ' || (i % 1000), i * 1.5 FROM n;"
        u"INSERT INTO vyk_reports (id, report_name, report_templ_excel, report_sign)"
        u" VALUES (1, 'big', 'big.xls', '#');"
        u"INSERT INTO vyk_reports_queries (id, query_name, query_sql)"
        u" VALUES (1, 'big', 'SELECT * FROM big WHERE f1 <= CAST(:str AS integer) ORDER BY f1');"
        u"INSERT INTO vyk_reports_tables (id, report_id, table_num, query_id) VALUES (1, 1, 1, 1);"
        u"INSERT INTO vyk_reports_bands (report_id, band_sheet, band_num, band_region, band_table,"
        u" band_block_count) VALUES (1, 1, 1, 'A2:J2', 1, 1);");
    db.Commit();
  }

  // The schema of the repository this program was built from.
  static std::string ReadSchema() {
    const fs::path schema = fs::path(__FILE__).parent_path().parent_path() / "sql" / "reportbank_sqlite.sql";
    TFileStream in(Utf8ToWide(schema.string()), fmOpenRead);
    return in.ReadAll();
  }

  // A head row and the band row of markers #big.f1 .. #big.f10.
  int MakeTemplate() {
    IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
    IXLSWorksheet* sheet = book->GetWorkSheets().Count() ? book->GetWorkSheets().Get(1) : book->GetWorkSheets().Add();
    for (int c = 1; c <= kFields; ++c) {
      FGetRowColRange(*sheet, 1, c, 1, c)->SetValue(Variant(u"field " + IntToStr(c)));
      FGetRowColRange(*sheet, 2, c, 2, c)->SetValue(Variant(u"#big.f" + IntToStr(c)));
    }
    return book->SaveAs(Folder() + u"big.xls", xlBiff8Format);
  }

  fs::path FDir;
  int FTemplateResult = 0;
};

TBenchReport& Report() {
  static TBenchReport report;
  return report;
}

void BM_ReportFill(benchmark::State& state) {
  TBenchReport& report = Report();
  if (report.TemplateResult() != 1) {
    state.SkipWithError("the template could not be saved as .xls");
    return;
  }
  auto* ui = new TScriptedUI;
  std::unique_ptr<TUserInterface> previous = SetUI(std::unique_ptr<TUserInterface>(ui));
  Server.clear();
  Database = report.BankPath();
  UserName = u"bench";
  Password.clear();
  TemplatePath = report.Folder();
  ReportPath = report.Folder();
  ReportName = u"big";
  ReportFile = u"out.xls";
  ParamString = IntToStr(state.range(0));
  for (auto _ : state) {
    RunReportString();
    if (!Success) {
      const std::vector<WideString> messages = ui->Messages();
      state.SkipWithError(messages.empty() ? "the report failed" : WideToUtf8(messages.back()).c_str());
      break;
    }
  }
  SetUI(std::move(previous));
  state.SetItemsProcessed(state.iterations() * state.range(0) * kFields);
}

// The same values written cell by cell into a new workbook and saved.
void BM_DirectWrite(benchmark::State& state) {
  TBenchReport& report = Report();
  const WideString target = report.Folder() + u"direct.xls";
  for (auto _ : state) {
    IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
    IXLSWorksheet* sheet = book->GetWorkSheets().Count() ? book->GetWorkSheets().Get(1) : book->GetWorkSheets().Add();
    for (int r = 1; r <= state.range(0); ++r) {
      const Variant values[kFields] = {Variant(r), Variant(u"name " + IntToStr(r)), Variant(r * 0.25),
                                       Variant(WideString(u"город")), Variant(r % 7), Variant(r / 3.0),
                                       Variant(u"x" + IntToStr(r % 100)), Variant(r * 2),
                                       Variant(u"улица " + IntToStr(r % 1000)), Variant(r * 1.5)};
      for (int c = 0; c < kFields; ++c) FGetRowColRange(*sheet, r, c + 1, r, c + 1)->SetValue(values[c]);
    }
    if (book->SaveAs(target, xlBiff8Format) != 1) {
      state.SkipWithError("the workbook could not be saved as .xls");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * kFields);
}

BENCHMARK(BM_ReportFill)->Arg(6000)->Arg(kMaxRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectWrite)->Arg(6000)->Arg(kMaxRecords)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
