#!/bin/bash
# One session with the whole program, inside the test machine: an audio
# server with a null sink and a recorder on it from the start, an X server,
# the virtual remote, and the program clicked with xdotool.
#
#   program_session.sh PROGRAM_DIR REMOTE_PROGRAM SCRIPT_FILE [CHECKBOX_AT [X_WINDOW]] [-- COMMAND...]
#
# COMMAND starts the program in PROGRAM_DIR (./kyrrowen on Qt's X11 platform
# when none is given).
# Runs in the results folder and leaves there: device.log (the remote's log),
# capture.raw (what reached the audio server: signed 16-bit, 44100 Hz, mono),
# capture.times (the clock at the recorder's start and stop), screens and the
# servers' logs. CHECKBOX_AT: seconds after the connect at which "Rumble on
# swing" gets ticked (empty: before the connect).
#
# With X_WINDOW (guest/x_window.cpp), once the script's end has come with
# the remote disconnected and its reports streaming (a ramp in the script):
# Connect again; the window refuses to close; the remote is destroyed; the
# button looks as it did before that Connect; the window closes and the
# program ends with 0. Each of these prints "ok:" or "FAILED:".
#
# With KYRROWEN_CLOSE_AT_END set instead, the session ends by closing the
# window (Alt+F4) while connected, dismissing the box that refuses it
# (Enter), clicking Disconnect and closing it again; close.events says what
# came of it, with the times on the remote's clock:
#   refused T       the box appeared (T: when the close was asked for)
#   dismissed       Enter took the box away
#   running         the program still ran a second later
#   disconnect T    Disconnect was clicked
#   exit STATUS     the second close ended the program with this status
set -u

