#!/usr/bin/env bash
# Runs every benchmark case against a PostgreSQL 15 cluster of its own, each beside its peer in the
# same run, and prints one table: case, ours, the reference, ratio, our peak memory. The refresh also
# runs through a proxy that delays each direction by 5 ms. The window's own cases (a key to repaint,
# Ctrl+Space to the pop-up, a click on "Refresh all" to its first lookup, the start to the first paint)
# run offscreen. With --plot FILE.png it also draws cost
# against size for the cases that grow (gnuplot).
#   bash scripts/bench.sh [--plot docs/performance.png] [--results FILE]
set -euo pipefail
cd "$(dirname "$0")/.."

plot=""
results=$(mktemp)
while (($#)); do
  case "$1" in
  --plot) plot=$2; shift 2 ;;
  --results) results=$2; shift 2 ;;
  *) echo "usage: bench.sh [--plot FILE.png] [--results FILE]" >&2; exit 2 ;;
  esac
done

bash scripts/install-deps.sh
# Only the plot needs gnuplot; it is not a dependency of the program.
if [ -n "$plot" ] && ! command -v gnuplot >/dev/null; then
  sudo_cmd=(); [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends gnuplot-nox
fi

build=${TOVALIN_BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_cases bench_refresh bench_window_typing bench_window_completion \
  bench_window_refresh_start bench_window_start >/dev/null

cluster=$(mktemp -d "${TMPDIR:-/tmp}/tovalin-bench-cluster.XXXXXX")
proxy_pid=""
cleanup() {
  [ -z "$proxy_pid" ] || kill "$proxy_pid" 2>/dev/null || true
  bash scripts/pg-cluster.sh stop "$cluster" || true
  rm -rf "$cluster"
}
trap cleanup EXIT
TOVALIN_CLUSTER_OPTIONS="-c fsync=off -c shared_preload_libraries=pg_stat_statements -c pg_stat_statements.track_planning=on -c max_locks_per_transaction=1024" \
  bash scripts/pg-cluster.sh start "$cluster" >/dev/null
# shellcheck disable=SC1091
source "$cluster/env"
server_port=$PGPORT
psql_quiet() { psql -X -q -v ON_ERROR_STOP=1 "$@" >/dev/null; }

# Rows: five columns, each shuffled on its own, so that no sort starts from sorted input. Every column
# draws from a hash of the row number and a salt of its own, and the rows are stored in the order of a
# third hash: random() would not do, since the server computes it once per row for the select list and
# an ORDER BY random() alike, and the columns would come out sorted.
psql_quiet -d postgres -c "CREATE DATABASE bench"
sizes=(10000 100000 1000000)
psql_quiet -d bench -c "CREATE FUNCTION pg_temp.h(g int, salt text) RETURNS bigint IMMUTABLE LANGUAGE sql
    AS \$\$ SELECT ('x' || substr(md5(g::text || salt), 1, 12))::bit(48)::bigint \$\$;
  CREATE TABLE rows_1000000 AS SELECT g AS id, ((pg_temp.h(g, 'n') % 1000000000000) / 1000.0)::numeric(12, 3) AS n,
    now() - (pg_temp.h(g, 'ts') % 315360000) * interval '1 second' AS ts,
    (ARRAY['Apple', 'apple', 'Äpfel', 'zebra', 'Zürich', 'côte', 'cote', 'résumé', 'Straße', 'ol'])[1 + pg_temp.h(g, 'w') % 10]
      || ' ' || md5(g::text) AS t,
    'note ' || pg_temp.h(g, 'note') % 1000 AS note
  FROM generate_series(1, 1000000) g ORDER BY pg_temp.h(g, 'order')"
for n in 10000 100000; do
  psql_quiet -d bench -c "CREATE TABLE rows_$n AS SELECT * FROM rows_1000000 LIMIT $n"
done
psql_quiet -d bench -c "VACUUM ANALYZE"
# The check of the claim above: the statistics' correlation of a column with the storage order is 1 for
# sorted input and -1 for reversed; shuffled, it is near 0.
ordered=$(psql -X -At -d bench -c "SELECT tablename || '.' || attname || ' ' || round(correlation::numeric, 3)
  FROM pg_stats WHERE tablename LIKE 'rows\\_%' AND abs(correlation) > 0.05")
if [ -n "$ordered" ]; then
  echo "bench.sh: columns not shuffled (correlation with the storage order above 0.05):" >&2
  echo "$ordered" >&2
  exit 1
fi

# Schemas: N tables of five columns, and a few objects of every other kind for the tree.
tables=(100 1000 5000)
for n in "${tables[@]}"; do
  psql_quiet -d postgres -c "CREATE DATABASE tables_$n"
  psql_quiet -d "tables_$n" -c "CREATE EXTENSION pg_stat_statements" -c "DO \$\$ BEGIN
    FOR i IN 1..$n LOOP
      EXECUTE format('CREATE TABLE table_%s(id int PRIMARY KEY, name varchar(40), qty int, price numeric(10, 2), note text)', i);
    END LOOP;
    FOR i IN 1..10 LOOP
      EXECUTE format('CREATE VIEW view_%s AS SELECT id, name FROM table_%s', i, i);
      EXECUTE format('CREATE FUNCTION fn_%s(a int) RETURNS int LANGUAGE sql AS ''SELECT a + %s''', i, i);
      EXECUTE format('CREATE SEQUENCE seq_%s', i);
    END LOOP;
    FOR i IN 1..5 LOOP
      EXECUTE format('CREATE TYPE pair_%s AS (l int, r text)', i);
      EXECUTE format('CREATE DOMAIN positive_%s AS int CHECK (VALUE > 0)', i);
    END LOOP;
  END \$\$"
done

proxy_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
count_file="$cluster/round-trips"
python3 bench/delay_proxy.py "$proxy_port" 127.0.0.1 "$server_port" 5 "$count_file" &
proxy_pid=$!
for _ in $(seq 50); do [ -s "$count_file" ] && break; sleep 0.1; done

: >"$results"
row() { # case size ours reference peak [round trips]
  echo "$*" >>"$results"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

for n in "${sizes[@]}"; do
  read -r o r m < <(PGDATABASE=bench "$build/bench/bench_cases" open "$n")
  row open "$n" "$o" "$r" "$m"
  for c in id n ts t; do
    read -r o r m < <(PGDATABASE=bench "$build/bench/bench_cases" sort "$n" "$c")
    row "sort_$c" "$n" "$o" "$r" "$m"
  done
  read -r o r m < <(PGDATABASE=bench "$build/bench/bench_cases" export "$n")
  row export "$n" "$o" "$r" "$m"
done
for n in "${tables[@]}"; do
  read -r o r m < <(PGDATABASE="tables_$n" "$build/bench/bench_cases" completion "$n")
  row completion "$n" "$o" "$r" "$m"
  read -r o r m t b < <(PGDATABASE="tables_$n" QT_QPA_PLATFORM=offscreen "$build/bench/bench_refresh" "$count_file")
  row refresh_loopback "$n" "$o" "$r" "$m" "$t"
  row refresh_backend "$n" "$o" "$b" "$m" "$t"
  read -r o r m t _ < <(PGDATABASE="tables_$n" PGPORT=$proxy_port SERVER_PORT=$server_port \
    QT_QPA_PLATFORM=offscreen "$build/bench/bench_refresh" "$count_file")
  row refresh_proxy "$n" "$o" "$r" "$m" "$t"
done

# The window's own cases. Typing: each key at the end and at the start of a 10 MB script beside the
# same key in a 9-character script.
while read -r key where o r; do
  row "typing_${key}_$where" 10 "$o" "$r" 0
done < <(QT_QPA_PLATFORM=offscreen "$build/bench/bench_window_typing" 10 9 2>/dev/null |
  awk '$1 == "key" { print $2, $5, $9, $10 }')
# Ctrl+Space after "tab" to the pop-up painted, beside the same at 100 tables.
small=""
while read -r n o _ _ _ lost; do
  [ -n "$small" ] || small=$o
  [ "$lost" = 0 ] || { echo "bench.sh: $lost key presses lost while the pop-up opened at $n tables" >&2; exit 1; }
  row completion_popup "$n" "$o" "$small" 0
done < <(QT_QPA_PLATFORM=offscreen "$build/bench/bench_window_completion" 9 "${tables[@]}" 2>/dev/null)
# A click on "Refresh all" to the first lookup on its way, beside the click to the progress bar painted.
while read -r n o r _; do
  row refresh_start "$n" "$o" "$r" 0
done < <(QT_QPA_PLATFORM=offscreen "$build/bench/bench_window_refresh_start" 9 "${tables[@]}" 2>/dev/null)
read -r o r < <(QT_QPA_PLATFORM=offscreen "$build/bench/bench_window_start" 15 2>/dev/null)
row start 0 "$o" "$r" 0

describe() {
  case "$1" in
  open) echo "open $2 rows x 5 columns|psql -A" ;;
  sort_id) echo "sort $2 int4|server ORDER BY" ;;
  sort_n) echo "sort $2 numeric|server ORDER BY" ;;
  sort_ts) echo "sort $2 timestamptz|server ORDER BY" ;;
  sort_t) echo "sort $2 text (en-US)|server ORDER BY, ICU en-US" ;;
  export) echo 'CSV export of a stored '"$2"'-row table, end to end|psql \copy' ;;
  completion) echo "completion rebuild, $2 tables|first rebuild after a refresh" ;;
  refresh_loopback) echo "refresh, $2 tables, loopback|server's own time (pg_stat_statements: planning and executing)" ;;
  refresh_backend) echo "refresh, $2 tables, loopback|server's own time (the backend's CPU time)" ;;
  refresh_proxy) echo "refresh, $2 tables, 5 ms each way|server's own time" ;;
  typing_*) echo "key $(cut -d_ -f2 <<<"$1") at the $(cut -d_ -f3 <<<"$1") of a $2 MB script, to repaint|the same in a 9-character script" ;;
  completion_popup) echo "Ctrl+Space after tab to the pop-up painted, $2 tables|the same at 100 tables" ;;
  refresh_start) echo "click on Refresh all to the first lookup sent, $2 tables|click to the progress bar painted" ;;
  start) echo "start to the first painted window|a bare Qt 6 main window" ;;
  esac
}
echo "machine: $(nproc) cores, $(uname -sr), PostgreSQL $(psql -X -At -d postgres -c 'SHOW server_version')"
echo
echo "| case | ours | reference | ratio | our peak memory |"
echo "|---|---|---|---|---|"
while read -r kind n o r m t; do
  IFS='|' read -r name peer < <(describe "$kind" "$(printf "%'d" "$n")")
  extra=""
  [ "$kind" != refresh_proxy ] || extra=", $t round trips"
  memory="$((m / 1024)) MiB"
  [ "$m" != 0 ] || memory="-"
  echo "| $name | $o ms$extra | $peer $r ms | $(ratio "$o" "$r") | $memory |"
done <"$results"

if [ -n "$plot" ]; then
  data=$(mktemp)
  for kind in open sort_t export refresh_loopback refresh_proxy completion completion_popup; do
    echo "# $kind" >>"$data"
    awk -v k="$kind" '$1 == k { print $2, $3, $4 }' "$results" >>"$data"
    printf '\n\n' >>"$data"
  done
  gnuplot <<GNUPLOT
set terminal png size 1200,560
set output '$plot'
set multiplot layout 1,2
set logscale xy
set grid
set ylabel 'ms'
set key left top box opaque
set xlabel 'rows'
set title 'Results: cost against rows'
plot '$data' index 0 using 1:2 with linespoints lw 2 title 'open, ours', \
     '' index 0 using 1:3 with linespoints dt 2 title 'open, psql -A', \
     '' index 1 using 1:2 with linespoints lw 2 title 'text sort, ours', \
     '' index 1 using 1:3 with linespoints dt 2 title 'text sort, server ORDER BY', \
     '' index 2 using 1:2 with linespoints lw 2 title 'CSV export, ours', \
     '' index 2 using 1:3 with linespoints dt 2 title 'CSV export, psql \copy'
set xlabel 'tables'
set title 'Schema: cost against tables'
set key right bottom
plot '$data' index 3 using 1:2 with linespoints lw 2 title 'refresh, loopback', \
     '' index 4 using 1:2 with linespoints lw 2 title 'refresh, 5 ms each way', \
     '' index 3 using 1:3 with linespoints dt 2 title "refresh, server's own time", \
     '' index 5 using 1:2 with linespoints lw 2 title 'completion rebuild', \
     '' index 5 using 1:3 with linespoints dt 2 title 'completion, first rebuild', \
     '' index 6 using 1:2 with linespoints lw 2 title 'Ctrl+Space to pop-up'
unset multiplot
GNUPLOT
  rm -f "$data"
fi
