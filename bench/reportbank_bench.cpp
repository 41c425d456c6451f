// Report-bank data access: materialising a large SQLite result (beside a bare
// sqlite3_step loop over the same rows as the baseline), and walking a local
// master/detail pair, which must stay linear in the rows walked.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/dataset.h"
#include "platform/sqliteconnection.h"

namespace {

using namespace rz;

// Times two dataset jobs on a temporary SQLite file that is created on first use and deleted at
// process exit. One opens and closes a query over a million-row table, next to the same select
// stepped through the C API. The other walks masters and their details through two linked queries.
// The big table is filled once with the bank, while the master and detail tables are emptied and
// refilled before each walk, outside the timed loop.
constexpr int64_t kRows = 1000000;
constexpr int kDetailsPerMaster = 20;

double PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A bank file made once per process, removed at exit.
class TBenchBank {
 public:
  TBenchBank()
      : FPath(std::filesystem::temp_directory_path() /
              ("rz_bench_" + std::to_string(getpid()) + ".sqlite")) {
    TSQLiteConnection db(Path(), TSQLiteConnection::TOpenMode::Create);
    // Without an explicit transaction SQLite would commit after every statement of the script.
    db.StartTransaction();
    // The row limit in this script is a literal and must stay equal to kRows, which the item
    // counts use.
    db.ExecuteScript(
        u"CREATE TABLE big (a INTEGER, b REAL, c TEXT, d TEXT, e INTEGER);"
        u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000)"
        u" INSERT INTO big SELECT i, i * 0.25, 'name ' || i, 'город', i % 7 FROM n;"
        u"CREATE TABLE masters (id INTEGER, grp TEXT, title TEXT);"
        u"CREATE TABLE details (master_id INTEGER, grp TEXT, n INTEGER);");
    db.Commit();
  }
  ~TBenchBank() { std::filesystem::remove(FPath); }

  WideString Path() const { return Utf8ToWide(FPath.string()); }

  // masters rows with kDetailsPerMaster details each, details stored shuffled.
  void FillMasterDetail(int64_t masters) {
    TSQLiteConnection db(Path());
    db.StartTransaction();
    const WideString count = Utf8ToWide(std::to_string(masters));
    // Multiplying by 7919 scatters the details: with 1000 masters, i = 0, 1, 2 go to masters 1,
    // 920 and 839. Each master gets exactly 20 only while the count shares no factor with the
    // prime 7919. The group is computed from the same id as in masters, so both key fields match.
    // The literal 20 must equal kDetailsPerMaster.
    db.ExecuteScript(
        u"DELETE FROM masters; DELETE FROM details;"
        u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + count +
        u") INSERT INTO masters SELECT i, 'g' || (i % 3), 'master ' || i FROM n;"
        u"WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + count +
        u" * 20 - 1) INSERT INTO details SELECT (i * 7919) % " + count +
        u" + 1, 'g' || (((i * 7919) % " + count + u" + 1) % 3), i FROM n;");
    db.Commit();
  }

 private:
  std::filesystem::path FPath;
};

TBenchBank& Bank() {
  static TBenchBank bank;
  return bank;
}

void BM_MaterialiseQuery(benchmark::State& state) {
  TSQLiteConnection db(Bank().Path());
  TDbQuery query(u"big", &db);
  query.SetSQL(u"SELECT a, b, c, d, e FROM big");
  for (auto _ : state) {
    query.Open();
    benchmark::DoNotOptimize(query.RecordCount());
    query.Close();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_MaterialiseQuery)->Unit(benchmark::kMillisecond);

// The same rows read straight through the C API into nothing: the floor.
void BM_BareSqliteStep(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(WideToUtf8(Bank().Path()).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT a, b, c, d, e FROM big", -1, &stmt, nullptr);
  for (auto _ : state) {
    int64_t sum = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      // Asking for the UTF-16 length makes SQLite produce the text in that encoding, so any
      // conversion is part of the floor.
      sum += sqlite3_column_int64(stmt, 0) + sqlite3_column_bytes16(stmt, 2) +
             sqlite3_column_bytes16(stmt, 3);
      benchmark::DoNotOptimize(sqlite3_column_double(stmt, 1));
      benchmark::DoNotOptimize(sqlite3_column_int64(stmt, 4));
    }
    // Puts the finished statement back to its start so the next iteration runs it again.
    sqlite3_reset(stmt);
    benchmark::DoNotOptimize(sum);
  }
  // The statement has to go first, since sqlite3_close refuses a connection that still has one.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BareSqliteStep)->Unit(benchmark::kMillisecond);

// Walks every master and, for each, all its details by two key fields.
void BM_MasterDetailWalk(benchmark::State& state) {
  const int64_t masters = state.range(0);
  Bank().FillMasterDetail(masters);
  TSQLiteConnection db(Bank().Path());
  TDbQuery master(u"masters", &db), detail(u"details", &db);
  master.SetSQL(u"SELECT id, grp, title FROM masters ORDER BY id");
  detail.SetSQL(u"SELECT master_id, grp, n FROM details");
  // Keys pair up by position: id with master_id, grp with grp. The link is set before either query
  // opens.
  detail.SetMasterSource(&master, u"id;grp", u"master_id;grp");
  master.Open();
  detail.Open();
  int64_t walked = 0;
  for (auto _ : state) {
    // Each master step changes which rows the detail query shows, so the inner loop begins again
    // with First.
    for (master.First(); !master.Eof(); master.Next())
      for (detail.First(); !detail.Eof(); detail.Next()) {
        benchmark::DoNotOptimize(detail.FieldValueAt(2).Int);
        ++walked;
      }
  }
  // 1000 masters must give 20,000 rows per pass; an unlinked detail query would give 20,000,000.
  if (walked != state.iterations() * masters * kDetailsPerMaster)
    state.SkipWithError("the walk did not see every detail row");
  state.SetItemsProcessed(walked);
  // N is the number of detail rows walked, 20,000 or 200,000, not the number of masters.
  state.SetComplexityN(masters * kDetailsPerMaster);
}
BENCHMARK(BM_MasterDetailWalk)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
