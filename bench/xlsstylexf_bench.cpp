// Find-or-add of cell formats: 1,000,000 lookups of XFs drawn from 1,000 (and
// 10,000) distinct formats must cost the same per lookup (a hash lookup, not
// a scan). std::unordered_map doing the same lookups is the reference.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "model/xlsstylexf.h"

namespace {

// Times a million format lookups per iteration in three ways: find-or-add on the style table with
// ready-made keys, the same kind of keys in a std::unordered_map, and number-format changes made
// through the style table. All three step through their formats with a stride instead of in order.
// In the two style-table runs the index returned by one call is the starting format of the next.
constexpr int kLookups = 1000000;

std::unique_ptr<rz::TXLSStyleXF> DistinctXF(int k) {
  auto x = rz::TXLSStyleXFs::CreateNewXFormat();
  // This field alone keeps formats for different k apart, since font and alignment repeat every 4
  // and 8.
  x->FNumFormatIndex = 164 + k;
  x->FFontIndex = k % 4;
  x->FHorAlign = static_cast<uint8_t>(k % 8);
  x->FUsedAttributes = rz::UsedNumFormat;
  return x;
}

void ReportPeakMemory(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_XFFindOrAdd(benchmark::State& state) {
  const int distinct = static_cast<int>(state.range(0));
  rz::TXLSColorManager colors;
  colors.SetPaletteXL97();
  rz::TXLSStyleXFs xfs(colors);
  xfs.CreateDefault();
  std::vector<std::unique_ptr<rz::TXLSStyleXF>> keys;
  for (int k = 0; k < distinct; ++k) {
    keys.push_back(DistinctXF(k));
    // The table receives a clone, and the original stays in keys for the lookups.
    xfs.SetXF(-1, rz::CloneAs(*keys.back()));
  }
  for (auto _ : state) {
    int index = 0;
    // The product reaches 7,918,992,081, hence the 64-bit type. 7919 shares no factor with 1000 or
    // 10000, so every key comes up once before any repeats: 0, 919, 838 and so on for 1000.
    for (int n = 0; n < kLookups; ++n) index = xfs.SetKey(index, *keys[static_cast<size_t>((int64_t{n} * 7919) % distinct)]);
    benchmark::DoNotOptimize(index);
  }
  // A total above 21 plus the distinct formats means a lookup added an entry instead of finding
  // one.
  if (xfs.Count() != 21 + distinct) state.SkipWithError("find-or-add added a format");
  state.SetItemsProcessed(state.iterations() * kLookups);
  ReportPeakMemory(state);
}
BENCHMARK(BM_XFFindOrAdd)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

struct KeyHash {
  size_t operator()(const rz::TXLSStyleXF* k) const { return k->_GetHashCode(); }
};
// Compares contents, not addresses, so a separate but equal format finds the stored one.
struct KeyEqual {
  bool operator()(const rz::TXLSStyleXF* a, const rz::TXLSStyleXF* b) const { return a->_Equals(b); }
};

void BM_UnorderedMapReference(benchmark::State& state) {
  const int distinct = static_cast<int>(state.range(0));
  // The map holds bare pointers into stored, which is declared before it and so outlives it. keys
  // holds equal copies, so a lookup cannot succeed by address.
  std::vector<std::unique_ptr<rz::TXLSStyleXF>> stored, keys;
  std::unordered_map<const rz::TXLSStyleXF*, int, KeyHash, KeyEqual> map;
  for (int k = 0; k < distinct; ++k) {
    stored.push_back(DistinctXF(k));
    keys.push_back(DistinctXF(k));
    map.emplace(stored.back().get(), k);
  }
  for (auto _ : state) {
    int index = 0;
    // There is no test for end(), because every key has an equal entry in the map.
    for (int n = 0; n < kLookups; ++n) index = map.find(keys[static_cast<size_t>((int64_t{n} * 7919) % distinct)].get())->second;
    benchmark::DoNotOptimize(index);
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
  ReportPeakMemory(state);
}
BENCHMARK(BM_UnorderedMapReference)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The range-facing path: a formatting change per cell on formats drawn from
// 1,000 distinct ones (clone, change, find-or-add).
void BM_XFSetNumFormatPerCell(benchmark::State& state) {
  rz::TXLSColorManager colors;
  colors.SetPaletteXL97();
  rz::TXLSStyleXFs xfs(colors);
  xfs.CreateDefault();
  std::vector<int> formats;
  // The pair of zero count and hash count is unique for each k: 0 gives 0.0 and 31 gives 0.00#.
  for (int k = 0; k < 1000; ++k) formats.push_back(xfs.GetFormats().AddValue(u"0." + rz::WideString(k % 30 + 1, u'0') + rz::WideString(k / 30, u'#')));
  for (auto _ : state) {
    int index = 0;
    for (int n = 0; n < kLookups; ++n) index = xfs.SetNumFormatIndex(index, formats[static_cast<size_t>((int64_t{n} * 7919) % 1000)], false);
    benchmark::DoNotOptimize(index);
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
  ReportPeakMemory(state);
}
BENCHMARK(BM_XFSetNumFormatPerCell)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
