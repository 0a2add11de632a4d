#!/usr/bin/env bash
# The desktop entry passes desktop-file-validate without errors or warnings.
set -uo pipefail
entry=$1
if ! command -v desktop-file-validate >/dev/null 2>&1; then
  echo "SKIPPED: desktop-file-validate is not installed (Debian package desktop-file-utils)"
  exit 77
fi
out=$(desktop-file-validate "$entry" 2>&1)
rc=$?
# Hints are suggestions; errors and warnings are faults.
faults=$(grep -E ': (error|warning):' <<< "$out")
if [ $rc -ne 0 ] || [ -n "$faults" ]; then
  echo "FAIL: desktop-file-validate (exit $rc):"
  echo "$out"
  exit 1
fi
echo "the desktop entry is valid"
