#!/usr/bin/env bash
# The Windows program under wine in the test machine, on the real kernel's
# HID stack: its window found by its title under Xvfb, clicked with xdotool,
# its sounds recorded from a PulseAudio null sink, a virtual remote.
#
#   windows_program_test.sh MACHINE_DIR RESULTS_DIR WINDOWS_BIN UHID_WIIMOTE WINE_RUN WINE64 PREFIX X_WINDOW
#
# The remote's script: A at 3 s, then two swings, the first with "Rumble on
# swing" unticked, the second with it ticked (the script waits while the
# session ticks it). Times count from the remote's first output report, the
# Connect, on the script's clock. At the script's end (a wait) the window is
# closed while connected, the box that refuses it dismissed, Disconnect
# clicked and the window closed again (guest/windows_program_session.sh).
#
# Checks, from the remote's log, the recorded audio and the session's
# close.events:
#  - Connect's reports, then SetIRMode(1)'s and SetLEDs(1)'s, reach the
#    remote in order (as wine cuts them, to the lengths the remote declares);
#  - A gives the ignition sound, each swing a swing sound (program_checks.sh);
#  - unticked, a swing does not rumble; ticked, the bit stays on >= 210 ms;
#  - the close while connected shows a box, the program runs on and keeps
#    asking the remote for its status;
#  - after Disconnect nothing reaches the remote, and the close ends the
#    program with exit code 0.
# Exits 77 (skipped) when the program is not built.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
usage="usage: windows_program_test.sh MACHINE_DIR RESULTS_DIR WINDOWS_BIN UHID_WIIMOTE WINE_RUN WINE64 PREFIX X_WINDOW"
machine=${1:?$usage}
results=${2:?$usage}
sounds=${3:?$usage}
remote=${4:?$usage}
wine=("${5:?$usage}" "${6:?$usage}" "${7:?$usage}")
x_window=${8:-}

if [ ! -f "$sounds/kyrrowen.exe" ]; then
  echo "SKIPPED: the Windows program is not built ($sounds/kyrrowen.exe)"
  exit 77
fi

# Under wine in the emulated machine the first sound was heard 1.9 to 5.6 s
# after its cause (6.6 to 7.3 s with the whole suite beside it on a loaded
# machine) and the later ones 0.5 to 1.9 s after theirs; their playing
# stalls now and then, in 20 to 140 ms silences and once 1.15 s.
follow=10.0
gap=1.5
# check, the sound and rumble checks
# shellcheck source=program_checks.sh
source "$here/program_checks.sh"

press=3.0
swing_length=0.2
# Far apart, so that each sound has ended before the next one's cause, the
# first one's late sound too.
swings=(16.0 24.0)
# The script waits at these while the session ticks "Rumble on swing" and
# for the session's end.
tick_at=19.0
end_at=27.5

# The first output reports' leading bytes, in order: Connect, SetIRMode(1),
# SetLEDs(1).
expected_outputs=(
  "13 00" "1A 00" "12 00 31" "17 00 00 00 16 00 07" "12 04 33"
  "13 04" "1A 04" "16 04 B0 00 30 01 08"
  "16 04 B0 00 00 09 02 00 00 71 01 00 64 00 FE"
  "16 04 B0 00 1A 02 FD 05 00 71 01 00 64 00 FE"
  "16 04 B0 00 33 01 01 05 00 71 01 00 64 00 FE"
  "16 04 B0 00 30 01 08 05 00 71 01 00 64 00 FE"
  "12 00 33" "11 10"
)

rm -rf "$results"
mkdir -p "$results"
write_script "$press" "$swing_length" "$tick_at" "$end_at" "${swings[@]}"

session=0
"$here/machine/run.sh" "$machine" "$results" -- \
  "$here/guest/windows_program_session.sh" "${wine[@]}" "$sounds" "$remote" "$x_window" "$results/script" \
  "$tick_at" "$end_at" || session=$?
check "the session in the machine ran to its end" test "$session" -eq 0

log=$results/device.log
connect=$(awk '$2 == "out" { print $1; exit }' "$log" 2>/dev/null)
if [ -z "$connect" ]; then
  echo "FAILED: the program wrote nothing to the remote"
  exit 1
fi

n=0
for head in "${expected_outputs[@]}"; do
  n=$((n + 1))
  got=$(awk -v n="$n" '$2 == "out" && ++k == n { $1 = ""; $2 = ""; print substr($0, 3); exit }' "$log")
  check "output report $n begins $head (got $got)" test "${got:0:${#head}}" = "$head"
done

check_sounds "$connect" "$press" "$swing_length" "${swings[@]}"

rumble_bits
swing2=$(script_at "${swings[1]}")
on=$(first_on_after "$connect")
check "unticked, the first swing does not rumble" holds "${on:-1e99} > $swing2"
check_pulse "$swing2" "ticked, the second swing"

events=$results/close.events
event() { awk -v e="$1" '$1 == e { print ($2 == "" ? "yes" : $2); exit }' "$events" 2>/dev/null; }
refused=$(event refused)
disconnect=$(event disconnect)
check "the close while connected shows a box" test -n "$refused"
check "Enter dismisses the box" test -n "$(event dismissed)"
check "the program runs on" test -n "$(event running)"
if [ -n "$refused" ] && [ -n "$disconnect" ]; then
  check "and still asks the remote for its status" \
    test -n "$(awk -v a="$refused" -v b="$disconnect" '$2 == "out" && $1 > a && $1 < b && $3 == "15"' "$log")"
fi
check "Disconnect was clicked" test -n "$disconnect"
# A report on its way as the click lands may still arrive.
[ -n "$disconnect" ] && check "nothing reaches the remote a second after Disconnect" \
  test -z "$(awk -v t="$(calc "$disconnect + 1")" '$2 == "out" && $1 > t' "$log")"
check "the close then ends the program with exit code 0" test "$(event exit)" = 0

tidy_results
[ "$failures" -eq 0 ] && { echo "all checks passed"; exit 0; }
echo "$failures check(s) failed; results in $results"
exit 1
