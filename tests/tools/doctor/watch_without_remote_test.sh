#!/usr/bin/env bash
# kyrrowen-doctor --watch with no remote that opens: after its findings it
# says there is nothing to watch and ends at once with exit status 1, as
# its manual page says (it does not wait for a remote).
#
#   watch_without_remote_test.sh DOCTOR
set -uo pipefail
doctor=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/doctor-watch.XXXXXX")
trap 'rm -rf "$work"' EXIT
# An empty system tree, and no sound server to wait for.
PULSE_SERVER="unix:$work/no-server" timeout 60 "$doctor" --watch --root "$work" > "$work/out" 2>&1
rc=$?
cat "$work/out"
[ $rc -eq 124 ] && { echo "FAIL: --watch without a remote did not end"; exit 1; }
[ $rc -eq 1 ] || { echo "FAIL: exit status $rc, not 1"; exit 1; }
tail -n 2 "$work/out" | head -n 1 | grep -qxF "note: --watch has no remote to watch -> connect one (the lines above say what is missing), then run kyrrowen-doctor --watch again" \
  || { echo "FAIL: no note that there is nothing to watch before the result"; exit 1; }
tail -n 1 "$work/out" | grep -qxF "result: no Wii Remote can be opened" || { echo "FAIL: no result line last"; exit 1; }
echo "--watch without a remote says so and ends"
