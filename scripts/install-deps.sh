#!/usr/bin/env bash
# Installs the Debian packages the build, the demo and the tests need.
# Usage: scripts/install-deps.sh [--test]   (--test adds the independent readers and servers)
set -euo pipefail

packages=(build-essential cmake pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libicu-dev libsqlite3-dev sqlite3
  unixodbc-dev tdsodbc odbc-postgresql
  libfreetype-dev libfontconfig-dev
  fonts-liberation2 fonts-crosextra-carlito fonts-crosextra-caladea fonts-dejavu-core)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(python3 python3-xlrd python3-openpyxl python3-olefile libreoffice-calc-nogui postgresql
    libgsf-bin gnumeric python3-msoffcrypto-tool python3-uno clang python3-xlwt libspreadsheet-writeexcel-perl)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
