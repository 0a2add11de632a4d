#!/usr/bin/env bash
# Builds everything and runs the benchmarks, each figure side by side with
# its baseline, the contenders taking turns: prints the table and writes,
# into build/bench/ (or OUT), the table (table.txt), the raw figures
# (raw.csv) and plots of the sound-start and report-latency distributions
# (sound_start.png, report_latency.png). A few minutes; --short runs a few
# trials of each (to see that they run), --no-vm leaves out the swing row
# that needs the test machine.
#   scripts/bench.sh [--short] [--no-vm] [--out DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
short=0
vm=1
out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --short) short=1; shift ;;
    --no-vm) vm=0; shift ;;
    --out) out=$2; shift 2 ;;
    *) echo "usage: $0 [--short] [--no-vm] [--out DIR]" >&2; exit 2 ;;
  esac
done
[ -n "${KYRROWEN_SKIP_DEPS:-}" ] || scripts/deps.sh all
build=${KYRROWEN_BUILD_DIR:-build}
if [ -z "${KYRROWEN_SKIP_BUILD:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DKYRROWEN_BUILD_TESTS=ON -DKYRROWEN_BUILD_BENCH=ON ${KYRROWEN_CMAKE_ARGS:-} >/dev/null
  cmake --build "$build"
fi
bin=$(cd "$build/bin" && pwd)
out=$(mkdir -p "${out:-$build/bench}" && cd "${out:-$build/bench}" && pwd)
rm -rf "${out:?}"/*
work=$(mktemp -d)

cleanup() {
  stop_audio_server
  stop_x_server
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=tests/support/waits.sh
. tests/support/waits.sh
# shellcheck source=tests/support/desktop.sh
. tests/support/desktop.sh

# A sound server of this run alone, with a null sink; its monitor is what
# the sound rows record. An X server of its own, on the first free display.
start_audio_server kybench || { echo "the sound server did not start"; cat "$work/pulse.log"; exit 1; }
start_x_server || { echo "the X server did not start"; cat "$work/xvfb.log"; exit 1; }

few() { [ "$short" -eq 1 ] && echo "$@"; true; }
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg) at the start"
"$bin/sound_start_bench" --sink kybench --sounds "$bin" --out "$out" $(few --trials 2)
"$bin/report_latency_bench" --out "$out" $(few --reports 20)
"$bin/desktop_bench" --program "$bin/kyrrowen" --bare "$bin/bare_window" --probe "$bin/connected_probe" \
  --floor "$bin/connected_floor" --queued-floor "$bin/queued_floor" \
  --out "$out" $(few --trials 1 --idle-seconds 3)
if [ "$vm" -eq 1 ]; then
  (cd "$build" && ctest -R '^vm\.machine$' >/dev/null) || { echo "the test machine could not be prepared"; exit 1; }
  bench/vm_swing_bench.sh "$build/tests/vm/machine" "$work/vm" "$bin" "$out" "$([ "$short" -eq 1 ] && echo 2 || echo 10)"
fi
echo "machine: load $(cut -d' ' -f1-3 /proc/loadavg) at the end"

{
  printf 'figure\tunit\tcontender\tmedian\tp90\tbaseline\tmedian\tp90\tratio\tgoal\tverdict\ttrials\n'
  cat "$out/rows.tsv"
} | column -t -s $'\t' > "$out/table.txt"
echo
cat "$out/table.txt"

series=$out/series
plot() {
  local png=$1 title=$2
  shift 2
  local curves="" file name
  while [ $# -gt 0 ]; do
    file=$1 name=$2
    shift 2
    [ -s "$series/$file.dat" ] || continue
    curves+="${curves:+, }'$series/$file.dat' using 1:2 with steps title '$name'"
  done
  [ -n "$curves" ] || return 0
  gnuplot <<GNUPLOT
set terminal pngcairo size 900,500
set output '$out/$png'
set title '$title'
set xlabel 'milliseconds'
set ylabel 'share of trials'
set logscale x
set key top left
set grid
plot $curves
GNUPLOT
}
plot sound_start.png "Play -> first sample at the sound server" \
  sound_player--warm "player, warm" sound_player--first-sound "player, first sound" \
  sound_player--after-a-rest "player, after a rest" sound_paplay paplay \
  sound_pre-opened-5-ms-stream "pre-opened 5 ms stream" vm_program "in the VM: swing report, program" \
  vm_paplay "in the VM: paplay"
plot report_latency.png "Report at the device -> callback on the main thread" \
  report_library-path "library path" report_mutex---condition-variable "mutex + condition variable"
echo
echo "written: $out/table.txt, raw.csv, sound_start.png, report_latency.png"
