#!/usr/bin/env bash
# Installs what is missing, builds the program and kyrrowen-doctor (which
# the window names when it finds no remote), and starts the program in the folder
# that holds its sounds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh program
build=${KYRROWEN_BUILD_DIR:-build}
# A new build folder needs no test tools; one that scripts/test.sh made keeps
# its settings.
options=()
[ -f "$build/CMakeCache.txt" ] || options=(-DKYRROWEN_BUILD_TESTS=OFF -DKYRROWEN_BUILD_BENCH=OFF)
cmake -S . -B "$build" -G Ninja "${options[@]}" ${KYRROWEN_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --target kyrrowen kyrrowen-doctor
cd "$build/bin"
exec ./kyrrowen "$@"
