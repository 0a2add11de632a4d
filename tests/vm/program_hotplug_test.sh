#!/usr/bin/env bash
# The program with remotes that come and go, in the test machine with a udev
# daemon (guest/program_hotplug_session.sh says what it checks): the first
# and third remotes originals (0306), the second a Wii Remote Plus (0330).
# Afterwards, from the recording: the Wii Remote Plus's A gives the ignition
# sound and its swing a swing sound.
#
#   program_hotplug_test.sh MACHINE_DIR RESULTS_DIR PROGRAM UHID_WIIMOTE UDEV_RULE X_WINDOW
#
# Exits 77 (skipped) when the program is not built.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
machine=${1:?usage: program_hotplug_test.sh MACHINE_DIR RESULTS_DIR PROGRAM UHID_WIIMOTE UDEV_RULE X_WINDOW}
results=${2:?}
program=${3:-}
remote=${4:?}
rule=${5:?}
x_window=${6:-}
if [ -z "$program" ] || [ ! -x "$program" ]; then
  echo "SKIPPED: the program is not built (no kyrrowen target)"
  exit 77
fi

# check
# shellcheck source=guest/checks.sh
. "$here/guest/checks.sh"
# calc, find_sounds, sound_after, identify
# shellcheck source=heard_sounds.sh
. "$here/heard_sounds.sh"

# Every remote's script, from its Connect: A, a swing, A again (the blade
# goes off), then reports that all differ.
press=1.0
swing=3.0
swing_length=0.2
script="at $press s press A for 0.1 s; at $swing s swing x to 3 g for $swing_length s; at 5.0 s press A for 0.1 s"
script="$script; at 6.0 s ramp x for 60 s"

heard_checks() {
  local log=$results/remote-2.log connect what at want sound heard before=""
  connect=$(awk '$2 == "connect" { print $1; exit }' "$log" 2>/dev/null)
  [ -n "$connect" ] && [ -f "$results/capture.raw" ] || { check "remote 2 was connected and recorded" false; return; }
  find_sounds "$results"
  echo "sounds heard (start end, remote clock; remote 2 connected at $connect):"
  sed 's/^/  /' "$results/sounds"
  # What remote 2 did, when from its Connect (a swing is seen on the report
  # that ends it), and the start of the sound file's name.
  while read -r what at want; do
    sound=$(sound_after "$(calc "$connect + $at")" "$before")
    if [ -z "$sound" ]; then
      check "remote 2's $what gives a sound after it" false
      continue
    fi
    before=${sound% *}
    heard=$(identify "$sound" "$(dirname "$program")")
    check "remote 2's $what gives the sound $want...: $heard" test "${heard:0:${#want}}" = "$want"
  done <<EOF
A $press fx4.wav
swing $(calc "$swing + $swing_length") Spin
EOF
}

# A run whose signal came too late to fall into the pulse (99) is tried
# again, three runs in all (on a loaded machine a signal or a click can be
# seconds late).
for attempt in 1 2 3; do
  rm -rf "$results"
  mkdir -p "$results"
  "$here/machine/run.sh" "$machine" "$results" -- "$here/guest/with_udevd.sh" "$rule" -- \
    "$here/guest/program_hotplug_session.sh" "$(dirname "$program")" "$remote" 0x0306 0x0330 "$x_window" "$script"
  status=$?
  [ -f "$results/wall" ] && echo "wall time of VM run $attempt: $(awk '{ printf "%.1f s", $2 / 1000 }' "$results/wall")"
  [ "$status" -eq 99 ] || break
done
failures=0
heard_checks
[ "$status" -eq 0 ] && [ "$failures" -gt 0 ] && status=$failures
exit "$status"
