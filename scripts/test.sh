#!/usr/bin/env bash
# Builds everything and runs every test: once as a normal build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --test
jobs=$(nproc)

# The report-bank tests run against a real PostgreSQL server through psqlODBC:
# a throw-away one on a Unix socket, for the time of the suite.
pg_dir=$(mktemp -d "${TMPDIR:-/tmp}/rz-pg.XXXXXX")
eval "$(bash scripts/pg-test-server.sh start "$pg_dir")"
trap 'bash scripts/pg-test-server.sh stop "$pg_dir"' EXIT

run_suite() {  # build-dir, extra cmake arguments...
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs")
}

# Fuzzes the compound-document reader, the record stream and the whole binary
# reader for a bounded time each, from a corpus seeded with the documents the
# tests build; a finding fails the run. Before the suites, so that CTest's summary ends the output.
run_fuzz() {
  local dir=build-fuzz
  CC=clang CXX=clang++ cmake -S fuzz -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$dir" -j"$jobs"
  rm -rf "$dir/seeds" && mkdir -p "$dir/seeds" "$dir/corpus"
  "$dir/compounddoc_seeds" "$dir/seeds"
  "$dir/compounddoc_fuzz" -max_total_time="${RZ_FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$dir/" "$dir/corpus" "$dir/seeds"
  mkdir -p "$dir/reader-corpus"
  "$dir/xlsread_seeds" "$dir/seeds"
  "$dir/xlsread_fuzz" -max_total_time="${RZ_FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$dir/reader-" "$dir/reader-corpus" "$dir/seeds"
}
if command -v clang++ >/dev/null; then run_fuzz; fi

run_suite build
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp" \
  run_suite build-asan -DRZ_SANITIZE=ON -DRZ_BENCH=OFF
