#!/bin/bash
# The whole program with a remote over the real Bluetooth stack, inside the
# test machine: the remote paired by kyrrowen-doctor --pair, an audio server
# with a recorder, an X server and the program clicked with xdotool.
#
#   program_session.sh PROGRAM_DIR BT_WIIMOTE DOCTOR X_WINDOW SCRIPT
#
# Checks, each "ok:" or "FAILED:":
#  2. the program lists the remote and a click connects it (the ignition and
#     the swing of SCRIPT are told from the recording on the host);
#  3. the remote drops the link: the program lets go of the node and the
#     button looks as before the Connect.
# Leaves in the results folder: remote-session.log (the remote's log; its
# clock is the recording's), capture.raw, capture.times, the servers' logs.
set -u

program_dir=${1:?usage: program_session.sh PROGRAM_DIR BT_WIIMOTE DOCTOR X_WINDOW SCRIPT}
remote=${2:?}
doctor=${3:?}
x_window=${4:?}
script=${5:?}
results=$PWD
work=/tmp/session
mkdir -p "$work"

log() { echo "session: $(awk '{ print $1 }' /proc/uptime) s: $*"; }
# check, fail_now, now, wait_for
# shellcheck source=../guest/checks.sh
. "$(dirname "$0")/../guest/checks.sh"
# start_stack, start_bluetoothd, start_remote, node_of, ...
# shellcheck source=stack.sh
. "$(dirname "$0")/stack.sh"
# The servers, the window and its controls
# shellcheck source=../guest/program_desktop.sh
. "$(dirname "$0")/../guest/program_desktop.sh"

finish() {
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
  stop_recorder "$results/capture.times"
  stop_stack
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  cp "$work"/*.log "$work/capture.raw" "$results/" 2>/dev/null
  cp /tmp/bt/bluetoothd.log "$results/" 2>/dev/null
  pulseaudio --kill 2>/dev/null
}
trap finish EXIT

start_stack
start_bluetoothd
start_remote session --script-file "$script" --accel 128,128,141 --log-inputs
"$doctor" --pair --search-time=20 > "$results/doctor-session.out" 2>&1 || fail_now "kyrrowen-doctor --pair failed"
sed 's/^/  doctor| /' "$results/doctor-session.out"
node=$(node_of "$remote_address")
log "paired: $node"

start_audio_server || fail_now "pulseaudio did not start"
start_recorder "$work/capture.raw" "$results/capture.times"
start_x_server || fail_now "Xvfb does not answer"
log "starting the program"
start_program "$program_dir" "$work/program.log" || fail_now "the program's window did not appear"

connected() { grep -q ' out ' "$(remote_log)"; }
holds_node() { ls -l "/proc/$app_pid/fd" 2>/dev/null | grep -q " -> $node\$"; }
# The row, then Connect, until the remote hears its Connect.
released=""
connect_first_row() {
  local try
  for try in 1 2 3 4 5 6 7 8 9 10; do
    [ "$try" -gt 1 ] && xdotool key Escape
    click "${first_row[@]}"
    [ -n "$released" ] || released=$(button_look)
    click "${connect_button[@]}"
    wait_for 3 connected && return 0
  done
  return 1
}
check "2: the program lists the remote paired over Bluetooth, and a click connects it" connect_first_row
check "2: the program holds the remote's node" holds_node
end=$(awk '$1 == "#" && $2 == "end" { print $3 }' "$script")
first=$(awk '$2 == "out" { print $1; exit }' "$(remote_log)")
until awk -v a="$first" -v b="$("$remote" --now)" -v t="${end:-6}" 'BEGIN { exit !(b - a >= t) }'; do sleep 0.1; done

log "the remote drops the link"
dropped=$("$remote" --now)
kill -USR1 "$remote_pid"
check "3: the remote's link goes down" wait_for 10 remote_says unlink
check "3: the program lets go of the node" wait_for 10 sh -c "! ls -l /proc/$app_pid/fd 2>/dev/null | grep -q ' -> $node\$'"
check "3: the button looks as before the Connect" wait_for_button_look 10 "$released"
echo "dropped $dropped" > "$results/events"
kill -0 "$app_pid" 2>/dev/null
check "3: the program runs on" test $? -eq 0
echo "session: $failures failed"
[ "$failures" -eq 0 ]
