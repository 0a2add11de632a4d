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
mkdir -p "$work"

finish() {
  stop_sink_recording
  stop_audio_server
  stop_x_server
}
trap finish EXIT
here=$(dirname "$0")
source "$here/session_helpers.sh"
# shellcheck source=../../support/desktop.sh
source "$here/../../support/desktop.sh"

start_x_server || { echo "wine_desktop: Xvfb did not start"; exit 1; }
start_audio_server || { echo "wine_desktop: pulseaudio did not start"; exit 1; }
export KYRROWEN_CAPTURE=$work/capture.raw KYRROWEN_WORK=$work
# Wine's desktop lives on this X server: wine's programs end before it does.
export KYRROWEN_WINE_WAIT=1
start_sink_recording "$KYRROWEN_CAPTURE"

"$@"
