#!/bin/bash
# In the test machine, once the program has connected to the virtual remote
# (vm_swing_session.sh runs it, in the results folder): records when each
# sound begins (onsets.txt) and starts paplay of a swing sound at given
# moments after the connect (paplay.times, each stamped as it starts).
#
#   vm_swing_hook.sh DEVICE_LOG REMOTE_PROGRAM PROGRAM_DIR
# Environment: KYRROWEN_BENCH_BIN (the benchmarks' folder),
# KYRROWEN_PAPLAY_AT (seconds after the connect), KYRROWEN_RECORD_SECONDS.
set -u
log=$1
remote=$2
program_dir=$3
bin=$KYRROWEN_BENCH_BIN

"$bin/onset_recorder" --source null.monitor --seconds "$KYRROWEN_RECORD_SECONDS" --ready recording > onsets.txt &
until [ -f recording ]; do sleep 0.1; done
connect=$(awk '$2 == "out" { print $1; exit }' "$log")
for t in $KYRROWEN_PAPLAY_AT; do
  sleep "$(awk -v n="$("$remote" --now)" -v c="$connect" -v t="$t" 'BEGIN { d = c + t - n; print d > 0 ? d : 0 }')"
  "$bin/stamp_exec" paplay.times paplay "$program_dir/Spin 1.wav" &
done
wait