program_dir=$1
remote=$2
script=$3
shift 3
checkbox_at=""
x_window=""
[ $# -gt 0 ] && [ "$1" != -- ] && { checkbox_at=$1; shift; }
[ $# -gt 0 ] && [ "$1" != -- ] && { x_window=$1; shift; }
program_command=()
[ "${1:-}" = -- ] && { shift; program_command=("$@"); }
results=$PWD
work=/tmp/session
mkdir -p "$work"

log() { echo "session: $(awk '{ print $1 }' /proc/uptime) s: $*"; }
fail() { log "FAILED: $*"; finish; exit 1; }

remote_pid=""
clicker_pid=""
relay_pid=""
finish() {
  stop_recorder "$results/capture.times"
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$remote_pid" ] && kill "$remote_pid" 2>/dev/null && wait "$remote_pid" 2>/dev/null
  [ -n "$relay_pid" ] && kill "$relay_pid" 2>/dev/null
  [ -n "$clicker_pid" ] && kill "$clicker_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  cp "$work"/*.log "$results/" 2>/dev/null
  [ -f "$work/capture.raw" ] && cp "$work/capture.raw" "$results/"
  pulseaudio --kill 2>/dev/null
}

# check, now, wait_for
# shellcheck source=checks.sh
. "$(dirname "$0")/checks.sh"
# The servers, the window and its controls
# shellcheck source=program_desktop.sh
. "$(dirname "$0")/program_desktop.sh"

log "starting the audio server"
start_audio_server || fail "pulseaudio did not start"
start_recorder "$work/capture.raw" "$results/capture.times"

log "starting the X server"
start_x_server || fail "Xvfb does not answer"

# A Disconnect during the rumble pulse of swing number
# KYRROWEN_CLICK_ON_RUMBLE: the remote tells a running xdotool the moment its
# motor starts, and the click lands on the button under the waiting pointer.
# Starting a program per click would take longer than the pulse here.
mkfifo "$work/rumble.fifo" "$work/clicks.fifo"
click_on=${KYRROWEN_CLICK_ON_RUMBLE:-0}
xdotool - < "$work/clicks.fifo" > "$work/clicker.log" 2>&1 &
clicker_pid=$!
(
  while read -r _ count; do
    [ "$count" = "$click_on" ] && echo "click 1"
  done < "$work/rumble.fifo"
) > "$work/clicks.fifo" &
relay_pid=$!

log "starting the virtual remote"
"$remote" --log "$work/device.log" --ready "$work/ready" --script-file "$script" --log-inputs \
  --accel 128,128,141 --notify-rumble "$work/rumble.fifo" > "$work/remote.out" 2>&1 &
remote_pid=$!
wait_for 30 test -f "$work/ready" || fail "the virtual remote did not come up"
cp "$work/device.log" "$results/device.log"

log "starting the program"
start_program "$program_dir" "$work/program.log" "${program_command[@]}" || fail "the program's window did not appear"
sleep 1
xwd -root -silent > "$results/screen-start.xwd" 2>/dev/null

# The remote marks its host's first report (the kernel's driver, when bound,
# writes from the device's start).
connected() { grep -q ' connect$' "$work/device.log"; }
elapsed_since_connect() {
  local first
  first=$(awk '$2 == "connect" { print $1; exit }' "$work/device.log")
  awk -v a="$first" -v b="$("$remote" --now)" 'BEGIN { printf "%.3f", b - a }'
}

if [ -z "$checkbox_at" ]; then
  log "ticking \"Rumble on swing\""
  click "${rumble_box[@]}"
fi
log "clicking Connect"
click "${connect_button[@]}"
if ! wait_for 20 connected; then
  # A window that has just appeared may not take its first click yet.
  log "clicking Connect again"
  click "${connect_button[@]}"
  wait_for 60 connected || fail "Connect wrote nothing to the remote"
fi
log "connected"

if [ -n "$checkbox_at" ]; then
  until awk -v e="$(elapsed_since_connect)" -v t="$checkbox_at" 'BEGIN { exit !(e >= t) }'; do sleep 0.05; done
  log "ticking \"Rumble on swing\""
  click "${rumble_box[@]}"
fi
# A caller's command for the connected session, in the results folder:
# KYRROWEN_AFTER_CONNECT DEVICE_LOG REMOTE_PROGRAM PROGRAM_DIR; waited for
# before the session ends.
hook_pid=""
if [ -n "${KYRROWEN_AFTER_CONNECT:-}" ]; then
  "$KYRROWEN_AFTER_CONNECT" "$work/device.log" "$remote" "$program_dir" > "$work/hook.log" 2>&1 &
  hook_pid=$!
fi
# The rumble hook only has to click: the pointer waits over the button.
xdotool mousemove --window "$window" "${connect_button[@]}"

close_twice() {
  local events=$results/close.events asked status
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
  sleep 1
  kill -0 "$app_pid" 2>/dev/null && echo "running" >> "$events"
  log "clicking Disconnect"
  echo "disconnect $("$remote" --now)" >> "$events"
  click "${connect_button[@]}"
  # The second's status request would come now if the remote were still held.
  sleep 3
  log "closing"
  xdotool windowfocus "$window" key alt+F4
  if ! wait_for 60 program_gone; then
    log "the program did not end"
    return
  fi
  status=0
  wait "$app_pid" || status=$?
  echo "exit $status" >> "$events"
  app_pid=""
}

end=$(awk '$1 == "#" && $2 == "end" { print $3 }' "$script")
until awk -v e="$(elapsed_since_connect)" -v t="${end:-20}" 'BEGIN { exit !(e >= t) }'; do sleep 0.1; done
[ -n "$hook_pid" ] && wait "$hook_pid"
xwd -root -silent > "$results/screen-end.xwd" 2>/dev/null
kill -0 "$app_pid" 2>/dev/null || fail "the program is gone"

if [ -n "$x_window" ]; then
  released=$(button_look)
  log "clicking Connect again"
  click "${connect_button[@]}"
  check "the remote connects again, and its reports stream" wait_for 20 streaming "$work/device.log"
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
fi
[ -n "${KYRROWEN_CLOSE_AT_END:-}" ] && close_twice
log "done"
finish
exit "$failures"
