#!/bin/bash
# The whole program with remotes that come and go, inside the test machine
# under with_udevd.sh: an X server, an audio server with a null sink and a
# recorder on it, the program started with no remote present, then virtual
# remotes made and destroyed while it runs.
#
#   program_hotplug_session.sh PROGRAM_DIR REMOTE_PROGRAM FIRST_PID SECOND_PID X_WINDOW SCRIPT
#
# SCRIPT is every remote's: A, a swing (a rumble pulse, "Rumble on swing"
# being ticked), A again, then a stream of reports that all differ (the
# blade is off by then, so the stream plays nothing).
# 1. Remote 1 (product FIRST_PID) is made after the window is up; once the
#    list looks otherwise than empty, a click on its first row and one on
#    Connect connect it (its log shows the Connect). The moment its motor
#    starts, the remote is destroyed.
# 2. Once the list looks empty again, remote 2 (product SECOND_PID) is made.
#    The same two clicks connect it: so the button says Connect again. Its swing
#    is recorded (the host tells the sound); once its pulse is over,
#    Disconnect closes its node. Connect again, and while its reports
#    stream it is destroyed: the button looks as it did after the
#    Disconnect.
# 3. Once the list looks empty again, remote 3 (product FIRST_PID) is made
#    and connected by the same clicks. The moment its motor starts the
#    program gets SIGTERM. It ends with status 0,
#    the last output report remote 3 got has the rumble bit clear, and the
#    program closed its node.
# With the kernel's own Wii Remote driver bound (machine/run.sh) a close is
# not seen, as the driver holds the node open: there the program has let a
# remote go once the remote hears nothing from it for 1.5 s (its status
# requests come once a second), and the motor's cuts shorter than 50 ms
# (the driver's writes, put back by the program) belong to the pulse.
# The list's look is x_window's checksum of its rectangle, the pointer away.
# Each check prints "ok:" or "FAILED:"; the status is the number of failures,
# or 99 when none failed but the signal came too late to fall into the pulse.
# Leaves remote-N.log, program.log, capture.raw and capture.times (as
# program_session.sh does) and the servers' logs in the current (results)
# folder.
set -u

program_dir=$1
remote=$2
first_pid=$3
second_pid=$4
x_window=$5
script=$6
results=$PWD
work=/tmp/hotplug-session
mkdir -p "$work"

log() { echo "session: $(awk '{ print $1 }' /proc/uptime) s: $*"; }

