#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time.
#   scripts/fuzz.sh [seconds per target, default 30] [processes, default 1]
# Each target keeps what it learns in <build>/fuzz/corpus/<target> (seeded
# from <build>/fuzz/seeds/<target>) and leaves an input that crashed it in
# <build>/fuzz/crashes/. Exit status 1 when a target crashed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
processes=${2:-1}
scripts/deps.sh all
build=${KYRROWEN_FUZZ_BUILD_DIR:-build-fuzz}
CXX=clang++ cmake -S . -B "$build" -G Ninja -DKYRROWEN_FUZZ=ON -DKYRROWEN_BUILD_APP=OFF \
  -DKYRROWEN_BUILD_TESTS=OFF -DKYRROWEN_BUILD_BENCH=OFF ${KYRROWEN_CMAKE_ARGS:-} >/dev/null
cmake --build "$build"
mkdir -p "$build/fuzz/crashes"
status=0
for target in report_dispatch_fuzz hidraw_read_fuzz sysfs_text_fuzz; do
  corpus="$build/fuzz/corpus/$target"
  mkdir -p "$corpus"
  echo "== $target for ${seconds} s in $processes process(es)"
  parallel=()
  [ "$processes" -gt 1 ] && parallel=(-fork="$processes")
  if ! "$build/bin/$target" "${parallel[@]}" -max_total_time="$seconds" -max_len=512 -timeout=30 -print_final_stats=1 \
      -artifact_prefix="$build/fuzz/crashes/$target-" "$corpus" "$build/fuzz/seeds/$target" \
      >"$build/fuzz/$target.log" 2>&1; then
    status=1
    tail -n 60 "$build/fuzz/$target.log"
  fi
  # One process ends with its stats; side by side, the last line of progress
  # counts the runs of all and the crashes.
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)|^Done [0-9]+ runs' "$build/fuzz/$target.log" || true
  grep -E '^#[0-9]+: cov' "$build/fuzz/$target.log" | tail -n 1 || true
done
exit $status
