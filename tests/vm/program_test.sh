#!/usr/bin/env bash
# The whole program in the test machine: a real window under Xvfb, real sound
# through a PulseAudio server, a virtual remote in the kernel's HID stack.
#
#   program_test.sh MACHINE_DIR RESULTS_DIR PROGRAM UHID_WIIMOTE X_WINDOW
#
# The remote's script: A at 3 s, then three swings, a Nunchuk plugged in
# before the second and unplugged before the third (each an unasked status
# report, after which the remote sends nothing until the mode is set again,
# so the swings after them check that the program sets it). The first swing
# comes with "Rumble on swing" unticked; the script waits while the session
# ticks it; the second swing comes with it ticked, and during the third
# one's rumble pulse Disconnect is clicked. The script waits for the
# Disconnect, then the remote's reports stream; the session connects it
# again and destroys it while they do, and closes the window
# (guest/program_session.sh says what it checks). Times count from the
# remote's first output report, the Connect, on the script's clock
# (script_at).
#
# Checks, from the remote's log and the recorded audio:
#  - A gives the ignition sound after the press, and nothing sounds before
#    it; each swing gives one of the swing sounds after it (a heard sound is
#    told by its waveform against the program's sound files, sound_match);
#  - unticked, a swing does not rumble; ticked, the rumble bit stays on for
#    at least 210 ms of the remote's time and then goes off;
#  - a Disconnect during a pulse leaves the rumble bit off: the last output
#    report before the close has bit 0x01 of byte 1 clear, and nothing
#    reaches the remote after the close until the next Connect.
#  - the program asks for the status about once a second while connected.
# With KYRROWEN_VM_HID=driver the kernel's own Wii Remote driver is bound
# beside hidraw (machine/run.sh), as on a desktop: it writes its own mode,
# rumble bit clear, after every status report. Then a pulse may have cuts
# shorter than $cut_limit that the program put back; the close is not seen
# (the driver holds the node open), so after the Disconnect nothing but the
# driver's own reports may reach the remote until the next Connect; and the
# reports lost after each of the driver's mode changes are printed.
# Exits 77 (skipped) when the program is not built.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
machine=${1:?usage: program_test.sh MACHINE_DIR RESULTS_DIR PROGRAM UHID_WIIMOTE X_WINDOW}
results=${2:?}
program=${3:-}
remote=${4:?}
x_window=${5:-}
sounds=$(dirname "${program:-.}")
driver=0
[ "${KYRROWEN_VM_HID:-generic}" = driver ] && driver=1

if [ -z "$program" ] || [ ! -x "$program" ]; then
  echo "SKIPPED: the program is not built (no kyrrowen target)"
  exit 77
fi

press=3.0
swing_length=0.2
swings=(6.0 10.0 13.0)
# The script waits at these while the session ticks "Rumble on swing" and
# while the Disconnect lets the remote go.
tick_at=7.0
# A Nunchuk in the port for the second swing.
plug_at=8.0
unplug_at=11.5
end_at=15.5

click_late=0
# check, write_script, check_sounds, rumble_bits, first_on_after, check_pulse, ...
# shellcheck source=program_checks.sh
source "$here/program_checks.sh"

