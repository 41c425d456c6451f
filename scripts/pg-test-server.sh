#!/usr/bin/env bash
# Starts or stops a throw-away PostgreSQL server for the tests, listening only
# on a Unix socket in DIR (no TCP), with trust authentication for the role
# "rztest" and password authentication for the role "rzpassword" (password
# "pass;word}", which needs quoting in a connection string). The tests find it
# through RZ_PG_SOCKET_DIR and RZ_PG_PORT.
# Usage: scripts/pg-test-server.sh start DIR [PORT] | stop DIR
set -euo pipefail
action=${1:?start or stop}
dir=${2:?directory}
port=${3:-54329}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[[ -x "$bin/pg_ctl" ]] || { echo "PostgreSQL server binaries not found" >&2; exit 1; }

as_owner() {  # the server refuses to run as root
  if [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case "$action" in
  start)
    mkdir -p "$dir"
    [[ $(id -u) -eq 0 ]] && chown postgres: "$dir"
    as_owner "$bin/initdb" -D "$dir/data" -U rztest --auth=trust -E UTF8 --no-locale >"$dir/initdb.log"
    # No autovacuum: the tests create and drop many small databases at once,
    # and CREATE DATABASE fails when a worker still sits in template1.
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
      -o "-k $dir -c listen_addresses= -p $port -c fsync=off -c autovacuum=off" start >/dev/null
    as_owner "$bin/psql" -q -h "$dir" -p "$port" -U rztest -d postgres \
      -c "CREATE ROLE rzpassword LOGIN SUPERUSER PASSWORD 'pass;word}'" >/dev/null
    as_owner sed -i '1i local all rzpassword scram-sha-256' "$dir/data/pg_hba.conf"
    as_owner "$bin/pg_ctl" -D "$dir/data" reload >/dev/null
    echo "export RZ_PG_SOCKET_DIR=$dir RZ_PG_PORT=$port"
    ;;
  stop)
    as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null || true
    rm -rf "$dir"
    ;;
  *) echo "unknown action $action" >&2; exit 2 ;;
esac
