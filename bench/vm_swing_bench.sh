#!/usr/bin/env bash
# The swing row: in the test machine (tests/vm), the whole program with the
# virtual remote swinging, and paplay of a swing sound started between the
# swings; prints the row and adds it to OUT's table.
#
#   vm_swing_bench.sh MACHINE_DIR RESULTS_DIR BUILD_BIN OUT [SWINGS]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
vm=$here/../tests/vm
machine=$1
results=$2
bin=$(cd "$3" && pwd)
out=$4
swings=${5:-10}

# A swing every 4 s from 9 s on (before: the ignition's sound and the
# recorder's start, slow in the machine), a paplay 2 s after each, once the
# swing's sound is over.
swing_times=""
paplay_times=""
for i in $(seq 0 $((swings - 1))); do
  swing_times+=" $((9 + 4 * i))"
  paplay_times+=" $((11 + 4 * i))"
done
end=$((9 + 4 * swings + 1))

rm -rf "$results"
mkdir -p "$results"
results=$(cd "$results" && pwd)
{
  echo "at 1 s press A for 0.1 s"
  for s in $swing_times; do echo "at $s s swing x to 3 g for 0.2 s"; done
  echo "at $end s wait"
} > "$results/script"

# The recorder stops before the session does.
"$vm/machine/run.sh" "$machine" "$results" \
  -e KYRROWEN_BENCH_BIN="$bin" -e KYRROWEN_PAPLAY_AT="$paplay_times" -e KYRROWEN_RECORD_SECONDS=$((end - 1)) -- \
  "$here/vm_swing_session.sh" "$bin" "$bin/uhid_wiimote" "$results/script" "$end" > "$results/session.out" 2>&1
"$bin/vm_swing_analysis" --log "$results/device.log" --onsets "$results/onsets.txt" \
  --paplay "$results/paplay.times" --swings "$swing_times" --out "$out"
