#!/usr/bin/env bash
# Sets up and runs every test: installs what is missing, builds with the sanitizers, starts a
# throwaway PostgreSQL 15 cluster, runs the suite with CTest and stops the cluster again.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=${TOVALIN_TEST_BUILD:-build-test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOVALIN_SANITIZE=ON -DTOVALIN_WERROR=ON >/dev/null
cmake --build "$build"

cluster=$(mktemp -d "${TMPDIR:-/tmp}/tovalin-test-cluster.XXXXXX")
cleanup() {
  bash scripts/pg-cluster.sh stop "$cluster" || true
  rm -rf "$cluster"
}
trap cleanup EXIT
# The log collector lets a test read what its own sessions sent (pg_current_logfile()).
TOVALIN_CLUSTER_OPTIONS="-c fsync=off -c logging_collector=on" bash scripts/pg-cluster.sh start "$cluster"
# shellcheck disable=SC1091
source "$cluster/env"

jobs=$(nproc)
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
