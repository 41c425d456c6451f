// Appending 100 MB to a TXLSBlob in small pieces; std::vector<uint8_t> doing
// the same work is the reference. Both must scale linearly.
#include <benchmark/benchmark.h>

#include <vector>

#include "model/xlsblob.h"

namespace {

// Grows a blob and a vector from empty to about 100 MB in pieces of 2 or 12 bytes. Every iteration
// starts with a new object, so the cost of growing is timed too.
constexpr int64_t kTotal = 100 << 20;

void BM_BlobAppendSmallPieces(benchmark::State& state) {
  const auto piece = static_cast<int>(state.range(0));
  for (auto _ : state) {
    rz::TXLSBlob blob(0);
    // 12 does not divide the total, so that run ends 8 bytes past it.
    for (int64_t n = 0; n < kTotal; n += piece) {
      // The other branch appends 4 + 8 bytes, so 12 is the only other piece size that keeps n in
      // step.
      if (piece == 2) {
        blob.AddWord(static_cast<uint16_t>(n));
      } else {
        blob.AddLong(static_cast<uint32_t>(n));
        blob.AddDouble(static_cast<double>(n));
      }
    }
    benchmark::DoNotOptimize(blob.GetBuff());
  }
  state.SetBytesProcessed(state.iterations() * kTotal);
}
BENCHMARK(BM_BlobAppendSmallPieces)->Arg(2)->Arg(12)->Unit(benchmark::kMillisecond);

void BM_VectorAppendSmallPieces(benchmark::State& state) {
  const auto piece = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::vector<uint8_t> v;
    for (int64_t n = 0; n < kTotal; n += piece) {
      for (int i = 0; i < piece; ++i) v.push_back(static_cast<uint8_t>(n >> i));
    }
    benchmark::DoNotOptimize(v.data());
  }
  state.SetBytesProcessed(state.iterations() * kTotal);
}
BENCHMARK(BM_VectorAppendSmallPieces)->Arg(2)->Arg(12)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
