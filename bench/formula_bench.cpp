// Formula engine throughput: compiling and rendering text, BIFF8 tokens, and
// evaluating a long running-total chain in both directions.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "../tests/formula/fakebook.h"

namespace rz::test {
namespace {

// Measures three formula paths on fake books: text compiled and rendered back, compiled formulas
// stored as tokens and translated back, and a running total of 100,000 cells evaluated from either
// end. The first two draw on the same generated mix of texts, prepared before the timed loop. The
// two chain runs share one book, built on the first call and kept for the process. Rates count
// formulas or cells, not passes.
constexpr int kFormulas = 100000;

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::vector<WideString> MixedFormulas() {
  const char* shapes[] = {
      "SUM(A%d:B%d;5)*2",         "IF(A%d>B%d;\"yes\";\"no\")", "$A$1+A%d/3-B%d^2",
      "'Data Sheet'!C%d&\"x\"",   "ROUND(Sheet1!A%d*1.5%%;2)",  "AVERAGE(A%d:A%d)<=10",
      "-(A%d+0.000001)*1E10+B%d", "SUM('Data Sheet:Sheet1'!A%d)", "A%d<>B%d"};
  std::vector<WideString> out;
  char buffer[128];
  for (int i = 0; i < kFormulas; ++i) {
    // Rows run from 1 to 60000 and then start again, while the shape changes with every i. For i =
    // 60000 the row is 1 and the shape is 6, giving -(A1+0.000001)*1E10+B2.
    const int row = i % 60000 + 1;
    // Shapes with a single %d leave the second argument unused, which printf allows.
    std::snprintf(buffer, sizeof buffer, shapes[i % 9], row, row + 1);
    out.push_back(Utf8ToWide(buffer));
  }
  return out;
}

void BM_CompileAndRender(benchmark::State& State) {
  TFakeBook book({u"Sheet1", u"Data Sheet"});
  const std::vector<WideString> texts = MixedFormulas();
  size_t chars = 0;
  for (auto _ : State) {
    for (const auto& text : texts) {
      auto f = book.Calc.GetCompiledFormula(text, 0);
      if (!f) {
        State.SkipWithError("a formula did not compile");
        return;
      }
      const WideString back = book.Calc.GetUnCompiledFormula(*f, 0, 0);
      chars += back.size();
      benchmark::DoNotOptimize(back.data());
    }
  }
  State.SetItemsProcessed(State.iterations() * kFormulas);
  State.counters["peak_MB"] = PeakMegabytes();
  benchmark::DoNotOptimize(chars);
}
BENCHMARK(BM_CompileAndRender)->Unit(benchmark::kMillisecond);

void BM_Biff8EncodeDecode(benchmark::State& State) {
  TFakeBook book({u"Sheet1", u"Data Sheet"});
  std::vector<std::unique_ptr<TXLSCompiledFormula>> formulas;
  for (const auto& text : MixedFormulas()) formulas.push_back(book.Calc.GetCompiledFormula(text, 0));
  // Runs once, after all formulas are compiled and before the first is stored.
  book.Extern.CreateReferredList();
  for (auto _ : State) {
    for (const auto& f : formulas) {
      std::unique_ptr<TXLSBlob> blob;
      book.Calc.GetStoreData(*f, 0, 0, 0, blob);
      auto back = book.Calc.GetTranslatedFormula(*blob, 0, 0x600);
      benchmark::DoNotOptimize(back.get());
    }
  }
  State.SetItemsProcessed(State.iterations() * kFormulas);
  State.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_Biff8EncodeDecode)->Unit(benchmark::kMillisecond);

// B1 = A1, B(n) = B(n-1) + A(n): each cell depends on the one above.
TFakeBook& RunningTotals() {
  static TFakeBook book({u"Sheet1"});
  static bool built = false;
  if (!built) {
    for (int r = 0; r < kFormulas; ++r) book.Set(1, r, 0, 1.0);
    book.SetFormula(1, 0, 1, u"A1");
    for (int r = 1; r < kFormulas; ++r) {
      // r is zero-based but cell names are one-based, so r is also the name of the row above: r =
      // 1 puts B1+A2 into B2.
      const std::string n = std::to_string(r);
      book.SetFormula(1, r, 1, Utf8ToWide("B" + n + "+A" + std::to_string(r + 1)));
    }
    built = true;
  }
  return book;
}

void Chain(benchmark::State& State, bool TopDown) {
  TFakeBook& book = RunningTotals();
  int32_t failures = 0;
  double last = 0;
  for (auto _ : State) {
    // Raised once per pass, before its first Eval, and left alone while the chain is evaluated.
    ++book.ChangeID;
    Variant v;
    for (int i = 0; i < kFormulas; ++i) {
      // Bottom-up starts at row index 99999, whose value depends on every row above it, so the
      // first Eval faces the whole chain.
      const int row = TopDown ? i : kFormulas - 1 - i;
      if (book.Eval(1, row, 1, v) != 1) ++failures;
      // Column A is all ones, so the last total should be 100000 in both directions.
      if (row == kFormulas - 1) last = v.AsDouble();
    }
  }
  State.SetItemsProcessed(State.iterations() * kFormulas);
  State.counters["failures"] = failures;
  State.counters["last_total"] = last;
  State.counters["peak_MB"] = PeakMegabytes();
}

void BM_ChainTopDown(benchmark::State& State) { Chain(State, true); }
void BM_ChainBottomUp(benchmark::State& State) { Chain(State, false); }
BENCHMARK(BM_ChainTopDown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainBottomUp)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rz::test

BENCHMARK_MAIN();
