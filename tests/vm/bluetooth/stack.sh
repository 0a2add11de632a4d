# Sourced by the guest's Bluetooth scripts: the real Bluetooth stack in the
# test machine, and the virtual remote on it. The caller sets $remote (the
# Bluetooth virtual remote), $results and sources guest/checks.sh (or
# tests/support/waits.sh) first.
#
#   start_stack               dbus-daemon --system and btvirt (hci0 and its
#                             BR/EDR socket)
#   start_bluetoothd [keep [BONDED]]
#                             bluetoothd on an empty state (or the one it
#                             left, with "keep"), ClassicBondedOnly as BONDED
#                             when given; its log in /tmp/bt/bluetoothd.log
#   start_remote NAME [OPTION]...
#                             the virtual remote, logging to
#                             $results/remote-NAME.log; its address in
#                             $remote_address
#   stop_remote               drops its link (when it has one), ends it, waits
#                             for its node to go
#   pairing COMMAND...        COMMAND, a pairing from an empty state, once
#                             more when btvirt died in it
#   node_of ADDRESS           the hidraw node of the HID device of this
#                             address
#   has_node, no_node         the remote's node is there, or not
#   remote_says WORD          the latest remote's log has a line of WORD
#   linked, unlinked          the latest remote has a link now, or not
#   bluez_connected true|false
#                             BlueZ's Connected of the remote is this
#
# Every wait here and in the callers is for an event, bounded by $event_wait
# seconds of the guest's clock: a failure guard only, as an emulated guest
# beside a full test suite runs many times slower than alone.

bluetoothd=/usr/libexec/bluetooth/bluetoothd
[ -x "$bluetoothd" ] || bluetoothd=/usr/lib/bluetooth/bluetoothd
[ -x "$bluetoothd" ] || fail_now "no bluetoothd: the Debian package bluez is not installed on the host"
command -v btvirt >/dev/null || fail_now "no btvirt: the Debian package bluez-test-tools is not installed on the host"
command -v dbus-daemon >/dev/null || fail_now "no dbus-daemon: the Debian package dbus is not installed on the host"

event_wait=60
bluetoothd_pid=""
remote_pid=""
btvirt_pid=""
stop_stack() {
  stop_remote
  [ -n "$bluetoothd_pid" ] && kill "$bluetoothd_pid" 2>/dev/null
  [ -n "$btvirt_pid" ] && kill "$btvirt_pid" 2>/dev/null
}

start_stack() {
  mkdir -p /run/dbus /var/lib/bluetooth /tmp/bt
  dbus-daemon --system --fork || fail_now "dbus-daemon --system does not start"
  start_btvirt
}
start_btvirt() {
  rm -f /tmp/bt-server-*
  btvirt -l1 -s >> /tmp/bt/btvirt.log 2>&1 &
  btvirt_pid=$!
  wait_for "$event_wait" test -S /tmp/bt-server-bredr || fail_now "btvirt made no BR/EDR socket"
  wait_for "$event_wait" test -e /sys/class/bluetooth/hci0 || fail_now "btvirt made no hci0"
}

# Runs COMMAND, a pairing from an empty state. btvirt has been seen to die
# in one (a general protection fault, in dmesg, on a busy machine): then
# btvirt, bluetoothd on an empty state and the remote start again, and
# COMMAND runs once more. Each time is noted in $results/btvirt-crashes.
pairing() {
  "$@"
  local status=$?
  kill -0 "$btvirt_pid" 2>/dev/null && return "$status"
  echo "  note: btvirt died during the pairing: starting the stack again, and the pairing once more"
  echo "$*" >> "$results/btvirt-crashes"
  [ -n "$remote_pid" ] && kill "$remote_pid" 2>/dev/null && wait "$remote_pid" 2>/dev/null
  remote_pid=""
  wait "$btvirt_pid" 2>/dev/null
  wait_for "$event_wait" test ! -e /sys/class/bluetooth/hci0
  start_btvirt
  start_bluetoothd "" "$bluetoothd_bonded"
  start_remote "$remote_name" "${remote_args[@]}"
  "$@"
}

# bluetoothd on an empty state (or the one it left, with "keep"), with
# input.conf's ClassicBondedOnly as given.
start_bluetoothd() {
  local keep=${1:-} bonded=${2:-}
  bluetoothd_bonded=$bonded
  if [ -n "$bluetoothd_pid" ]; then
    kill "$bluetoothd_pid"
    wait "$bluetoothd_pid" 2>/dev/null
    bluetoothd_pid=""
  fi
  if [ -z "$keep" ]; then
    umount /var/lib/bluetooth 2>/dev/null
    mount -t tmpfs -o mode=700 bluetooth-state /var/lib/bluetooth || fail_now "cannot lay an empty state"
  fi
  mkdir -p /tmp/bt/conf
  umount /etc/bluetooth 2>/dev/null
  cp -a /etc/bluetooth/. /tmp/bt/conf/
  if [ -n "$bonded" ]; then
    sed -i "s/^#\?ClassicBondedOnly=.*/ClassicBondedOnly=$bonded/" /tmp/bt/conf/input.conf
  fi
  mount --bind /tmp/bt/conf /etc/bluetooth || fail_now "cannot put input.conf in place"
  "$bluetoothd" -n -d >> /tmp/bt/bluetoothd.log 2>&1 &
  bluetoothd_pid=$!
  wait_for "$event_wait" busctl --system --timeout=2 get-property org.bluez /org/bluez/hci0 org.bluez.Adapter1 Address \
    >/dev/null 2>&1 || fail_now "bluetoothd does not show hci0 on the bus"
}

# The virtual remote, logging to $results/remote-NAME.log.
start_remote() {
  local name=$1
  shift
  remote_name=$name
  remote_args=("$@")
  rm -f /tmp/bt/ready
  "$remote" --log "$results/remote-$name.log" --ready /tmp/bt/ready "$@" 2>> "$results/remote-$name.err" &
  remote_pid=$!
  wait_for "$event_wait" test -f /tmp/bt/ready || fail_now "the virtual remote $name did not come up"
  remote_address=$(cat /tmp/bt/ready)
}
stop_remote() {
  [ -n "$remote_pid" ] || return 0
  if linked; then
    kill -USR1 "$remote_pid" 2>/dev/null
    wait_for "$event_wait" unlinked
  fi
  kill "$remote_pid" 2>/dev/null
  wait "$remote_pid" 2>/dev/null
  remote_pid=""
  wait_for "$event_wait" no_node
}
remote_log() { ls -t "$results"/remote-*.log | head -n1; }
remote_says() { grep -q " $1" "$(remote_log)"; }
# The latest remote's last link event is "link".
linked() { awk '$2 == "link" { up = 1 } $2 == "unlink" { up = 0 } END { exit !up }' "$(remote_log)"; }
unlinked() { ! linked; }

node_of() {
  local dir
  for dir in /sys/class/hidraw/*; do
    [ -e "$dir/device/uevent" ] || continue
    if grep -qix "HID_UNIQ=$1" "$dir/device/uevent"; then
      echo "/dev/${dir##*/}"
      return 0
    fi
  done
  return 1
}
no_node() { ! node_of "$remote_address" >/dev/null; }
has_node() { node_of "$remote_address" >/dev/null; }
bluez_connected() {
  busctl --system get-property org.bluez "/org/bluez/hci0/dev_${remote_address//:/_}" org.bluez.Device1 Connected \
    2>/dev/null | grep -q "$1"
}

