#!/bin/bash
# One session with the whole program, inside the test machine: an audio
# server with a null sink and a recorder on it from the start, an X server,
# the virtual remote, and the program clicked with xdotool.
#
#   program_session.sh PROGRAM_DIR REMOTE_PROGRAM SCRIPT_FILE [CHECKBOX_AT] [-- COMMAND...]
#
# COMMAND starts the program in PROGRAM_DIR (./kyrrowen on Qt's X11 platform
# when none is given).
# Runs in the results folder and leaves there: device.log (the remote's log),
# capture.raw (what reached the audio server: signed 16-bit, 44100 Hz, mono),
# capture.times (the clock at the recorder's start and stop), screens and the
# servers' logs. CHECKBOX_AT: seconds after the connect at which "Rumble on
# swing" gets ticked (empty: before the connect).
#
# With KYRROWEN_CLOSE_AT_END set, the session ends by closing the window
# (Alt+F4) while connected, dismissing the box that refuses it (Enter),
# clicking Disconnect and closing it again; close.events says what came of
# it, with the times on the remote's clock:
#   refused T       the box appeared (T: when the close was asked for)
#   dismissed       Enter took the box away
#   running         the program still ran a second later
#   disconnect T    Disconnect was clicked
#   exit STATUS     the second close ended the program with this status
set -u

program_dir=$1
remote=$2
script=$3
checkbox_at=${4:-}
program_command=(env QT_QPA_PLATFORM=xcb ./kyrrowen)
if [ "${5:-}" = "--" ]; then
  shift 5
  program_command=("$@")
fi
results=$PWD
work=/tmp/session
mkdir -p "$work"

log() { echo "session: $(awk '{ print $1 }' /proc/uptime) s: $*"; }
fail() { log "FAILED: $*"; finish; exit 1; }

app_pid=""
remote_pid=""
rec_pid=""
xvfb_pid=""
clicker_pid=""
relay_pid=""
finish() {
  [ -n "$rec_pid" ] && kill "$rec_pid" 2>/dev/null && wait "$rec_pid" 2>/dev/null
  echo "stop $("$remote" --now)" >> "$results/capture.times"
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$remote_pid" ] && kill "$remote_pid" 2>/dev/null && wait "$remote_pid" 2>/dev/null
  [ -n "$relay_pid" ] && kill "$relay_pid" 2>/dev/null
  [ -n "$clicker_pid" ] && kill "$clicker_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  cp "$work"/*.log "$results/" 2>/dev/null
  [ -f "$work/capture.raw" ] && cp "$work/capture.raw" "$results/"
  pulseaudio --kill 2>/dev/null
}

# now, wait_for
# shellcheck source=checks.sh
. "$(dirname "$0")/checks.sh"

# The program's audio goes to this session's server (wine's too).
export HOME=$work/home XDG_RUNTIME_DIR=$work/xdg PULSE_RUNTIME_PATH=$work/pulse
export PULSE_SERVER=unix:$PULSE_RUNTIME_PATH/native
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$PULSE_RUNTIME_PATH"
chmod 700 "$XDG_RUNTIME_DIR"

# Audio. Without norewinds the null sink starts each new stream late.
log "starting the audio server"
pulseaudio --daemonize=yes --exit-idle-time=-1 -n --use-pid-file=no --disallow-module-loading=no \
  --log-target=file:"$work/pulse.log" \
  -L "module-null-sink sink_name=null norewinds=1" -L module-native-protocol-unix \
  || fail "pulseaudio did not start"
wait_for 30 pactl info || fail "pulseaudio does not answer"
pactl set-default-sink null
echo "start $("$remote" --now)" > "$results/capture.times"
parec -d null.monitor --raw --format=s16le --rate=44100 --channels=1 --latency-msec=20 > "$work/capture.raw" &
rec_pid=$!

log "starting the X server"
export DISPLAY=:7
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for 60 xdotool getdisplaygeometry || fail "Xvfb does not answer"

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
(cd "$program_dir" && exec "${program_command[@]}") > "$work/program.log" 2>&1 &
app_pid=$!
# A first wine start in the machine takes up to a minute.
window=$(timeout 180 xdotool search --sync --onlyvisible --name '^Kyrrowen$' | head -n1)
[ -n "$window" ] || fail "the program's window did not appear"
sleep 1
xwd -root -silent > "$results/screen-start.xwd" 2>/dev/null

connected() { grep -q ' out ' "$work/device.log"; }
elapsed_since_connect() {
  local first
  first=$(awk '$2 == "out" { print $1; exit }' "$work/device.log")
  awk -v a="$first" -v b="$("$remote" --now)" 'BEGIN { printf "%.3f", b - a }'
}
# Client positions of the controls.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
connect_button=(164 116)
rumble_box=(20 120)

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

# The program's windows: its own and its message box share the title.
titled() { xdotool search --onlyvisible --name '^Kyrrowen$' 2>/dev/null | wc -l; }
titled_at_least() { [ "$(titled)" -ge "$1" ]; }
titled_exactly() { [ "$(titled)" -eq "$1" ]; }
close_twice() {
  local events=$results/close.events asked status
  : > "$events"
  # No window manager: Alt+F4 reaches the program, which closes itself.
  log "closing while connected"
  asked=$("$remote" --now)
  xdotool windowfocus "$window" key alt+F4
  if wait_for 30 titled_at_least 2; then
    echo "refused $asked" >> "$events"
    xwd -root -silent > "$results/box-refused.xwd" 2>/dev/null
    xdotool key Return
    wait_for 30 titled_exactly 1 && echo "dismissed" >> "$events"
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
  wait_for 60 eval '! kill -0 "$app_pid"'
  if kill -0 "$app_pid" 2>/dev/null; then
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
[ -n "${KYRROWEN_CLOSE_AT_END:-}" ] && close_twice
log "done"
finish
exit 0
