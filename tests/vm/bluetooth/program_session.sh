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
#     button looks as before the Connect;
#  4. the remote pages the host: the program connects it again by itself;
#  5. after a click on Disconnect the remote drops the link and comes back:
#     nothing connects it.
# Leaves in the results folder: remote-session.log (the remote's log; its
# clock is the recording's; "script" when the script started), capture.raw, capture.times, the servers' logs.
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
# The script starts once the program holds the node: the kernel's driver,
# when bound, writes to the remote before.
start_remote session --script-file "$script" --from signal --accel 128,128,141 --log-inputs
pair_remote() { "$doctor" --pair --search-time=30 > "$results/doctor-session.out" 2>&1; }
pairing pair_remote || fail_now "kyrrowen-doctor --pair failed"
sed 's/^/  doctor| /' "$results/doctor-session.out"
node=$(node_of "$remote_address")
log "paired: $node"

start_audio_server || fail_now "pulseaudio did not start"
start_recorder "$work/capture.raw" "$results/capture.times"
start_x_server || fail_now "Xvfb does not answer"
log "starting the program"
start_program "$program_dir" "$work/program.log" || fail_now "the program's window did not appear"

holds_node() { ls -l "/proc/$app_pid/fd" 2>/dev/null | grep -q " -> $node\$"; }
written_since() { awk -v t="$1" '$2 == "out" && $1 > t { found = 1 } END { exit !found }' "$(remote_log)"; }
connected() { holds_node && written_since "$clicked"; }
# The row, then Connect, until the program opens the node; then the remote
# hears its Connect. Clicked again only while nothing opened it (a window
# that has just appeared may not take its first clicks): another click on
# Connect then would be a Disconnect.
released=""
connect_first_row() {
  local try
  for try in 1 2 3 4 5; do
    [ "$try" -gt 1 ] && xdotool key Escape
    click "${first_row[@]}"
    [ -n "$released" ] || released=$(button_look)
    clicked=$("$remote" --now)
    click "${connect_button[@]}"
    wait_for 20 holds_node && break
  done
  wait_for "$event_wait" connected
}
check "2: the program lists the remote paired over Bluetooth, and a click connects it" connect_first_row
check "2: the program holds the remote's node" holds_node
# The Connect's reports go out within a moment of the open.
connect_sent() { [ "$(awk -v t="$clicked" '$2 == "out" && $1 > t' "$(remote_log)" | wc -l)" -ge 3 ]; }
wait_for "$event_wait" connect_sent
kill -HUP "$remote_pid"
wait_for "$event_wait" remote_says script
end=$(awk '$1 == "#" && $2 == "end" { print $3 }' "$script")
first=$(awk '$2 == "script" { print $1; exit }' "$(remote_log)")
until awk -v a="$first" -v b="$("$remote" --now)" -v t="${end:-6}" 'BEGIN { exit !(b - a >= t) }'; do sleep 0.1; done

log "the remote drops the link"
dropped=$("$remote" --now)
kill -USR1 "$remote_pid"
check "3: the remote's link goes down" wait_for "$event_wait" unlinked
let_go() { ! holds_node; }
check "3: the program lets go of the node" wait_for "$event_wait" let_go
check "3: the button looks as before the Connect" wait_for_button_look "$event_wait" "$released"
echo "dropped $dropped" > "$results/events"
kill -0 "$app_pid" 2>/dev/null
check "3: the program runs on" test $? -eq 0

log "the remote pages the host"
paged=$("$remote" --now)
kill -USR2 "$remote_pid"
check "4: the remote's node is back" wait_for "$event_wait" has_node
node=$(node_of "$remote_address")
check "4: the program connects it again by itself" wait_for "$event_wait" holds_node
again=$("$remote" --now)
echo "paged $paged" >> "$results/events"
echo "held $again" >> "$results/events"
clicked=$paged
check "4: and writes its Connect to it" wait_for "$event_wait" connect_sent
looks_connected() { [ "$(button_look)" != "$released" ]; }
check "4: the button looks connected" wait_for "$event_wait" looks_connected

log "clicking Disconnect"
click "${connect_button[@]}"
check "5: Disconnect lets go of the node" wait_for "$event_wait" let_go
kill -USR1 "$remote_pid"
wait_for "$event_wait" no_node
log "the remote comes back after the Disconnect"
came=$("$remote" --now)
kill -USR2 "$remote_pid"
check "5: the remote's node is back" wait_for "$event_wait" has_node
node=$(node_of "$remote_address")
# Three times as long as case 4 took the program to connect again, and 5 s
# at least.
watch=$(awk -v a="$paged" -v b="$again" 'BEGIN { w = 3 * (b - a); printf "%.1f", w < 5 ? 5 : w }')
stays_free() { ! wait_for "$watch" holds_node; }
check "5: nothing connects it (watched for $watch s)" stays_free
echo "came $came" >> "$results/events"
echo "session: $failures failed"
[ "$failures" -eq 0 ]
