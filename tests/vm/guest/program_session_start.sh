# Sourced by the guest's sessions with the whole program (program_session.sh,
# windows_program_session.sh, the bench's vm_swing_session.sh): the start
# they share. The caller sets $program_dir, $remote, $x_window (may be empty)
# and $results (the results folder, the current one), and sources this.
#
#   start_session             an audio server with a null sink and a
#                             recorder on it from the start (capture.raw,
#                             capture.times), an X server
#   start_remote SCRIPT [OPTION...]
#                             the virtual remote with that script file, its
#                             log device.log ($device_log), its process in
#                             $remote_pid
#   start_window [COMMAND...] the program (program_desktop.sh's
#                             start_program) and a screen of its window
#   connect                   clicks Connect and waits for the remote to
#                             hear it
#   since_connect             seconds from the connect to now
#   fail TEXT                 prints "FAILED: TEXT", ends all and exits 1
#   finish                    ends all and leaves the logs, the remote's
#                             and the recording in $results
#   log TEXT                  a line of the session's progress
# Each check (checks.sh's check) counts into $failures.
set -u

work=/tmp/session
mkdir -p "$work"
device_log=$work/device.log

log() { echo "session: $(awk '{ print $1 }' /proc/uptime) s: $*"; }
fail() { log "FAILED: $*"; finish; exit 1; }

remote_pid=""
# Processes of the caller's own, ended with the rest.
session_pids=()
finish() {
  local pid
  stop_recorder "$results/capture.times"
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$remote_pid" ] && kill "$remote_pid" 2>/dev/null && wait "$remote_pid" 2>/dev/null
  for pid in "${session_pids[@]}"; do kill "$pid" 2>/dev/null; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  cp "$work"/*.log "$results/" 2>/dev/null
  [ -f "$work/capture.raw" ] && cp "$work/capture.raw" "$results/"
  pulseaudio --kill 2>/dev/null
}

# check, now, wait_for
# shellcheck source=checks.sh
. "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
# The servers, the window and its controls
# shellcheck source=program_desktop.sh
. "$(dirname "${BASH_SOURCE[0]}")/program_desktop.sh"
# connected, at_wait, go_on, streaming, quiet, ...
# shellcheck source=session_waits.sh
. "$(dirname "${BASH_SOURCE[0]}")/session_waits.sh"

start_session() {
  log "starting the audio server"
  start_audio_server || fail "pulseaudio did not start"
  start_recorder "$work/capture.raw" "$results/capture.times"
  log "starting the X server"
  start_x_server || fail "Xvfb does not answer"
}

start_remote() {
  local script=$1
  shift
  log "starting the virtual remote"
  "$remote" --log "$device_log" --ready "$work/ready" --script-file "$script" --log-inputs \
    --accel 128,128,141 "$@" > "$work/remote.out" 2>&1 &
  remote_pid=$!
  wait_for 30 test -f "$work/ready" || fail "the virtual remote did not come up"
  cp "$device_log" "$results/device.log"
}

start_window() {
  log "starting the program"
  start_program "$program_dir" "$work/program.log" "$@" || fail "the program's window did not appear"
  # Once the button is drawn and holds still.
  [ -n "$x_window" ] && button_look > /dev/null
  xwd -root -silent > "$results/screen-start.xwd" 2>/dev/null
}

connect() {
  log "clicking Connect"
  click "${connect_button[@]}"
  if ! wait_for 20 connected "$device_log"; then
    # A window that has just appeared may not take its first click yet.
    log "clicking Connect again"
    click "${connect_button[@]}"
    wait_for 60 connected "$device_log" || fail "Connect wrote nothing to the remote"
  fi
  log "connected"
}

# The remote marks its host's first report (the kernel's driver, when bound,
# writes from the device's start).
since_connect() {
  local first
  first=$(awk '$2 == "connect" { print $1; exit }' "$device_log")
  awk -v a="$first" -v b="$("$remote" --now)" 'BEGIN { printf "%.3f", b - a }'
}
