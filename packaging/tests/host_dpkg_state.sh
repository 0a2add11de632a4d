#!/usr/bin/env bash
# What this machine's package database says about kyrrowen, before and after
# the suite: the tests must leave it as they found it (an installed copy
# stays installed, an absent one absent).
#
#   host_dpkg_state.sh record FILE    writes the state to FILE
#   host_dpkg_state.sh compare FILE   fails when the state is not FILE's
set -uo pipefail
mode=${1:?usage: host_dpkg_state.sh record|compare FILE}
file=${2:?usage: host_dpkg_state.sh record|compare FILE}
command -v dpkg >/dev/null 2>&1 || { echo "SKIPPED: no dpkg here"; exit 77; }

state() {
  dpkg -l kyrrowen 2>&1
  # The files of an installed copy, with their sizes and times.
  dpkg-query -L kyrrowen 2>/dev/null | while IFS= read -r path; do
    [ -f "$path" ] && stat -c '%n %s %Y' "$path"
  done
}

case "$mode" in
  record)
    mkdir -p "$(dirname "$file")"
    state > "$file"
    echo "recorded: $(head -n 20 "$file" | grep -E '^(ii|rc|un|dpkg-query)' || echo 'kyrrowen not known to dpkg')"
    ;;
  compare)
    [ -f "$file" ] || { echo "FAIL: nothing was recorded in $file"; exit 1; }
    if ! diff -u "$file" <(state); then
      echo "FAIL: the suite changed what this machine's package database says about kyrrowen"
      exit 1
    fi
    echo "the package database says the same about kyrrowen as before the suite"
    ;;
  *) echo "usage: host_dpkg_state.sh record|compare FILE" >&2; exit 2 ;;
esac
