// Writing 600,000 cells (60,000 rows x 10 columns: numbers and shared
// strings) as a BIFF8 workbook, beside python3-xlwt writing the same cells;
// the xlwt time is the one that it measures itself around its own work.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "model/xlsworkbook.h"
#include "model/xlsworksheet.h"
#include "platform/streams.h"

namespace {

// The Python command below spells out the factor 10, so a change of kCols has to be carried into
// it or the two benchmarks write different strings.
constexpr int kRows = 60000;
constexpr int kCols = 10;

// Even columns get numbers and odd columns strings. The string index wraps at 5000 and is always
// odd, so 2,500 distinct texts fill 300,000 cells, 120 cells each: row 500, column 1 gives 5001 %
// 5000 and repeats the "s1" of row 0.
rz::IXLSWorkBook FilledBook() {
  rz::IXLSWorkBook book = rz::MakeXLS<rz::TXLSWorkbook>();
  rz::IXLSWorksheet& sheet = *book->GetWorkSheets().Add();
  for (int row = 0; row < kRows; ++row)
    for (int col = 0; col < kCols; ++col) {
      rz::TXLSCellRef* cell = sheet.GetCells().GetOrCreateValue(row, col);
      if (col % 2 == 0)
        cell->SetValue(sheet, rz::Variant(row * 10.0 + col + 0.25));
      else
        cell->SetValue(sheet, rz::Variant(rz::Utf8ToWide("s" + std::to_string((row * kCols + col) % 5000))));
    }
  return book;
}

void BM_WriteBiff8(benchmark::State& state) {
  // Filled once ahead of the loop, so the measured time holds only the save; each pass writes to a
  // new empty stream.
  rz::IXLSWorkBook book = FilledBook();
  for (auto _ : state) {
    rz::TMemoryStream out;
    if (book->SaveAs(out, rz::xlBiff8Format) != 1) state.SkipWithError("save failed");
    benchmark::DoNotOptimize(out.Bytes().data());
  }
  // The rate multiplies this value by the iterations and divides by the time: one save of 600,000
  // cells in 0.2 s shows as 3,000,000.
  state.counters["cells_per_s"] =
      benchmark::Counter(static_cast<double>(kRows) * kCols, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WriteBiff8)->Unit(benchmark::kMillisecond);

// Python starts its clock after the imports, so process start and module loading are left out,
// while filling the sheet and saving it are both counted.
void BM_XlwtWritesTheSameCells(benchmark::State& state) {
  const std::string command =
      "/usr/bin/python3 -c \"import time, io, xlwt\n"
      "t = time.perf_counter()\n"
      "b = xlwt.Workbook(); s = b.add_sheet('Sheet1')\n"
      "for r in range(" + std::to_string(kRows) + "):\n"
      "  row = s.row(r)\n"
      "  for c in range(" + std::to_string(kCols) + "):\n"
      "    row.write(c, r * 10.0 + c + 0.25 if c % 2 == 0 else 's%d' % ((r * 10 + c) % 5000))\n"
      "b.save(io.BytesIO())\n"
      "print(time.perf_counter() - t)\" 2>/dev/null";
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    double seconds = 0;
    // The script's stderr is discarded, so a failure such as an absent xlwt shows only as output
    // without a number.
    const bool ok = pipe && std::fscanf(pipe, "%lf", &seconds) == 1;
    if (pipe) pclose(pipe);
    if (!ok) {
      state.SkipWithError("xlwt did not write the cells");
      // SkipWithError does not leave a range-for loop by itself.
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["cells_per_s"] =
      benchmark::Counter(static_cast<double>(kRows) * kCols, benchmark::Counter::kIsIterationInvariantRate);
}
// UseManualTime makes the SetIterationTime value the reported time; Iterations(1) limits the run
// to one Python process.
BENCHMARK(BM_XlwtWritesTheSameCells)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
