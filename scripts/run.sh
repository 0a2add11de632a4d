#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it in the folder
# that holds its sounds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
build=${KYRROWEN_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja ${KYRROWEN_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --target kyrrowen
cd "$build/bin"
exec ./kyrrowen "$@"
