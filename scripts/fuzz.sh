#!/usr/bin/env bash
# The libFuzzer targets of tests/fuzz, in a clang tree of their own (the main tree stays on g++):
#   fuzz.sh build                  configures and builds every target into build-fuzz/
#   fuzz.sh run NAME [SECONDS]     one bounded run of a target, from its seeds in tests/fuzz/seeds/
# SECONDS defaults to TOVALIN_FUZZ_SECONDS, else 10. A failing input is kept in build-fuzz/findings/NAME/
# and the run fails; replay it with: build-fuzz/tests/fuzz/NAME FILE
set -euo pipefail
cd "$(dirname "$0")/.."
tree=${TOVALIN_FUZZ_BUILD:-build-fuzz}
command=${1:?usage: fuzz.sh build | run NAME [SECONDS]}

case "$command" in
build)
  CC=clang CXX=clang++ cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVALIN_FUZZ=ON \
    -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$tree" --target fuzz_targets
  ;;
run)
  name=${2:?usage: fuzz.sh run NAME [SECONDS]}
  seconds=${3:-${TOVALIN_FUZZ_SECONDS:-10}}
  seeds=tests/fuzz/seeds/${name#fuzz_}
  findings=$tree/findings/$name
  mkdir -p "$findings" "$seeds"
  corpus=$(mktemp -d "${TMPDIR:-/tmp}/tovalin-fuzz.XXXXXX")
  trap 'rm -rf "$corpus"' EXIT
  options=(-max_total_time="$seconds" -timeout=600 -rss_limit_mb=2048 -max_len=2048 -detect_leaks=0
    -print_final_stats=1 -artifact_prefix="$findings/")
  if [ -f "tests/fuzz/$name.dict" ]; then options+=(-dict="tests/fuzz/$name.dict"); fi
  # New inputs go to the first folder, a throwaway one; the seeds stay as checked in.
  "$tree/tests/fuzz/$name" "${options[@]}" "$corpus" "$seeds"
  ;;
*)
  echo "usage: fuzz.sh build | run NAME [SECONDS]" >&2
  exit 2
  ;;
esac
