#!/usr/bin/env bash
# Builds the benchmarks optimised and without the sanitizers into build-bench/, starts a throwaway
# PostgreSQL 15 cluster as the tests do, and runs one benchmark with its arguments:
#   scripts/bench.sh bench_window_statements [runs] [seconds]
#   scripts/bench.sh bench_open
set -euo pipefail
cd "$(dirname "$0")/.."
bench=${1:?usage: bench.sh BENCHMARK [ARGUMENTS...]}
shift

build=${TOVALIN_BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target "$bench"

cluster=$(mktemp -d "${TMPDIR:-/tmp}/tovalin-bench-cluster.XXXXXX")
cleanup() {
  bash scripts/pg-cluster.sh stop "$cluster" || true
  rm -rf "$cluster"
}
trap cleanup EXIT
TOVALIN_CLUSTER_OPTIONS="-c fsync=off" bash scripts/pg-cluster.sh start "$cluster"
# shellcheck disable=SC1091
source "$cluster/env"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/$bench" "$@"
