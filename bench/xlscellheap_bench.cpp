// Filling and walking a sheet's cell heap: 1,000,000 cells as 100,000 rows of
// 10 columns (numbers, and strings from a pool of 1,000), and 1,000,000 rows
// of one column. Counters: heap bytes per cell (allocator's bytes in use,
// before and after) and cells per second; a std::map keyed by position does
// the same work as the reference.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <map>

#include "formula/xlscalc.h"
#include "model/xlscellheap.h"
#include "model/xlsrowcolinfo.h"
#include "model/xlssst.h"

namespace rz {
namespace {

// Measures memory and time per cell when a cell heap is filled row by row, then the time to walk a
// filled heap, with an ordered map of numbers as the yardstick. Fill asks the heap for the cell at
// each position and sets its value through a small host, which supplies the string, row and column
// tables and stubs out formulas. The heap is built on that host, so the host is always made first
// and destroyed last.
class TNoFormatRefs : public TXLSFormatRefs {
 public:
  void ReplaceIndex(int32_t, int32_t) override {}
};

class TBenchHost : public TXLSCellHost {
 public:
  TXLSStringTable& GetStringTable() override { return FStrings; }
  TXLSFormatRefs& GetFormatRefs() override { return FRefs; }
  TXLSRowInfoList& GetRowInfoList() override { return FRows; }
  TXLSColumnInfoList& GetColumnInfoList() override { return FCols; }
  void SetWrapText(int32_t, int32_t) override {}
  // The filled cells hold no formulas.
  std::unique_ptr<TXLSCompiledFormula> CompileFormula(const WideString&) override { return nullptr; }
  WideString FormulaText(const TXLSCompiledFormula&, int32_t, int32_t) override { return WideString(); }
  int FormulaValue(TXLSCompiledFormula&, int32_t, int32_t, Variant&) override { return -100; }

  TXLSStringTable FStrings;
  TNoFormatRefs FRefs;
  // FRows and FCols take the address of FRefs, which is declared above them because members are
  // initialised in declaration order.
  TXLSRowInfoList FRows{&FRefs};
  TXLSColumnInfoList FCols{&FRefs};
};

// This is a figure for the whole process, so anything else allocated between two readings is
// counted as well.
size_t HeapInUse() { return mallinfo2().uordblks; }

std::vector<Variant> StringPool() {
  std::vector<Variant> pool;
  for (int i = 0; i < 1000; ++i) pool.emplace_back(Utf8ToWide("text " + std::to_string(i)));
  return pool;
}

void Fill(TBenchHost& host, TXLSCellHeap& heap, int32_t rows, int32_t cols, bool strings) {
  // Built on the first fill and kept, so later fills find it already allocated.
  static const std::vector<Variant> pool = StringPool();
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) {
      TXLSCellRef* cell = heap.GetOrCreateValue(r, c);
      // Odd columns get text and even ones numbers, so a ten-column sheet is half strings.
      if (strings && c % 2) {
        // The row-major position picks the string: row 100, column 3 is cell 1003, which takes
        // entry 3, "text 3".
        cell->SetValue(host, pool[static_cast<size_t>(r * cols + c) % pool.size()]);
      } else {
        cell->SetValue(host, Variant(r * 0.5 + c));
      }
    }
  }
}

void FillBenchmark(benchmark::State& state, int32_t rows, int32_t cols, bool strings) {
  double bytesPerCell = 0;
  for (auto _ : state) {
    const size_t before = HeapInUse();
    auto host = std::make_unique<TBenchHost>();
    auto heap = std::make_unique<TXLSCellHeap>(*host);
    Fill(*host, *heap, rows, cols, strings);
    // Read while host and heap are both alive, so the host's tables count towards the cell cost.
    // Starting the product with a double keeps it out of 32-bit arithmetic. The last iteration's
    // figure is the one reported.
    bytesPerCell = static_cast<double>(HeapInUse() - before) / (double{1} * rows * cols);
    benchmark::DoNotOptimize(heap->GetCellCount());
  }
  state.counters["bytes_per_cell"] = bytesPerCell;
  state.SetItemsProcessed(state.iterations() * rows * cols);
}

void BM_FillNumbers_100000x10(benchmark::State& s) { FillBenchmark(s, 100000, 10, false); }
void BM_FillNumbersAndStrings_100000x10(benchmark::State& s) { FillBenchmark(s, 100000, 10, true); }
void BM_FillNumbers_1000000x1(benchmark::State& s) { FillBenchmark(s, 1000000, 1, false); }
BENCHMARK(BM_FillNumbers_100000x10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillNumbersAndStrings_100000x10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillNumbers_1000000x1)->Unit(benchmark::kMillisecond);

// The writers' walk: rows first..last, each from its first cell to the right.
void BM_WalkRows_100000x10(benchmark::State& state) {
  TBenchHost host;
  TXLSCellHeap heap(host);
  // Filled before the loop, so only the walk is timed.
  Fill(host, heap, 100000, 10, true);
  for (auto _ : state) {
    double sum = 0;
    int64_t cells = 0;
    // GetMaxRow is itself a row to visit, hence the inclusive bound.
    for (int32_t r = heap.GetMinRow(); r <= heap.GetMaxRow(); ++r) {
      for (TXLSCellRef* c = heap.GetFirstRowCell(r); c; c = heap.GetNextRowCell(c)) {
        // String cells are asked for a double too, so each of the million cells costs one read.
        sum += c->GetDoubleValue();
        ++cells;
      }
    }
    benchmark::DoNotOptimize(sum);
    // 100,000 rows of 10 cells must all be reached; a broken link between cells would otherwise
    // just look like a faster walk.
    if (cells != 1000000) state.SkipWithError("walk missed cells");
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_WalkRows_100000x10)->Unit(benchmark::kMillisecond);

// Reference: the same numbers in an ordered map keyed by position.
void BM_ReferenceMapFillAndWalk_100000x10(benchmark::State& state) {
  double bytesPerCell = 0;
  for (auto _ : state) {
    const size_t before = HeapInUse();
    // The map lives inside the iteration, so it is freed before the next reading of the heap.
    std::map<std::pair<int32_t, int32_t>, double> cells;
    for (int32_t r = 0; r < 100000; ++r) {
      for (int32_t c = 0; c < 10; ++c) cells.emplace(std::make_pair(r, c), r * 0.5 + c);
    }
    // Taken after the fill and before the walk; 1e6 is the number of entries.
    bytesPerCell = static_cast<double>(HeapInUse() - before) / 1e6;
    double sum = 0;
    for (const auto& [pos, v] : cells) sum += v;
    benchmark::DoNotOptimize(sum);
  }
  state.counters["bytes_per_cell"] = bytesPerCell;
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_ReferenceMapFillAndWalk_100000x10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rz

BENCHMARK_MAIN();
