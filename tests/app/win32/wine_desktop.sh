#!/usr/bin/env bash
# Runs a command (a Windows program under wine, or a script that starts one)
# on a desktop of its own: an X server, and an audio server with a null sink
# recorded from the start.
#
#   wine_desktop.sh WORK_DIR COMMAND [ARG]...
#
# The command sees DISPLAY, the audio server (PULSE_SERVER) and
# KYRROWEN_CAPTURE, the recording (raw signed 16-bit mono at 44100 Hz), and
# KYRROWEN_WORK, the folder for what it leaves. Exits
# with the command's status; the servers' logs stay in WORK_DIR.
set -uo pipefail
work=${1:?usage: wine_desktop.sh WORK_DIR COMMAND [ARG]...}
shift
rm -rf "$work"
mkdir -p "$work/xdg" "$work/pulse"
chmod 700 "$work/xdg"

xvfb_pid=""
rec_pid=""
finish() {
  [ -n "$rec_pid" ] && kill "$rec_pid" 2>/dev/null && wait "$rec_pid" 2>/dev/null
  PULSE_SERVER=unix:$work/pulse/native pactl exit 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
}
trap finish EXIT
source "$(dirname "$0")/session_helpers.sh"

exec 5> "$work/display"
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for 30 test -s "$work/display" || { echo "wine_desktop: Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")

export XDG_RUNTIME_DIR=$work/xdg PULSE_RUNTIME_PATH=$work/pulse PULSE_SERVER=unix:$work/pulse/native
# Without norewinds the null sink starts each new stream late.
pulseaudio --daemonize=yes --exit-idle-time=-1 -n --use-pid-file=no --log-target=file:"$work/pulse.log" \
  -L "module-null-sink sink_name=null norewinds=1" -L "module-native-protocol-unix socket=$work/pulse/native" \
  || { echo "wine_desktop: pulseaudio did not start"; exit 1; }
wait_for 30 pactl info || { echo "wine_desktop: pulseaudio does not answer"; exit 1; }
pactl set-default-sink null
export KYRROWEN_CAPTURE=$work/capture.raw KYRROWEN_WORK=$work
# Wine's desktop lives on this X server: wine's programs end before it does.
export KYRROWEN_WINE_WAIT=1
parec -d null.monitor --raw --format=s16le --rate=44100 --channels=1 --latency-msec=20 > "$KYRROWEN_CAPTURE" &
rec_pid=$!

"$@"
