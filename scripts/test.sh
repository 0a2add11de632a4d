#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole suite.
# Extra arguments go to ctest (for example -L unit, -LE vm, or -R Report).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh all
build=${KYRROWEN_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DKYRROWEN_BUILD_TESTS=ON -DKYRROWEN_BUILD_BENCH=ON ${KYRROWEN_CMAKE_ARGS:-} >/dev/null
cmake --build "$build"
cd "$build"
exec ctest --output-on-failure -j "$(nproc)" "$@"
