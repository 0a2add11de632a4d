#!/bin/bash
# kyrrowen-doctor on a real kernel, inside the test machine
# (tests/vm/machine/run.sh runs it there, as root, in the results folder),
# with udevd running and the doctor run as an ordinary user (nobody).
#
#   doctor_vm_test.sh DOCTOR UHID_WIIMOTE RULE_FILE
#
# Tells apart, by the doctor's own lines and exit status:
#  - no remote;
#  - a remote without access: no udev rule anywhere udev reads;
#  - with the rule: the node tagged uaccess, but no ACL for the user (no
#    seat session in the machine);
#  - a remote with access (the ACL the seat rules would give), with --probe's
#    status and calibration replies;
#  - a Wii Remote Plus (057E:0330), named as such, opened and probed;
#  - --watch printing the live state: a held A and the battery.
set -u

doctor_built=${1:?usage: doctor_vm_test.sh DOCTOR UHID_WIIMOTE RULE_FILE}
remote=${2:?}
rule=${3:?}
results=$PWD
work=/tmp/doctor-test
user=nobody
uid=$(id -u "$user")
gid=$(id -g "$user")
rule_name=$(basename "$rule")
udev_dirs=(/etc/udev/rules.d /run/udev/rules.d /usr/local/lib/udev/rules.d /usr/lib/udev/rules.d /lib/udev/rules.d)

# shellcheck source=../../vm/guest/checks.sh
. "$(dirname "$0")/../../vm/guest/checks.sh"
remote_pid=""
udevd_pid=""
stop_remote() {
  if [ -n "$remote_pid" ]; then
    kill "$remote_pid" 2>/dev/null
    wait "$remote_pid" 2>/dev/null
    remote_pid=""
  fi
  udevadm settle --timeout=30 2>/dev/null
}
finish() {
  stop_remote
  [ -n "$udevd_pid" ] && kill "$udevd_pid" 2>/dev/null
}
trap finish EXIT

[ "${KYRROWEN_GUEST:-}" = 1 ] || fail_now "runs inside the test machine only (through tests/vm/machine/run.sh)"
command -v setfacl >/dev/null || fail_now "no setfacl: the Debian package acl is not installed on the host"
udevd=/lib/systemd/systemd-udevd
[ -x "$udevd" ] || fail_now "no $udevd: the Debian package udev is not installed on the host"
# udevadm does nothing in a chroot, which the guest's root is, unless told.
export SYSTEMD_IGNORE_CHROOT=1
mkdir -p "$work"
# The build folder may not be readable by $user.
cp "$doctor_built" "$work/kyrrowen-doctor"
chmod 755 "$work" "$work/kyrrowen-doctor"
doctor=$work/kyrrowen-doctor

# The doctor as $user: output in $work/NAME.out, exit status in $work/NAME.rc.
run_doctor() {
  local name=$1
  shift
  setpriv --reuid="$uid" --regid="$gid" --clear-groups -- "$doctor" "$@" > "$work/$name.out" 2>&1
  echo $? > "$work/$name.rc"
  sed "s/^/  $name| /" "$work/$name.out"
  cp "$work/$name.out" "$results/"
}
status_of() { cat "$work/$1.rc"; }
says() { grep -qF -- "$2" "$work/$1.out"; }
says_line() { grep -qxF -- "$2" "$work/$1.out"; }

# udev sees only the rule this test puts in place: each rules folder becomes
# a copy without a file of the rule's name (an installed package's copy
# among them), /etc's starts empty.
for dir in "${udev_dirs[@]}"; do
  [ -d "$dir" ] && [ ! -L "$dir" ] || continue
  copy=$work/rules$(echo "$dir" | tr / _)
  mkdir -p "$copy"
  [ "$dir" = /etc/udev/rules.d ] || cp -a "$dir"/. "$copy"/
  rm -f "$copy/$rule_name"
  mount --bind "$copy" "$dir" || fail_now "cannot bind $copy over $dir"
done
"$udevd" > "$work/udevd.log" 2>&1 &
udevd_pid=$!
wait_for 30 udevadm control --ping || fail_now "udevd does not answer: $(cat "$work/udevd.log")"

start_remote() {
  local name=$1
  shift
  rm -f "$work/$name.ready"
  "$remote" --log "$results/$name-device.log" --ready "$work/$name.ready" "$@" > "$work/$name-remote.out" 2>&1 &
  remote_pid=$!
  wait_for 60 test -s "$work/$name.ready" || fail_now "no hidraw node for $name: $(cat "$work/$name-remote.out")"
  node=$(sed -n 1p "$work/$name.ready")
  udevadm settle --timeout=30
  echo "$name: $node"
}
retrigger() {
  udevadm control --reload
  udevadm trigger --action=add --subsystem-match=hidraw
  udevadm settle --timeout=30
}

