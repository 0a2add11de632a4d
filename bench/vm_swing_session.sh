#!/bin/bash
# The swing row's session in the test machine (vm_swing_bench.sh runs it in
# the results folder): tests/vm/guest/program_session_start.sh's desktop,
# remote and program; "Rumble on swing" ticked, Connect clicked, then
# vm_swing_hook.sh until the remote's script comes to its wait at END_AT.
#
#   vm_swing_session.sh PROGRAM_DIR REMOTE_PROGRAM SCRIPT_FILE END_AT
# Environment: as vm_swing_hook.sh.
set -u
program_dir=$1
remote=$2
script=$3
end_at=$4
# Looks at the box to see its tick taken, where the build has the tool.
x_window=$program_dir/x_window
[ -x "$x_window" ] || x_window=""
results=$PWD
here=$(dirname "$0")

# start_session, start_remote, start_window, connect, finish, ...
# shellcheck source=../tests/vm/guest/program_session_start.sh
. "$here/../tests/vm/guest/program_session_start.sh"

start_session
start_remote "$script"
start_window
log "ticking \"Rumble on swing\""
tick_rumble_box
connect
"$here/vm_swing_hook.sh" "$device_log" "$remote" "$program_dir" > "$work/hook.log" 2>&1 &
hook_pid=$!
wait_for 300 at_wait "$device_log" "$end_at" || fail "the remote's script did not come to its wait at $end_at s"
wait "$hook_pid"
xwd -root -silent > "$results/screen-end.xwd" 2>/dev/null
kill -0 "$app_pid" 2>/dev/null || fail "the program is gone"
log "done"
finish
