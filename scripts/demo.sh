#!/usr/bin/env bash
# Installs what is needed, builds the library and its command-line host, and
# runs the demo: the example report bank (examples/reportbank.sql) is loaded
# into a SQLite file, the templates are made by examples/make_templates.cpp,
# and the report "staff" writes one .xls file per department.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target rozevuzizo-run make_templates

demo="$PWD/build/demo"
rm -rf "$demo"
mkdir -p "$demo/templates" "$demo/reports"
cat sql/reportbank_sqlite.sql examples/reportbank.sql | sqlite3 "$demo/reportbank.sqlite"
build/make_templates "$demo/templates"

run_report() {
  build/rozevuzizo-run table --database "$demo/reportbank.sqlite" --user demo --report "$1" \
    --templates "$demo/templates/" --output "$demo/reports/"
}
run_report staff

echo
echo "Report bank:  $demo/reportbank.sqlite"
echo "Templates:    $demo/templates/"
echo "Reports:"
for f in "$demo/reports"/*; do echo "  $f"; done
echo
echo "The other example reports: replace 'staff' by 'cards' or 'depts' in"
echo "  build/rozevuzizo-run table --database $demo/reportbank.sqlite --user demo --report staff \\"
echo "    --templates $demo/templates/ --output $demo/reports/"
