#!/usr/bin/env bash
# The program with remotes that come and go, in the test machine with a udev
# daemon (guest/program_hotplug_session.sh says what it checks): the first
# remote an original (0306), the second a Wii Remote Plus (0330).
#
#   program_hotplug_test.sh MACHINE_DIR RESULTS_DIR PROGRAM UHID_WIIMOTE UDEV_RULE
#
# Exits 77 (skipped) when the program is not built.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
machine=${1:?usage: program_hotplug_test.sh MACHINE_DIR RESULTS_DIR PROGRAM UHID_WIIMOTE UDEV_RULE}
results=${2:?}
program=${3:-}
remote=${4:?}
rule=${5:?}
if [ -z "$program" ] || [ ! -x "$program" ]; then
  echo "SKIPPED: the program is not built (no kyrrowen target)"
  exit 77
fi
# A run whose signal came too late to fall into the pulse (99) is tried once
# more.
for attempt in 1 2; do
  rm -rf "$results"
  mkdir -p "$results"
  "$here/machine/run.sh" "$machine" "$results" -- "$here/guest/with_udevd.sh" "$rule" -- \
    "$here/guest/program_hotplug_session.sh" "$(dirname "$program")" "$remote" 0x0306 0x0330
  status=$?
  [ -f "$results/wall" ] && echo "wall time of VM run $attempt: $(awk '{ printf "%.1f s", $2 / 1000 }' "$results/wall")"
  [ "$status" -eq 99 ] || break
done
exit "$status"
