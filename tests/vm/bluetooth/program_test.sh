#!/usr/bin/env bash
# The whole program with a remote over the real Bluetooth stack, in the test
# machine (program_session.sh says what it checks there); afterwards, from
# the recording on the host: A's press gives the ignition sound, the swing a
# swing sound; from the remote's log: each output report came at its
# descriptor's length.
#
#   program_test.sh MACHINE_DIR RESULTS_DIR PROGRAM BT_WIIMOTE DOCTOR X_WINDOW
#
# Exits 77 (skipped) when the program is not built.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
machine=${1:?usage: program_test.sh MACHINE_DIR RESULTS_DIR PROGRAM BT_WIIMOTE DOCTOR X_WINDOW}
results=${2:?}
program=${3:-}
remote=${4:?}
doctor=${5:?}
x_window=${6:-}
if [ -z "$program" ] || [ ! -x "$program" ] || [ -z "$x_window" ]; then
  echo "SKIPPED: the program is not built (no kyrrowen target)"
  exit 77
fi

# check
# shellcheck source=../guest/checks.sh
. "$here/../guest/checks.sh"
# calc, find_sounds, sound_after, identify
# shellcheck source=../heard_sounds.sh
. "$here/../heard_sounds.sh"

# From the script's start, once the program is connected: A, a swing, then the session's end (the link drops).
press=1.0
swing=3.0
swing_length=0.2
rm -rf "$results"
mkdir -p "$results"
{
  echo "at $press s press A for 0.1 s"
  echo "at $swing s swing x to 3 g for $swing_length s"
  echo "# end 6.0"
} > "$results/script"

# A udev daemon, as on a desktop: the program hears of the node coming back.
"$here/../machine/run.sh" "$machine" "$results" -- "$here/../guest/with_udevd.sh" -- \
  "$here/program_session.sh" "$(dirname "$program")" "$remote" "$doctor" "$x_window" "$results/script"
status=$?
[ -f "$results/wall" ] && echo "wall time of the VM run: $(awk '{ printf "%.1f s", $2 / 1000 }' "$results/wall")"

failures=0
log=$results/remote-session.log
connect=$(awk '$2 == "script" { print $1; exit }' "$log" 2>/dev/null)
if [ -n "$connect" ] && [ -f "$results/capture.raw" ]; then
  find_sounds "$results"
  echo "sounds heard (start end, remote clock; the script started at $connect):"
  sed 's/^/  /' "$results/sounds"
  before=""
  while read -r what at want; do
    sound=$(sound_after "$(calc "$connect + $at")" "$before")
    if [ -z "$sound" ]; then
      check "2: the $what gives a sound after it" false
      continue
    fi
    before=${sound% *}
    heard=$(identify "$sound" "$(dirname "$program")")
    check "2: the $what gives the sound $want...: $heard" test "${heard:0:${#want}}" = "$want"
  done <<END
press $press fx4.wav
swing $(calc "$swing + $swing_length") Spin
END
else
  check "2: the remote was connected and recorded" false
fi
# Each output report of the program's Connects at its descriptor's length.
awk '$2 == "out" { print $3, NF - 2 }' "$log" > "$results/out-lengths" 2>/dev/null
wrong=$(awk 'BEGIN { n["11"]=2; n["13"]=2; n["15"]=2; n["1A"]=2; n["12"]=3; n["17"]=7; n["16"]=22 }
  ($1 in n) && n[$1] != $2' "$results/out-lengths" | sort -u | tr '\n' ' ')
echo "output reports (id, length): $(sort -u "$results/out-lengths" | tr '\n' ' ')"
check "2: each output report reached the remote at its descriptor's length${wrong:+; not: $wrong}" \
  test -s "$results/out-lengths" -a -z "$wrong"
# When the program connected again by itself, from the page.
awk '$1 == "paged" { p = $2 } $1 == "held" { printf "4: connected again %.2f s after the page\n", $2 - p }' \
  "$results/events" 2>/dev/null
[ "$status" -eq 0 ] && [ "$failures" -gt 0 ] && status=$failures
exit "$status"
