#!/bin/bash
# The whole way in through the real Bluetooth stack, inside the test machine
# (tests/vm/machine/run.sh runs it there, as root, in the results folder):
# btvirt's emulated controllers, dbus-daemon, bluetoothd and the kernel's
# HIDP, with the virtual remote (bt_wiimote) on the other controller.
#
#   bluetooth_test.sh DOCTOR BT_WIIMOTE
#
# Each case starts bluetoothd on an empty state (no pairing) unless it says
# otherwise; the doctor's output of each is kept as doctor-CASE.out.
#  1. an unpaired remote: kyrrowen-doctor --pair exits 0 and the node opens;
#     the output reports reach the remote at the descriptor's lengths; the
#     probe names the Nunchuk plugged into it;
#  3. the remote drops the link: its node goes, BlueZ says not connected;
#  4. the remote pages the host: its node is back by itself;
#     an already-paired remote: --pair only connects it;
#  6. a remote of another name, and one whose PIN does not match: the doctor
#     says so and what to do;
#  7. a remote not paired pages the host with ClassicBondedOnly=true: BlueZ
#     refuses it and the doctor says why;
#  8. a Wii Remote Plus (057E:0330);
#     a remote that answers no page after the search: the doctor says so.
set -u

doctor=${1:?usage: bluetooth_test.sh DOCTOR BT_WIIMOTE}
remote=${2:?}
results=$PWD
# shellcheck source=../guest/checks.sh
. "$(dirname "$0")/../guest/checks.sh"

[ "${KYRROWEN_GUEST:-}" = 1 ] || fail_now "runs inside the test machine only (through tests/vm/machine/run.sh)"
# start_stack, start_bluetoothd, start_remote, stop_remote, node_of, ...
# shellcheck source=stack.sh
. "$(dirname "$0")/stack.sh"
trap stop_stack EXIT

elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
timing() { echo "$1 $2" >> "$results/timings"; echo "  time: $1 $2 s"; }
: > "$results/timings"
start_stack

# The doctor: output in $results/doctor-NAME.out, exit status in $rc.
run_doctor() {
  local name=$1
  shift
  local t0 t1
  t0=$(now)
  "$doctor" "$@" > "$results/doctor-$name.out" 2>&1
  rc=$?
  t1=$(now)
  sed "s/^/  $name| /" "$results/doctor-$name.out"
  timing "doctor-$name" "$(elapsed "$t0" "$t1")"
}
says() { grep -qF -- "$2" "$results/doctor-$1.out"; }
# The longest search --pair allows: a search that finds its remote ends
# then, whenever that is.
search=--search-time=30

start_bluetoothd
adapter=$(busctl --system get-property org.bluez /org/bluez/hci0 org.bluez.Adapter1 Address | cut -d'"' -f2)
echo "host adapter: $adapter"

# --- 1. pairing an unpaired remote --------------------------------------------
# The Nunchuk goes in on a signal, before the probe (from the first output
# report, the probe's own, it raced the probe's status request).
start_remote pair --script "at 0 s plug nunchuk" --from signal
pairing run_doctor pair --pair "$search"
check "1: --pair exits 0" test "$rc" = 0
check "1: --pair found the remote" says pair "ok: found Nintendo RVL-CNT-01 ($remote_address)"
check "1: --pair paired it" says pair "ok: paired with Nintendo RVL-CNT-01 ($remote_address)"
node=$(node_of "$remote_address")
check "1: --pair says its node opens" says pair "ok: $node opens: Kyrrowen can use Nintendo RVL-CNT-01 ($remote_address)"
check "1: the remote took the PIN (legacy pairing)" remote_says "note paired with $adapter"
check "1: the kernel's node is of 057E:0306" grep -q "HID_ID=0005:0000057E:00000306" "/sys/class/hidraw/${node#/dev/}/device/uevent"

kill -HUP "$remote_pid"
wait_for "$event_wait" remote_says plug
# The output reports of a probe reach the remote through HIDP's interrupt
# channel; each at its descriptor's length (ids 0x11, 0x13, 0x15, 0x1A: 2;
# 0x12: 3; 0x17: 7; 0x16: 22).
run_doctor probe --probe
check "1: the probe gets the status reply over Bluetooth" says probe "ok: $node: status reply"
check "1: the probe names the Nunchuk plugged in, with its calibration" \
  says probe "ok: $node: extension: Nunchuk (00 00 a4 20 00 00), calibration read: zero g 512 512 512"
awk '$2 == "out" { print $3, NF - 2 }' "$results/remote-pair.log" > "$results/out-lengths"
echo "  output reports (id, length): $(sort -u "$results/out-lengths" | tr '\n' ' ')"
lengths='BEGIN { n["11"]=2; n["13"]=2; n["15"]=2; n["1A"]=2; n["12"]=3; n["17"]=7; n["16"]=22 }'
check "1: output reports reached the remote" test -s "$results/out-lengths"
# The library and the kernel's driver, when bound, alike.
wrong=$(awk "$lengths"' ($1 in n) && n[$1] != $2 { print }' "$results/out-lengths" | sort -u | tr '\n' ' ')
check "1: each output report arrives at its descriptor's length${wrong:+; not: $wrong}" test -z "$wrong"

# --- 3. the remote drops the link -----------------------------------------------
t0=$(now)
kill -USR1 "$remote_pid"
check "3: the remote's link goes down" wait_for "$event_wait" unlinked
check "3: its node goes" wait_for "$event_wait" no_node
timing "drop-to-no-node" "$(elapsed "$t0" "$(now)")"
wait_for "$event_wait" bluez_connected false
run_doctor dropped
check "3: the survey says it is paired, trusted, not connected" \
  says dropped "BlueZ knows Nintendo RVL-CNT-01 ($remote_address): paired, trusted, not connected"

