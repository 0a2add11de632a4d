# Sourced by the guest's program sessions: the audio and X servers
# (tests/support/desktop.sh, with $work/home as HOME), the program's window
# and what a person does with it. The caller sets $work (a folder of its
# own), $remote (the virtual remote, whose --now is the clock of the logs)
# and $x_window, and sources checks.sh first.
#
#   start_audio_server        PulseAudio with a null sink as the default
#   start_recorder FILE TIMES records the null sink into FILE (signed 16-bit,
#                             44100 Hz, mono); TIMES gets "start <clock>"
#   stop_recorder TIMES       ends the recording; TIMES gets "stop <clock>"
#   start_x_server            Xvfb on a free display
#   start_program DIR LOG [COMMAND...]
#                             the program (COMMAND in DIR; ./kyrrowen on
#                             Qt's X11 platform when none is given), its
#                             window in $window, its process in $app_pid
#   click X Y                 a click at a client position of the window
#   button_look               a checksum of how the Connect button looks,
#                             the pointer away from it
#   wait_for_button_look SECONDS LOOK
#                             waits for the button to look as LOOK
#   tick_rumble_box           clicks "Rumble on swing" and waits until the
#                             box looks otherwise (the click was taken;
#                             with no $x_window it only clicks)
#   box_up, box_gone          a message box stands over the window, or
#                             none
#   program_gone              the program's process has ended
#   close_window              asks the window to close, as a window manager
#                             would

# Client positions of the controls: the list's first row, Connect, the box,
# a place away from them all (over the labels), the button's and the box's
# rectangles.
first_row=(60 22)
connect_button=(164 116)
rumble_box=(20 120)
nowhere=(300 5)
button_rectangle=(120 104 89 25)
rumble_box_rectangle=(8 112 105 17)

app_pid=""
window=""

# shellcheck source=../../support/desktop.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../support/desktop.sh"
export HOME=$work/home
mkdir -p "$HOME"

start_recorder() {
  echo "start $("$remote" --now)" > "$2"
  start_sink_recording "$1"
}

stop_recorder() {
  [ -n "$rec_pid" ] || return 0
  stop_sink_recording
  echo "stop $("$remote" --now)" >> "$1"
}

start_program() {
  local dir=$1 log=$2
  shift 2
  [ $# -gt 0 ] || set -- env QT_QPA_PLATFORM=xcb ./kyrrowen
  (cd "$dir" && exec "$@") >> "$log" 2>&1 &
  app_pid=$!
  # A first wine start in the machine takes up to a minute. Looked for again
  # and again: a search fails on a window that goes while it looks (X's
  # BadWindow), and wine makes and ends windows as it starts.
  local until=$((SECONDS + 180))
  window=""
  while [ -z "$window" ] && [ "$SECONDS" -lt "$until" ]; do
    window=$(xdotool search --onlyvisible --name '^Kyrrowen$' 2>/dev/null | head -n1)
    [ -n "$window" ] || sleep 0.2
  done
  [ -n "$window" ]
}

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }

button_look() {
  xdotool mousemove --window "$window" "${nowhere[@]}"
  "$x_window" look "$window" "${button_rectangle[@]}"
}

looks_as() { [ "$("$x_window" look "$window" "${button_rectangle[@]}")" = "$1" ]; }
wait_for_button_look() {
  xdotool mousemove --window "$window" "${nowhere[@]}"
  wait_for "$1" looks_as "$2"
}

rumble_box_look() {
  xdotool mousemove --window "$window" "${nowhere[@]}"
  "$x_window" look "$window" "${rumble_box_rectangle[@]}"
}
box_looks_otherwise() { [ "$("$x_window" look "$window" "${rumble_box_rectangle[@]}")" != "$1" ]; }
tick_rumble_box() {
  local before
  [ -n "$x_window" ] || { click "${rumble_box[@]}"; return; }
  before=$(rumble_box_look)
  click "${rumble_box[@]}"
  xdotool mousemove --window "$window" "${nowhere[@]}"
  wait_for 30 box_looks_otherwise "$before"
}

# The box has the window's title too.
box_up() { [ "$(xdotool search --onlyvisible --name '^Kyrrowen$' | wc -l)" -gt 1 ]; }

box_gone() { ! box_up; }

# Ended: a child that is not yet waited for stays as a zombie.
program_gone() { [ ! -e "/proc/$app_pid" ] || [ "$(awk '{ print $3 }' "/proc/$app_pid/stat")" = Z ]; }

close_window() { "$x_window" close "$window"; }