remote_pids=()
finish() {
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
  for pid in "${remote_pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  stop_recorder "$results/capture.times"
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  cp "$work"/*.log "$work/capture.raw" "$results/" 2>/dev/null
  pulseaudio --kill 2>/dev/null
}
give_up() { log "FAILED: $*"; failures=$((failures + 1)); finish; exit "$failures"; }

# check, now and wait_for
# shellcheck source=checks.sh
. "$(dirname "$0")/checks.sh"
# shellcheck source=program_desktop.sh
. "$(dirname "$0")/program_desktop.sh"
# streaming, quiet
# shellcheck source=session_waits.sh
. "$(dirname "$0")/session_waits.sh"

start_audio_server || give_up "pulseaudio did not start"
start_recorder "$work/capture.raw" "$results/capture.times"
start_x_server || give_up "Xvfb does not answer"

log "starting the program with no remote present"
start_program "$program_dir" "$work/program.log" || give_up "the program's window did not appear"
started=$(now)

log "ticking \"Rumble on swing\""
check "\"Rumble on swing\" takes the click (its box looks otherwise)" tick_rumble_box
# The list's rectangle, as it looks with no remote present.
list_rectangle=(8 16 201 57)
list_look() {
  xdotool mousemove --window "$window" "${nowhere[@]}"
  "$x_window" look "$window" "${list_rectangle[@]}"
}
empty_list=$(list_look)
listed() { [ "$(list_look)" != "$empty_list" ]; }
unlisted() { [ "$(list_look)" = "$empty_list" ]; }

# make_remote N PID SCRIPT: remote N of product PID, its motor's first
# start told on fifo N, which must be read.
make_remote() {
  local n=$1 product=$2 script=$3
  mkfifo "$work/rumble-$n.fifo"
  "$remote" --log "$work/remote-$n.log" --ready "$work/ready-$n" --script "$script" --product "$product" \
    --accel 128,128,141 --log-inputs --notify-rumble "$work/rumble-$n.fifo" > "$work/remote-$n.out" 2>&1 &
  remote_pids+=($!)
  wait_for 30 test -f "$work/ready-$n" || give_up "virtual remote $n did not come up"
}
driver=0
let_go="closed its node"
[ -d /sys/module/hid_wiimote ] && driver=1 && let_go="left it alone (the driver holds the node)"
remote_connected() { connected "$work/remote-$1.log"; }
# The remote's node was closed after its first Connect: the listing's own
# open and close come before. With the driver bound: nothing from the
# program for 1.5 s after its Connect.
closed() {
  if [ "$driver" -eq 1 ]; then
    quiet "$work/remote-$1.log" 1.5
  else
    awk '$2 == "out" { c = 1 } c && $2 == "close" { f = 1 } END { exit !f }' "$work/remote-$1.log"
  fi
}
# Once the list shows remote N (it follows udev, whose notice comes a little
# after the node), picks the first row and clicks Connect; remote N hears
# the Connect.
connect_first_row() {
  local n=$1
  wait_for 60 listed || { log "the list still looks empty"; return 1; }
  click "${first_row[@]}"
  click "${connect_button[@]}"
  wait_for 60 remote_connected "$n"
}

log "remote 1 (product $first_pid) comes"
make_remote 1 "$first_pid" "$script"
check "remote 1, made after the window, is listed and connected by a click" connect_first_row 1
check "remote 1 connected $(awk -v a="$started" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }') s after the window came up" true

# Destroyed the moment its motor starts: in the middle of the pulse.
read -r _ _ < "$work/rumble-1.fifo"
kill "${remote_pids[0]}" && wait "${remote_pids[0]}" 2>/dev/null
destroyed=$(now)
log "remote 1 destroyed during its pulse"

check "remote 1 leaves the list" wait_for 30 unlisted
log "remote 2 (product $second_pid) comes"
make_remote 2 "$second_pid" "$script"
check "the button says Connect, and remote 2 connects" connect_first_row 2
check "remote 2 connected $(awk -v a="$destroyed" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }') s after remote 1 went" true

# Heard on the host, from the recording. Disconnect once the pulse is over.
# (The remote waits on its FIFO until the notice is read.)
read -r _ _ < "$work/rumble-2.fifo"
pulse_over() {
  awk -v now="$("$remote" --now)" '$2 == "rumble" { state = $3; t = $1 }
    END { exit !(state == "off" && now - t >= 0.060) }' "$work/remote-$1.log"
}
wait_for 30 pulse_over 2
log "clicking Disconnect"
click "${connect_button[@]}"
check "Disconnect let remote 2 go: $let_go" wait_for 10 closed 2
quiet=$("$remote" --now)
released=$(button_look)

log "clicking Connect again"
click "${connect_button[@]}"
check "remote 2 connects again, and its reports stream" wait_for 20 streaming "$work/remote-2.log"
check "the button looks otherwise while connected" test "$(button_look)" != "$released"
kill "${remote_pids[1]}" && wait "${remote_pids[1]}" 2>/dev/null
destroyed=$(now)
log "remote 2 destroyed while its reports streamed"
check "the button looks as after the Disconnect again" wait_for_button_look 10 "$released"
if [ "$driver" -eq 1 ]; then
  # The first report after the quiet is the next Connect's first.
  check "nothing reached remote 2 between the Disconnect and the next Connect" awk -v q="$quiet" '
    $2 == "out" && $1 <= q { last = $1 } $2 == "out" && $1 > q && first == "" { first = $3 }
    END { exit !(last != "" && first == "13") }' "$work/remote-2.log"
else
  check "nothing reached remote 2 between the Disconnect and the next Connect" awk '
    $2 == "out" { c = 1 } c && $2 == "close" { gap = 1 } $2 == "open" { gap = 0 }
    gap && $2 == "out" { bad = 1 } END { exit bad }' "$work/remote-2.log"
fi

check "remote 2 leaves the list" wait_for 30 unlisted
log "remote 3 (product $first_pid) comes"
make_remote 3 "$first_pid" "$script"
check "remote 3 connects" connect_first_row 3
check "remote 3 connected $(awk -v a="$destroyed" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }') s after remote 2 went" true

read -r _ _ < "$work/rumble-3.fifo"
kill -TERM "$app_pid"
signalled=$("$remote" --now)
log "SIGTERM on remote 3's motor start"
status=0
wait "$app_pid" || status=$?
app_pid=""
check "the program ends with status 0 on SIGTERM (got $status)" test "$status" -eq 0
check "the program let remote 3 go: $let_go" wait_for 10 closed 3
last=$(awk '$2 == "out" { b = substr($4, 2, 1) } END { print b }' "$work/remote-3.log")
check "the last report remote 3 got has the rumble bit clear (byte 1 ends in $last)" \
  test -n "$last" -a -z "$(echo "$last" | tr -d '02468ACEace')"
# The pulse lasts at least 210 ms from the motor's start: a signal sent
# sooner fell into it, and the motor stopped before the pulse's own end.
on_at=$(awk '$2 == "rumble" && $3 == "on" { print $1; exit }' "$work/remote-3.log")
off_at=$(awk '
  $2 != "rumble" { next }
  $3 == "off" && off == "" { off = $1 }
  $3 == "on" && off != "" { if ($1 - off >= 0.050) { print off; done = 1; exit } off = "" }
  END { if (!done && off != "") print off }' "$work/remote-3.log")
late=0
if awk -v a="$on_at" -v b="${off_at:-1e9}" 'BEGIN { exit !(b - a < 0.210) }'; then
  echo "ok: the motor stopped before the pulse's end ($(awk -v a="$on_at" -v b="$off_at" 'BEGIN { printf "%.0f", (b - a) * 1000 }') ms after it started)"
elif awk -v a="$on_at" -v b="$signalled" 'BEGIN { exit !(b - a >= 0.210) }'; then
  # The machine was too slow for the signal to land in the pulse: this run
  # cannot tell.
  echo "LATE: the signal came $(awk -v a="$on_at" -v b="$signalled" 'BEGIN { printf "%.0f", (b - a) * 1000 }') ms after the motor started"
  late=1
else
  echo "FAILED: the signal came within the pulse, yet the motor ran to the pulse's end"
  failures=$((failures + 1))
fi
on=$(grep -c ' rumble on$' "$work/remote-3.log")
off=$(grep -c ' rumble off$' "$work/remote-3.log")
check "remote 3's motor went on and off as often ($on, $off)" test "$on" -ge 1 -a "$on" -eq "$off"

finish
# 99: nothing failed, but the signal missed the pulse; worth another run.
[ "$failures" -eq 0 ] && [ "$late" -eq 1 ] && exit 99
exit "$failures"
