#!/bin/bash
# In the test machine: a Nunchuk plugged into a connected virtual remote is
# identified, and its decoded state reaches kyrrowen-doctor --watch; once
# unplugged, the line has no extension again. Then a Classic Controller is
# plugged in, and a Motion Plus over it, found inactive at 0xA6.
#
#   extension_watch.sh DOCTOR UHID_WIIMOTE
#
# The remote's script counts from the doctor's first output report: the
# Nunchuk goes in at 2 s and out at 10 s, the Classic Controller in at 14 s,
# the Motion Plus at 20 s. The Nunchuk senses its stick right and down
# (0xE0, 0x40), 1 g on Z, Z held; the Classic Controller its left stick at
# 60 of 63 and A held (remote_script.h).
# With the kernel's own driver bound (KYRROWEN_VM_HID=driver) it probes the
# extension too, and the remote's log gives every write and read of the
# extension's registers as "kout": the init and read checks then say that
# they were made, not by whom.
set -u
doctor=${1:?usage: extension_watch.sh DOCTOR UHID_WIIMOTE}
remote=${2:?}
results=$PWD
work=/tmp/extension-watch
mkdir -p "$work"

# shellcheck source=checks.sh
. "$(dirname "$0")/checks.sh"
remote_pid=""
watch_pid=""
finish() {
  [ -n "$watch_pid" ] && kill "$watch_pid" 2>/dev/null && wait "$watch_pid" 2>/dev/null
  [ -n "$remote_pid" ] && kill "$remote_pid" 2>/dev/null && wait "$remote_pid" 2>/dev/null
}
trap finish EXIT
[ "${KYRROWEN_GUEST:-}" = 1 ] || fail_now "runs inside the test machine only (through tests/vm/machine/run.sh)"

"$remote" --log "$results/remote.log" --ready "$work/ready" --script "at 2 s plug nunchuk; at 10 s unplug; at 14 s plug classic; at 20 s plug motionplus" \
  > "$work/remote.out" 2>&1 &
remote_pid=$!
wait_for 60 test -s "$work/ready" || fail_now "no hidraw node: $(cat "$work/remote.out")"

"$doctor" --watch > "$results/watch.out" 2>&1 &
watch_pid=$!
nunchuk="ext: Nunchuk stick +1.00 -0.67 accel x +0.00 y +0.00 z +1.00 g buttons: Z"
watching() { grep -qF -- "$1" "$results/watch.out"; }
unplugged_after() {
  # A line without the extension after the first line with it.
  awk -v n="$nunchuk" 'index($0, n) { seen = 1; next } seen && /^buttons:/ && !/ext:/ { found = 1 } END { exit !found }' \
    "$results/watch.out"
}
check "--watch shows the Nunchuk's decoded state" wait_for 120 watching "$nunchuk"
check "the remote was unplugged" wait_for 60 grep -q ' unplug$' "$results/remote.log"
check "--watch shows no extension once it is unplugged" wait_for 60 unplugged_after
check "--watch shows the Classic Controller's decoded state" \
  wait_for 120 watching "ext: Classic Controller left +0.90 +0.00 right +0.00 +0.00 triggers 0.00 0.00 buttons: A"
check "--watch names the inactive Motion Plus found at 0xA6" wait_for 120 watching "ext: Motion Plus (inactive)"
kill "$watch_pid" 2>/dev/null
wait "$watch_pid"
watch_status=$?
watch_pid=""
check "--watch ends with 0 on TERM" test "$watch_status" = 0

log=$results/remote.log
check "the unencrypted init: 0x55 to 0xA400F0" grep -q ' k\?out 16 04 A4 00 F0 01 55' "$log"
check "then 0x00 to 0xA400FB" grep -q ' k\?out 16 04 A4 00 FB 01 00' "$log"
check "then the id read at 0xA400FA" grep -q ' k\?out 17 04 A4 00 FA 00 06' "$log"
check "and the calibration read at 0xA40020" grep -q ' k\?out 17 04 A4 00 20 00 10' "$log"
check "the reporting mode 0x37 for the extension's bytes" grep -q ' out 12 0[0-5] 37' "$log"
check "the Motion Plus's id read at 0xA600FA" grep -q ' k\?out 17 04 A6 00 FA 00 06' "$log"
sed 's/^/  watch| /' "$results/watch.out" | tail -n 20
[ "$failures" -eq 0 ]
