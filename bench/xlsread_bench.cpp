// Reading a 600,000-cell workbook (60,000 rows by 10 columns of numbers and
// shared strings, written by xlwt when the benchmark starts) into the model,
// against xlrd reading the same file in the same run. Both report cells per
// second; the reader is to be at least 10 times faster than xlrd and above
// 5 million cells per second on one core.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "biff/xlsread.h"
#include "model/xlsworkbook.h"

namespace {

constexpr int kRows = 60000;
constexpr int kCols = 10;
const char kPython[] = "/usr/bin/python3";

const char kMakeScript[] = R"(
import sys, xlwt
wb = xlwt.Workbook()
ws = wb.add_sheet('Data')
words = ['alpha', 'beta', 'gamma', 'delta', 'epsilon', 'zeta', 'eta', 'theta']
for r in range(%d):
    row = ws.row(r)
    for c in range(%d):
        if c %% 2: row.set_cell_text(c, '%%s %%d' %% (words[(r + c) %% 8], r %% 1000))
        else: row.set_cell_number(c, r * 1.5 + c)
    if r %% 1000 == 0: ws.flush_row_data()
wb.save(sys.argv[1])
)";

// The benchmark file, made once per run; empty when xlwt is missing.
const std::string& BookFile() {
  static const std::string path = [] {
    if (access(kPython, X_OK) != 0) return std::string();
    const std::string dir = (std::filesystem::temp_directory_path() / ("rz_xlsread_bench_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    static const std::string removeAtExit = dir;
    std::atexit([] { std::filesystem::remove_all(removeAtExit); });
    const std::string script = dir + "/make.py", file = dir + "/cells.xls";
    char text[sizeof kMakeScript + 32];
    std::snprintf(text, sizeof text, kMakeScript, kRows, kCols);
    if (FILE* f = std::fopen(script.c_str(), "w")) {
      std::fputs(text, f);
      std::fclose(f);
    }
    const std::string command = std::string(kPython) + " " + script + " " + file + " 2>/dev/null";
    return std::system(command.c_str()) == 0 ? file : std::string();
  }();
  return path;
}

void BM_ReadWorkbook(benchmark::State& state) {
  if (BookFile().empty()) {
    state.SkipWithError("xlwt could not write the workbook");
    return;
  }
  const rz::WideString name = rz::Utf8ToWide(BookFile());
  for (auto _ : state) {
    rz::IXLSWorkBook book = rz::MakeXLS<rz::TXLSWorkbook>();
    int format = 0;
    if (rz::LoadWorkbookFromFile(*book, name, rz::WideString(), format) != 1) {
      state.SkipWithError("the workbook did not load");
      return;
    }
    benchmark::DoNotOptimize(book->GetWorkSheets().Get(1)->GetCells().GetCellCount());
  }
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_ReadWorkbook)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// xlrd in its own process; only its open_workbook call is timed.
void BM_XlrdReadWorkbook(benchmark::State& state) {
  if (BookFile().empty()) {
    state.SkipWithError("xlwt could not write the workbook");
    return;
  }
  const std::string command = std::string(kPython) +
                              " -c \"import sys, time, xlrd\nt = time.perf_counter()\n"
                              "b = xlrd.open_workbook(sys.argv[1])\nprint(time.perf_counter() - t)\" " +
                              BookFile() + " 2>/dev/null";
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    double seconds = 0;
    if (!pipe || std::fscanf(pipe, "%lf", &seconds) != 1) {
      if (pipe) pclose(pipe);
      state.SkipWithError("xlrd did not run");
      return;
    }
    pclose(pipe);
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_XlrdReadWorkbook)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
