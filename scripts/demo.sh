#!/usr/bin/env bash
# Installs what is needed, builds the library and its command-line host, and
# runs the demo: the example text in code page 1251 is converted to UTF-8 and
# back through the library's exports.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target rozevuzizo-run

out="$PWD/build/demo"
mkdir -p "$out"
cp examples/demo-cp1251.txt "$out/demo-utf8.txt"
# A Russian locale makes 1251 the ANSI code page.
run() { env LC_ALL=ru_RU.UTF-8 build/rozevuzizo-run "$@"; }
run convert-to-utf8 "$out/demo-utf8.txt"
run convert-utf8-to-ansi "$out/demo-utf8.txt" "$out/demo-cp1251.txt"
cmp examples/demo-cp1251.txt "$out/demo-cp1251.txt"

echo
cat "$out/demo-utf8.txt"
echo
echo "UTF-8 result:            $out/demo-utf8.txt"
echo "Converted back to 1251:  $out/demo-cp1251.txt (identical to examples/demo-cp1251.txt)"
