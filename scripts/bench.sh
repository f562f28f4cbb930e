#!/usr/bin/env bash
# Runs every benchmark of bench/ in a Release build (build/) against a throwaway PostgreSQL cluster
# of scripts/pg-cluster.sh, one after another, and prints what each measures. Nothing here runs in
# the test suite: timings depend on the machine. docs/PERFORMANCE.md records a run.
# Usage: scripts/bench.sh [NAME...]   (names without the bench_ prefix; all when none is given)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${TOVALIN_BENCH_BUILD:-$repo/build}

bash "$repo/scripts/install-deps.sh"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
names=("$@")
if ((${#names[@]} == 0)); then
    for source in "$repo"/bench/bench_*.cpp; do
        name=$(basename "$source" .cpp)
        names+=("${name#bench_}")
    done
fi
targets=()
for name in "${names[@]}"; do targets+=("bench_$name"); done
cmake --build "$build" --target "${targets[@]}"

cluster=$(mktemp -d "${TMPDIR:-/tmp}/tovalin-bench-cluster.XXXXXX")
cleanup() {
    bash "$repo/scripts/pg-cluster.sh" stop "$cluster" || true
    rm -rf "$cluster"
}
trap cleanup EXIT
bash "$repo/scripts/pg-cluster.sh" start "$cluster"
# shellcheck disable=SC1091
source "$cluster/env"

printf 'Machine: %s, %s cores, PostgreSQL %s\n' "$(uname -m)" "$(nproc)" \
    "$(psql -X -At -d postgres -c 'SHOW server_version')"
for name in "${names[@]}"; do
    printf '\n== bench_%s\n' "$name"
    QT_QPA_PLATFORM=offscreen "$build/bench/bench_$name"
done
