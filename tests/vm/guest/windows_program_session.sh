#!/bin/bash
# vm.windows_program's session, inside the test machine: the Windows program,
# kyrrowen.exe, under wine with the build's wine prefix and udevd
# (wine_guest.sh), on program_session_start.sh's desktop with the virtual
# remote.
#
#   windows_program_session.sh WINE_RUN WINE64 PREFIX PROGRAM_DIR REMOTE_PROGRAM X_WINDOW SCRIPT_FILE TICK_AT END_AT
#
# SCRIPT_FILE is the remote's, with a wait at TICK_AT and one at END_AT (s
# from the connect). Connect is clicked with "Rumble on swing" unticked; at
# the first wait the box is ticked, and once it looks ticked the remote goes
# on. At the second the window is closed (Alt+F4) while connected, the box
# that refuses it dismissed (Enter), Disconnect clicked and the window
# closed again; close.events says what came of it, with the times on the
# remote's clock:
#   refused T       the box appeared (T: when the close was asked for)
#   dismissed       Enter took the box away
#   running         the program still ran once it asked for the status
#                   after the refusal
#   disconnect T    Disconnect was clicked
#   exit STATUS     the second close ended the program with this status
# Leaves what program_session.sh does in the results folder.
set -u
wine_run=$1
wine64=$2
prefix=$3
program_dir=$4
remote=$5
x_window=$6
script=$7
tick_at=$8
end_at=$9
here=$(dirname "$0")
results=$PWD

# wine_guest_prefix
. "$here/wine_guest.sh"
wine_guest_prefix "$prefix" || { echo "windows-program-session: FAILED: no wine prefix"; exit 1; }
# start_session, start_remote, start_window, connect, finish, ...
# shellcheck source=program_session_start.sh
. "$here/program_session_start.sh"

start_session
start_remote "$script"
start_window "$wine_run" "$wine64" "$wine_prefix" ./kyrrowen.exe
connect

wait_for 180 at_wait "$device_log" "$tick_at" || fail "the remote's script did not come to its wait at $tick_at s"
log "ticking \"Rumble on swing\" $(since_connect) s after the connect"
check "\"Rumble on swing\" takes the click (its box looks otherwise)" tick_rumble_box
go_on "$remote_pid"
wait_for 180 at_wait "$device_log" "$end_at" || fail "the remote's script did not come to its wait at $end_at s"
xwd -root -silent > "$results/screen-end.xwd" 2>/dev/null
kill -0 "$app_pid" 2>/dev/null || fail "the program is gone"

events=$results/close.events
: > "$events"
# No window manager: Alt+F4 reaches the program, which closes itself.
log "closing while connected"
asked=$("$remote" --now)
xdotool windowfocus "$window" key alt+F4
if wait_for 30 box_up; then
  echo "refused $asked" >> "$events"
  xwd -root -silent > "$results/box-refused.xwd" 2>/dev/null
  xdotool key Return
  wait_for 30 box_gone && echo "dismissed" >> "$events"
fi
# Its status requests come once a second while it is connected.
wait_for 30 status_request_after "$device_log" "$asked"
kill -0 "$app_pid" 2>/dev/null && echo "running" >> "$events"
log "clicking Disconnect"
echo "disconnect $("$remote" --now)" >> "$events"
click "${connect_button[@]}"
# Three seconds with nothing from the program: a remote still held would
# have had three status requests.
wait_for 60 quiet "$device_log" 3 || log "the program still writes to the remote"
log "closing"
xdotool windowfocus "$window" key alt+F4
if wait_for 60 program_gone; then
  status=0
  wait "$app_pid" || status=$?
  echo "exit $status" >> "$events"
  app_pid=""
else
  log "the program did not end"
fi
log "done"
finish
exit "$failures"
