#!/bin/bash
# vm.program's session with the whole program, inside the test machine: an
# audio server with a null sink and a recorder on it from the start, an X
# server, the virtual remote, and the program clicked with xdotool.
#
#   program_session.sh PROGRAM_DIR REMOTE_PROGRAM X_WINDOW SCRIPT_FILE TICK_AT END_AT CLICK_ON
#
# SCRIPT_FILE is the remote's, with a wait at TICK_AT and one at END_AT (s
# from the connect). Connect is clicked with "Rumble on swing" unticked; at
# the first wait the box is ticked, and once it looks ticked the remote goes
# on. The moment the remote's motor starts its pulse number CLICK_ON, a
# running xdotool clicks Disconnect under the waiting pointer (starting a
# program per click would take longer than the pulse here). At the second
# wait, once the Disconnect has let the remote go (its node closed; with the
# kernel's driver bound, nothing from the program for 1.5 s), the remote
# goes on into its stream of reports (a ramp), and then: Connect again; the
# window refuses to close; the remote is destroyed; the button looks as it
# did before that Connect; the window closes and the program ends with 0.
# Each of these prints "ok:" or "FAILED:"; the status is the number of
# failures.
# Runs in the results folder and leaves there: device.log (the remote's log),
# capture.raw (what reached the audio server: signed 16-bit, 44100 Hz, mono),
# capture.times (the clock at the recorder's start and stop), screens and the
# servers' logs.
set -u

program_dir=$1
remote=$2
x_window=$3
script=$4
tick_at=$5
end_at=$6
click_on=$7
results=$PWD

# start_session, start_remote, start_window, connect, finish, ...
# shellcheck source=program_session_start.sh
. "$(dirname "$0")/program_session_start.sh"

start_session

mkfifo "$work/rumble.fifo" "$work/clicks.fifo"
xdotool - < "$work/clicks.fifo" > "$work/clicker.log" 2>&1 &
session_pids+=($!)
(
  while read -r _ count; do
    [ "$count" = "$click_on" ] && echo "click 1"
  done < "$work/rumble.fifo"
) > "$work/clicks.fifo" &
session_pids+=($!)

start_remote "$script" --notify-rumble "$work/rumble.fifo"
start_window
connect
connected_at=$(awk '$2 == "connect" { print $1; exit }' "$device_log")

wait_for 120 at_wait "$device_log" "$tick_at" || fail "the remote's script did not come to its wait at $tick_at s"
log "ticking \"Rumble on swing\" $(since_connect) s after the connect"
check "\"Rumble on swing\" takes the click (its box looks otherwise)" tick_rumble_box
go_on "$remote_pid"
# The rumble's click only has to click: the pointer waits over the button.
xdotool mousemove --window "$window" "${connect_button[@]}"

# Let go: the node closed, or with the kernel's driver bound (it holds the
# node open) nothing from the program for 1.5 s, its status requests coming
# once a second.
let_go() {
  if [ -d /sys/module/hid_wiimote ]; then
    quiet "$device_log" 1.5
  else
    closed_after "$device_log" "$connected_at"
  fi
}
wait_for 120 at_wait "$device_log" "$end_at" || fail "the remote's script did not come to its wait at $end_at s"
wait_for 30 let_go || log "the Disconnect has not let the remote go"
xwd -root -silent > "$results/screen-end.xwd" 2>/dev/null
kill -0 "$app_pid" 2>/dev/null || fail "the program is gone"
go_on "$remote_pid"

released=$(button_look)
log "clicking Connect again"
click "${connect_button[@]}"
check "the remote connects again, and its reports stream" wait_for 20 streaming "$device_log"
check "the button looks otherwise while connected" test "$(button_look)" != "$released"
close_window
check "the window refuses to close while connected, with a message" wait_for 10 box_up
xdotool key Escape
check "Escape takes the message away" wait_for 10 box_gone
kill "$remote_pid" && wait "$remote_pid" 2>/dev/null
remote_pid=""
log "remote destroyed while its reports streamed"
check "the button looks as before that Connect" wait_for_button_look 10 "$released"
close_window
check "the window closes" wait_for 20 program_gone
status=0
wait "$app_pid" || status=$?
app_pid=""
check "the program ends with status 0 on the close (got $status)" test "$status" -eq 0
log "done"
finish
exit "$failures"
