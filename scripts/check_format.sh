#!/usr/bin/env bash
# Checks that the tracked C++ sources are laid out as .clang-format says:
# prints what clang-format would change in each file that differs and exits
# 1, or exits 0 when none does. Changes nothing.
#   scripts/check_format.sh [FILE]...    (default: every tracked .cpp and .h)
set -uo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "check_format: no clang-format (Debian package clang-format)"; exit 2; }
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi
differing=0
for file in "${files[@]}"; do
  if ! clang-format --style=file "$file" | diff -u --label "$file" --label "$file (formatted)" "$file" -; then
    differing=$((differing + 1))
  fi
done
[ "$differing" -eq 0 ] && { echo "check_format: ${#files[@]} files as .clang-format says"; exit 0; }
echo "check_format: $differing of ${#files[@]} files differ from .clang-format"
exit 1