echo "--- no remote"
run_doctor none
check "no remote: exit status 1" test "$(status_of none)" = 1
check "no remote: says none is connected over Bluetooth" \
  says none "problem: no Wii Remote is connected over Bluetooth"
check "no remote: says there is no hidraw node" says none "problem: no hidraw node of a Wii Remote in /sys/class/hidraw"
check "no remote: the rule is nowhere" says none "note: the udev rule $rule_name is in none of the folders udev reads"
check "no remote: the machine has no Bluetooth adapter" says none "problem: no Bluetooth adapter"

echo "--- a remote, no udev rule"
start_remote plain --battery 77
hid=$(basename "$(readlink -f "/sys/class/hidraw/${node##*/}/device")")
run_doctor no-rule
check "no rule: exit status 1" test "$(status_of no-rule)" = 1
check "no rule: finds the Bluetooth HID device by name" \
  says_line no-rule "ok: Bluetooth HID device $hid \"Nintendo RVL-CNT-01\": Wii Remote (RVL-CNT-01)"
check "no rule: $node does not open" \
  says no-rule "problem: $node (Wii Remote (RVL-CNT-01), 057E:0306, \"Nintendo RVL-CNT-01\") cannot be opened: Permission denied"
check "no rule: blames the missing rule" \
  says no-rule "problem: $node has no uaccess tag: the udev rule $rule_name is in none of the folders udev reads"
check "no rule: names the driver" says_line no-rule "ok: $node: driver hid-generic, the plain HID driver"
check "no rule: nothing opens" says_line no-rule "result: no Wii Remote can be opened"

echo "--- with the udev rule"
cp "$rule" "/etc/udev/rules.d/$rule_name"
retrigger
run_doctor rule
check "rule: exit status 1 (no seat session gives an ACL here)" test "$(status_of rule)" = 1
check "rule: the node is tagged, but the ACL is missing" \
  says rule "problem: $node is tagged uaccess, but its ACL gives your user (uid $uid) nothing"
check "rule: finds the rule in /etc, a copy of ones own" \
  says rule "note: udev rule: /etc/udev/rules.d/$rule_name, a copy of your own -> "

echo "--- with access"
# What the seat rules do for the user of the active session.
setfacl -m "u:$user:rw" "$node"
run_doctor access --probe
check "access: exit status 0" test "$(status_of access)" = 0
check "access: $node opens" \
  says_line access "ok: $node (Wii Remote (RVL-CNT-01), 057E:0306, \"Nintendo RVL-CNT-01\") opens for reading and writing"
check "access: the status reply" says access "ok: $node: status reply: battery 77, LEDs "
check "access: the calibration" says_line access "ok: $node: calibration: zero g 128 128 128, one g 154 154 154"
check "access: the result names the node" says_line access "result: a Wii Remote opens: $node"
check "access: the probe wrote to the remote" grep -q ' out 15' "$results/plain-device.log"
stop_remote

echo "--- a Wii Remote Plus"
start_remote plus --product 0x0330
setfacl -m "u:$user:rw" "$node"
run_doctor plus --probe
check "plus: exit status 0" test "$(status_of plus)" = 0
check "plus: named as a Wii Remote Plus" \
  says_line plus "ok: $node (Wii Remote Plus (RVL-CNT-01-TR), 057E:0330, \"Nintendo RVL-CNT-01-TR\") opens for reading and writing"
check "plus: the status reply" says plus "ok: $node: status reply: battery "
check "plus: the calibration" says plus "ok: $node: calibration: zero g "
stop_remote

echo "--- --watch"
start_remote watch --battery 55 --script "at 0.5 s press A for 30 s"
setfacl -m "u:$user:rw" "$node"
# Ended by Ctrl+C's signal once the state has had time to show.
setpriv --reuid="$uid" --regid="$gid" --clear-groups -- \
  timeout -s INT 12 "$doctor" --watch > "$work/watch.out" 2>&1
echo $? > "$work/watch.rc"
sed 's/^/  watch| /' "$work/watch.out" | head -n 40
cp "$work/watch.out" "$results/"
check "watch: starts on $node" says_line watch "watching $node"
check "watch: a line shows A held with the battery and the LEDs" \
  grep -qE '^buttons: A  accel: x [-+][0-9.]+ y [-+][0-9.]+ z [-+][0-9.]+ g  IR: .*  battery: 55  LEDs: ' "$work/watch.out"
check "watch: the IR camera was switched on" grep -q ' out 16 04 B0 00 33 01 01' "$results/watch-device.log"
check "watch: ends on the signal and closes the remote" \
  test "$(awk '$2 == "close"' "$results/watch-device.log" | wc -l)" -ge 1
check "watch: not a terminal, so no colour and no redraw" \
  test -z "$(grep -c $'\x1b\|\r' "$work/watch.out" | grep -v '^0$')"
stop_remote

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; the doctor's output is in $results"
  exit 1
fi
echo "all checks passed"
