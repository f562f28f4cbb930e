#!/usr/bin/env bash
# (scripts/bench.sh runs the side-by-side table of docs/PERFORMANCE.md; this one runs single benchmarks.)
# Builds the benchmarks optimised and without the sanitizers into build-bench/, starts a throwaway
# PostgreSQL 15 cluster of scripts/pg-cluster.sh, and runs them. Nothing here runs in the test suite:
# timings depend on the machine. docs/PERFORMANCE.md records a run.
#   scripts/bench-one.sh                      every benchmark of bench/, one after another
#   scripts/bench-one.sh NAME [ARGUMENTS...]  one (bench_window_statements [runs] [seconds], bench_open...)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${TOVALIN_BENCH_BUILD:-$repo/build-bench}

bash "$repo/scripts/install-deps.sh"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
names=()
arguments=()
if (($# > 0)); then
    names=("bench_${1#bench_}")
    shift
    arguments=("$@")
else
    for source in "$repo"/bench/bench_*.cpp; do
        names+=("$(basename "$source" .cpp)")
    done
fi
cmake --build "$build" --target "${names[@]}"

cluster=$(mktemp -d "${TMPDIR:-/tmp}/tovalin-bench-cluster.XXXXXX")
cleanup() {
    bash "$repo/scripts/pg-cluster.sh" stop "$cluster" || true
    rm -rf "$cluster"
}
trap cleanup EXIT
TOVALIN_CLUSTER_OPTIONS="-c fsync=off" bash "$repo/scripts/pg-cluster.sh" start "$cluster"
# shellcheck disable=SC1091
source "$cluster/env"

printf 'Machine: %s, %s cores, PostgreSQL %s\n' "$(uname -m)" "$(nproc)" \
    "$(psql -X -At -d postgres -c 'SHOW server_version')"
for name in "${names[@]}"; do
    printf '\n== %s\n' "$name"
    QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/$name" "${arguments[@]}"
done