session_and_checks() {
  rm -rf "$results"
  mkdir -p "$results"
  write_script "$press" "$swing_length" "$tick_at" "$end_at" "${swings[@]}"
  echo "at $plug_at s plug nunchuk; at $unplug_at s unplug" >> "$results/script"
  # The stream the session connects to again; the Disconnect came before.
  echo "at $end_at s ramp x for 60 s" >> "$results/script"

  local session=0
  # Disconnect is clicked on the second pulse's start, the third swing's.
  "$here/machine/run.sh" "$machine" "$results" -- \
    "$here/guest/program_session.sh" "$(dirname "$program")" "$remote" "$x_window" "$results/script" \
    "$tick_at" "$end_at" 2 || session=$?
  check "the session in the machine ran to its end" test "$session" -eq 0

  log=$results/device.log
  [ -f "$log" ] || { echo "FAILED: no device log"; failures=$((failures + 1)); return; }
  connect=$(connect_time "$log")
  [ -n "$connect" ] || { echo "FAILED: the program wrote nothing to the remote"; failures=$((failures + 1)); return; }
  close=$(awk '$2 == "close" && $1 > c { print $1; exit }' c="$connect" "$log")

  # A click that came after the ramp's start (the session waits for it, but
  # only so long) leaves the blade on while the ramp swings the remote: those
  # swings may sound until the close.
  uncounted=""
  ramp=$(script_at "$end_at")
  [ -n "$close" ] && holds "$close > $ramp" && uncounted="$ramp $(calc "$close + $follow")"
  check_sounds "$connect" "$press" "$swing_length" "${swings[@]}"

  rumble_bits
  swing2=$(script_at "${swings[1]}")
  swing3=$(script_at "${swings[2]}")
  on=$(first_on_after "$connect")
  check "unticked, the first swing does not rumble" holds "${on:-1e99} > $swing2"

  check_pulse "$swing2" "ticked, the second swing"

  read -r requests request_gap <<< "$(status_requests "$(calc "$connect + 1.5")" "$swing3")"
  check "status requests about once a second ($requests from 1.5 s to the third swing, gaps up to $request_gap s)" \
    holds "$requests >= ($swing3 - $connect - 1.5) / 1.5 && $request_gap <= 3.0"

  on3=$(first_on_after "$swing3")
  check "the third swing switches the rumble bit on" test -n "$on3"
  if [ "$driver" -eq 1 ]; then
    spans=$(driver_mode_spans "$connect" "$swing3")
    longest=$(echo "$spans" | tr ' ' '\n' | sort -g | tail -n1)
    echo "the kernel driver's mode stood for (ms; a report period is 10): $spans"
    check "the kernel's driver is bound: it wrote its own mode after the status reports" test -n "$spans"
    # Under emulation a reply to a status report is now and then handled late.
    check "the program set its mode again after each of the driver's (longest ${longest:-none} ms)" \
      holds "\"$spans\" !~ /-/ && ${longest:-0} <= 100"
    if [ -n "$on3" ]; then
      # The Disconnect's own report switches the motor off (the driver may
      # have cut it a moment before).
      off3=$(program_off_after "$on3")
      check "the click fell into the pulse (the program's bit off $(calc "(${off3:-1e99} - $on3) * 1000") ms after on)" \
        holds "${off3:-1e99} - $on3 < 0.210" || click_late=1
      reconnect=$(awk -v t="${off3:-1e99}" '$2 == "out" && $3 == "13" && $1 > t { print $1; exit }' "$log")
      check "after the Disconnect nothing but the kernel driver's reports reaches the remote until the next Connect" \
        test -z "$(awk -v c="${off3:-1e99}" -v o="${reconnect:-1e99}" '$2 == "out" && $1 > c && $1 < o' "$log")"
    fi
  else
    check "Disconnect closes the remote" test -n "$close"
  fi
  if [ "$driver" -eq 0 ] && [ -n "$on3" ] && [ -n "$close" ]; then
    off3=$(first_off_after "$on3")
    # A pulse lasts at least 210 ms: a bit cleared sooner came from the click.
    # Otherwise this run cannot tell; the session is tried again (three in all).
    check "the click fell into the pulse (bit off $(calc "(${off3:-$close} - $on3) * 1000") ms after on)" \
      holds "${off3:-$close} - $on3 < 0.210" || click_late=1
    last=$(awk -v c="$close" '$1 <= c { b = $2 } END { print b }' "$results/rumble-bits")
    check "the last report before the close has the rumble bit off" test "$last" = 0
    reopen=$(awk -v c="$close" '$2 == "open" && $1 > c { print $1; exit }' "$log")
    check "nothing reaches the remote after the close until the next Connect" \
      test -z "$(awk -v c="$close" -v o="${reopen:-1e99}" '$2 == "out" && $1 > c && $1 < o' "$log")"
  fi

  tidy_results
}

for attempt in 1 2 3; do
  failures=0
  click_late=0
  echo "--- session $attempt"
  session_and_checks
  [ "$failures" -eq 0 ] && { echo "all checks passed"; exit 0; }
  # Only a click that came too late to test is worth another session.
  [ "$failures" -eq 1 ] && [ "$click_late" -eq 1 ] || break
done
echo "$failures check(s) failed; results in $results"
exit 1
