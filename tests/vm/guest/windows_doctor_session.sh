#!/bin/bash
# kyrrowen-doctor.exe under wine in the test machine, on the real kernel's
# hidraw (guest/wine_guest.sh): first with no remote, then with the virtual
# remote (uhid_wiimote), then with --probe. Each run's output is printed
# whole, then checked.
#
#   windows_doctor_session.sh WINE_RUN WINE64 PREFIX UHID_WIIMOTE DOCTOR.exe
set -u
wine_run=$1
wine64=$2
prefix=$3
remote=$4
doctor=$5
here=$(cd "$(dirname "$0")" && pwd)
# check, wait_for
source "$here/checks.sh"
# wine_guest_prefix
source "$here/wine_guest.sh"
wine_guest_prefix "$prefix" || fail_now "the wine prefix and udevd"

work=/tmp/doctor
mkdir -p "$work"
run_doctor() {
  local name=$1
  shift
  "$wine_run" "$wine64" "$wine_prefix" "$doctor" "$@" > "$work/$name.out" 2>&1
  echo $? > "$work/$name.status"
  echo "--- kyrrowen-doctor.exe $* (exit $(cat "$work/$name.status"))"
  tr -d '\r' < "$work/$name.out" | tee "$work/$name.txt"
}
said() { grep -qF -- "$2" "$work/$1.txt"; }
status_is() { [ "$(cat "$work/$1.status")" = "$2" ]; }

run_doctor alone
check "no remote: exit 1" status_is alone 1
check "no remote: wine has no Bluetooth radio" said alone "problem: no Bluetooth radio"
check "no remote: none is listed" said alone "problem: no HID interface of a Wii Remote"
check "no remote: the result" said alone "result: no Wii Remote can be opened"

"$remote" --log "$work/device.log" --ready "$work/ready" --battery 150 &
remote_pid=$!
wait_for 60 test -e "$work/ready" || fail_now "the virtual remote's hidraw node"
# wine's HID bus hears of the node through udevd, a moment after it is made.
lists_it() { "$wine_run" "$wine64" "$wine_prefix" "$doctor" > /dev/null 2>&1; }
wait_for 120 lists_it || echo "the doctor did not list the remote within 120 s"

run_doctor with_remote
check "a remote: exit 0" status_is with_remote 0
check "a remote: its interface with its ids opens" \
  grep -qE '^ok: HID interface 057E:0306 Wii Remote \(RVL-CNT-01\): .+ opens for reading and writing$' \
  "$work/with_remote.txt"
check "a remote: the result names it" grep -qE '^result: a Wii Remote opens: \\\\\?\\hid#' "$work/with_remote.txt"

run_doctor probe --probe
check "--probe: exit 0" status_is probe 0
check "--probe: the status reply" grep -qE '^ok: .+: status reply: battery 150, LEDs ' "$work/probe.txt"
check "--probe: the calibration" grep -qE '^ok: .+: calibration: zero g ' "$work/probe.txt"

run_doctor pair --pair
check "--pair without a radio: exit 1" status_is pair 1
check "--pair without a radio: its first step says so" said pair "problem: the Bluetooth radio cannot be found"

kill "$remote_pid" 2>/dev/null
wait "$remote_pid" 2>/dev/null
[ "$failures" -eq 0 ]
