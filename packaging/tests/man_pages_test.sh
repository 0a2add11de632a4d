#!/usr/bin/env bash
# Each manual page renders through man -l without a warning of groff's or
# man's, at the width of a terminal and of a narrower one, with the sections a
# reader looks for and the version filled in.
#
#   man_pages_test.sh VERSION PAGE...
set -uo pipefail
version=$1
shift
if ! command -v man >/dev/null 2>&1; then
  echo "SKIPPED: man is not installed (Debian package man-db)"
  exit 77
fi
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for page in "$@"; do
  name=$(basename "$page")
  for width in 80 60; do
    # A warning of man's or groff's goes to standard error.
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=$width man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$name at width $width: $warnings"
  done
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null | col -b)
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO"; do
    grep -qx "$section" <<< "$text" || fail "$name has no $section section"
  done
  grep -q "Kyrrowen $version" <<< "$text" || fail "$name does not name version $version"
  grep -q '@' <<< "$(grep -o '@[A-Z_]*@' <<< "$text")" && fail "$name has unreplaced @VARIABLES@"
done
[ "$failures" -eq 0 ] && echo "the manual pages render cleanly"
[ "$failures" -eq 0 ]