# --- 4. the remote pages the host -------------------------------------------------
t0=$(now)
kill -USR2 "$remote_pid"
check "4: paging the host, the remote's node is back by itself" wait_for "$event_wait" has_node
timing "page-to-node" "$(elapsed "$t0" "$(now)")"
wait_for "$event_wait" bluez_connected true
run_doctor paged
check "4: the survey says it is paired, trusted, connected" \
  says paged "ok: BlueZ knows Nintendo RVL-CNT-01 ($remote_address): paired, trusted, connected"
run_doctor again --pair "$search"
check "4: --pair with a paired remote exits 0" test "$rc" = 0
check "4: --pair only connects a paired remote" says again "ok: Nintendo RVL-CNT-01 ($remote_address) is paired already: only connecting it"
check "4: --pair does not search then" sh -c "! grep -q 'searching' '$results/doctor-again.out'"
stop_remote

# --- 6. a remote of another name ------------------------------------------------------
start_bluetoothd
start_remote wrong-name --name "Nintendo RVL-CNT-02"
# This search runs to its end: 15 s, where BlueZ sees the name in under a
# second alone and in a few beside a full test suite.
run_doctor wrong-name --pair --search-time=15
check "6: --pair exits 1" test "$rc" = 1
check "6: the doctor names what it found and why it does not pair it" \
  says wrong-name "problem: found only Nintendo RVL-CNT-02 ($remote_address), not named Nintendo RVL-CNT-01 or Nintendo RVL-CNT-01-TR"
check "6: nothing was paired" sh -c "! grep -q 'note paired' '$(remote_log)'"
stop_remote

# --- 6. a remote whose PIN does not match ------------------------------------------------
start_bluetoothd
start_remote wrong-pin --wrong-pin
pairing run_doctor wrong-pin --pair "$search"
check "6: --pair exits 1 when the pairing fails" test "$rc" = 1
check "6: the doctor says what to do about AuthenticationFailed" \
  says wrong-pin "failed (AuthenticationFailed"
check "6: press SYNC again, or the wiimote plugin is missing" \
  says wrong-pin "-> press the red SYNC button again and run kyrrowen-doctor --pair; if it fails again, BlueZ's wiimote plugin"
check "6: nothing was paired" sh -c "! busctl --system get-property org.bluez /org/bluez/hci0/dev_${remote_address//:/_} org.bluez.Device1 Paired 2>/dev/null | grep -q true"
stop_remote

# --- a remote that answers nothing ------------------------------------------------------
# Found in the search, then quiet: no page gets an answer. The doctor ends
# within its stated time, on one line that says why.
start_bluetoothd
start_remote no-answer --no-answer
pairing run_doctor no-answer --pair "$search"
check "no answer: --pair exits 1" test "$rc" = 1
check "no answer: the doctor says the pairing failed" says no-answer "problem: pairing with Nintendo RVL-CNT-01 ($remote_address) failed ("
check "no answer: and that the remote did not answer" says no-answer "-> the remote did not answer: press the red SYNC button"
check "no answer: the remote heard the host's page" remote_says "note no answer to a page from $adapter"
stop_remote

# --- 7. not paired, with ClassicBondedOnly=true -----------------------------------------
start_bluetoothd "" true
start_remote unpaired --host "$adapter"
# With nothing paired the host takes pages only while it is discoverable,
# as in a desktop's Bluetooth settings.
busctl --system set-property org.bluez /org/bluez/hci0 org.bluez.Adapter1 Discoverable b true
wait_for "$event_wait" sh -c "busctl --system get-property org.bluez /org/bluez/hci0 org.bluez.Adapter1 Discoverable | grep -q true"
kill -USR2 "$remote_pid"
check "7: the remote's link comes up" wait_for "$event_wait" remote_says link
check "7: BlueZ refuses its channels" wait_for "$event_wait" sh -c "grep -qE ' (refused|close) 0x1[13]' '$(remote_log)'"
check "7: no node comes" no_node
run_doctor refused
# BlueZ drops the refused link a few seconds later ("connected but not
# paired" before, "not paired" after).
check "7: the doctor says why" says refused "not paired: BlueZ refuses the input connection of a remote that is not paired (ClassicBondedOnly=true"
check "7: and names the remote" says refused "problem: Nintendo RVL-CNT-01 ($remote_address) is "
check "7: and what to do" says refused "-> pair it: kyrrowen-doctor --pair, and press the red SYNC button"
stop_remote

# --- 8. a Wii Remote Plus ------------------------------------------------------------------
start_bluetoothd
start_remote plus --product 0x0330
pairing run_doctor plus --pair "$search"
check "8: --pair exits 0 for a Wii Remote Plus" test "$rc" = 0
check "8: it found it by its name" says plus "ok: found Nintendo RVL-CNT-01-TR ($remote_address)"
node=$(node_of "$remote_address")
check "8: its node opens" says plus "ok: $node opens"
check "8: the kernel's node is of 057E:0330" grep -q "HID_ID=0005:0000057E:00000330" "/sys/class/hidraw/${node#/dev/}/device/uevent"
stop_remote

cp /tmp/bt/bluetoothd.log "$results/" 2>/dev/null
echo "timings (guest clock, s):"
sed 's/^/  /' "$results/timings"
echo "bluetooth tests: $failures failed"
[ "$failures" -eq 0 ]
