#!/usr/bin/env bash
# scripts/bench.sh in its short mode runs every benchmark and gives the whole
# table, the raw figures and both plots. It judges no figure.
#   bench_short_test.sh SOURCE_DIR BUILD_DIR [--no-vm]
set -uo pipefail
source_dir=$1
build_dir=$2
shift 2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

KYRROWEN_SKIP_DEPS=1 KYRROWEN_SKIP_BUILD=1 KYRROWEN_BUILD_DIR=$build_dir \
  "$source_dir/scripts/bench.sh" --short --out "$out" "$@" > "$out.log" 2>&1
status=$?
cat "$out.log"
rm -f "$out.log"
[ "$status" -eq 0 ] || { echo "FAIL: scripts/bench.sh --short exited $status"; exit 1; }

failures=0
rows=(
  "Play -> first sample, against paplay"
  "Play -> first sample, against a pre-opened 5 ms stream"
  "Silence when a new sound replaces the playing one"
  "Idle, no remote: wake-ups per second"
  "Idle, no remote: CPU per second, against the bare window"
  "Connected, 100 reports/s: CPU of the program"
  "Start-up to the window mapped, against the bare window"
  "Memory (PSS) at rest, against the bare window"
  "Report at the device -> callback on the main thread"
)
[ "${1:-}" = --no-vm ] || rows+=("Swing report at the remote -> first sample, in the VM, against paplay")
for row in "${rows[@]}"; do
  line=$(grep -F "$row" "$out/table.txt")
  if [ -z "$line" ]; then
    echo "FAIL: the table has no row \"$row\""
    failures=$((failures + 1))
  elif [[ "$line" == *"NOT MEASURED"* ]]; then
    echo "FAIL: nothing was measured for \"$row\""
    failures=$((failures + 1))
  fi
done
# The connected row's baseline, the bare window fed by a minimal reader.
if ! grep -F "Connected, 100 reports/s" "$out/table.txt" | grep -qF "minimal reader"; then
  echo "FAIL: the connected row has no measured baseline"
  failures=$((failures + 1))
fi
for file in raw.csv sound_start.png report_latency.png; do
  [ -s "$out/$file" ] || { echo "FAIL: no $file"; failures=$((failures + 1)); }
done
[ "$failures" -eq 0 ] && echo "PASS: every benchmark ran and gave its rows"
[ "$failures" -eq 0 ]
