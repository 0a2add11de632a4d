#!/usr/bin/env bash
# Builds the Windows program and its installer on this machine, cross-built
# with mingw-w64: build/windows/bin/kyrrowen.exe beside its sounds and
# kyrrowen-doctor.exe, and the installer build/windows/kyrrowen-setup.exe.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh all
build=${KYRROWEN_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DKYRROWEN_BUILD_TESTS=ON ${KYRROWEN_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --target kyrrowen_windows
ls -l "$build/windows/bin/kyrrowen.exe" "$build/windows/bin/kyrrowen-doctor.exe" "$build/windows/kyrrowen-setup.exe"
