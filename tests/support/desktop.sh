# A desktop of a test's own: an X server, and an audio server with a null
# sink whose monitor can be recorded. Sourced after waits.sh; the caller sets
# $work (a folder of its own), which gets the servers' sockets and logs.
#
#   start_audio_server [SINK]  PulseAudio with the null sink SINK (`null`
#                              unless given) as its default; exports
#                              PULSE_SERVER, XDG_RUNTIME_DIR and
#                              PULSE_RUNTIME_PATH
#   stop_audio_server
#   start_sink_recording FILE  records the null sink's monitor into FILE
#                              (raw signed 16-bit mono at 44100 Hz)
#   stop_sink_recording
#   start_x_server             Xvfb on the first free display, its process
#                              in $xvfb_pid; exports DISPLAY
#   stop_x_server

desktop_sink=null
rec_pid=""
xvfb_pid=""

start_audio_server() {
  desktop_sink=${1:-null}
  export XDG_RUNTIME_DIR=$work/xdg PULSE_RUNTIME_PATH=$work/pulse
  export PULSE_SERVER=unix:$PULSE_RUNTIME_PATH/native
  mkdir -p "$XDG_RUNTIME_DIR" "$PULSE_RUNTIME_PATH"
  chmod 700 "$XDG_RUNTIME_DIR" "$PULSE_RUNTIME_PATH"
  # Without norewinds the null sink starts each new stream late.
  pulseaudio --daemonize=yes --exit-idle-time=-1 -n --use-pid-file=no --log-target=file:"$work/pulse.log" \
    -L "module-null-sink sink_name=$desktop_sink norewinds=1" \
    -L "module-native-protocol-unix socket=$PULSE_RUNTIME_PATH/native" || return 1
  wait_for 30 pactl info || return 1
  pactl set-default-sink "$desktop_sink"
}

stop_audio_server() { pactl exit 2>/dev/null; }

start_sink_recording() {
  parec -d "$desktop_sink.monitor" --raw --format=s16le --rate=44100 --channels=1 --latency-msec=20 > "$1" &
  rec_pid=$!
}

stop_sink_recording() {
  [ -n "$rec_pid" ] || return 0
  kill "$rec_pid" 2>/dev/null && wait "$rec_pid" 2>/dev/null
  rec_pid=""
}

start_x_server() {
  rm -f "$work/display"
  Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp 9> "$work/display" > "$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_for 60 test -s "$work/display" || return 1
  DISPLAY=:$(tr -d '[:space:]' < "$work/display")
  export DISPLAY
}

stop_x_server() {
  [ -n "$xvfb_pid" ] || return 0
  kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
}
