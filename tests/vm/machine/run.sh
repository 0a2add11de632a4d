#!/usr/bin/env bash
# Boots the virtual machine made by prepare.sh, runs one command in it and
# powers it off. The guest sees the host's root read-only and RESULTS (a
# folder on the host) writable at the same path; the command starts there.
#
#   run.sh MACHINE_DIR RESULTS_DIR [-e NAME=VALUE]... -- COMMAND [ARG]...
#
# Exits with the command's exit status as the guest recorded it, or 125 when
# the guest recorded none (it did not boot, or died). qemu itself exits 0 on
# every power-off, so its status says nothing.
#
# Environment: KYRROWEN_VM_ACCEL=tcg|kvm (default tcg, software emulation:
# a /dev/kvm that exists may still fail inside a virtual host);
# KYRROWEN_VM_TIMEOUT (seconds, default 900); KYRROWEN_VM_HID=generic|driver
# (default generic: hid-generic binds the virtual remote, which the test has
# to itself; driver: the kernel's own Wii Remote driver binds it, as on a
# desktop, and talks to it beside hidraw).
set -euo pipefail

machine=${1:?usage: run.sh MACHINE_DIR RESULTS_DIR [-e NAME=VALUE]... -- COMMAND...}
results=${2:?usage: run.sh MACHINE_DIR RESULTS_DIR [-e NAME=VALUE]... -- COMMAND...}
shift 2
exports=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  case "$1" in
    -e) exports+=("$2"); shift 2 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ "${1:-}" = "--" ] && shift
[ $# -gt 0 ] || { echo "run.sh: no command" >&2; exit 2; }

# shellcheck source=/dev/null
. "$machine/machine.env"
mkdir -p "$results"
results=$(cd "$results" && pwd)
case "$results" in
  *[[:space:]]*) echo "run.sh: the results path must not contain blanks: $results" >&2; exit 2 ;;
esac
rm -f "$results/status" "$results/status.part" "$results/guest.log" "$results/dmesg.log"

quote() { printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"; }
{
  echo "# written by run.sh"
  for e in "${exports[@]}"; do
    echo "export ${e%%=*}=$(quote "${e#*=}")"
  done
  printf 'exec'
  for a in "$@"; do printf ' %s' "$(quote "$a")"; done
  echo
} > "$results/command.sh"

accel=${KYRROWEN_VM_ACCEL:-tcg}
case "$accel" in
  kvm) accel_args=(-accel kvm -cpu host) ;;
  # Software emulation faults an iretq from user mode (wine's return from a
  # system call) as a supervisor access while SMAP is on: it stays off.
  tcg) accel_args=(-accel tcg,thread=multi -cpu max,smap=off) ;;
  *) echo "run.sh: KYRROWEN_VM_ACCEL must be tcg or kvm" >&2; exit 2 ;;
esac

append="console=ttyS0 loglevel=3 quiet panic=-1 rdinit=/init mitigations=off"
# The guest's clock on the emulated HPET: on a busy host the TSC's boot
# calibration has come out 8.5 times too slow ("PIT calibration deviates
# from HPET"), and every bounded wait in the guest ran that much shorter.
append+=" clocksource=hpet tsc=reliable no_timer_check i8042.noaux i8042.nokbd i8042.nopnp"
append+=" kyrrowen.results=$results"
case "${KYRROWEN_VM_HID:-generic}" in
  generic) ;;
  driver) append+=" kyrrowen.hid=driver" ;;
  *) echo "run.sh: KYRROWEN_VM_HID must be generic or driver" >&2; exit 2 ;;
esac
# The guest has /tmp, /run and /root of its own; a checkout or build of the
# host's in one of them (as in a CI clone) stays visible there, read-only.
keep=""
for path in "$results" "$(cd "$(dirname "$0")" && pwd)" "$@"; do
  case "$path" in
    /tmp/?* | /run/?* | /root/?*)
      top=$(printf '%s' "$path" | cut -d/ -f1-3)
      case ",$keep," in *",$top,"*) ;; *) keep="${keep:+$keep,}$top" ;; esac
      ;;
  esac
done
[ -n "$keep" ] && append+=" kyrrowen.keep=$keep"

start=$(date +%s%N)
status=0
timeout --kill-after=10 "${KYRROWEN_VM_TIMEOUT:-900}" \
  qemu-system-x86_64 "${accel_args[@]}" \
    -m 2048 -smp 2 -nographic -no-reboot -nic none \
    -kernel "$KERNEL" -initrd "$INITRD" -append "$append" \
    -fsdev local,id=hostroot,path=/,security_model=none,readonly=on,multidevs=remap \
    -device virtio-9p-pci,fsdev=hostroot,mount_tag=hostroot \
    -fsdev local,id=results,path="$results",security_model=none,multidevs=remap \
    -device virtio-9p-pci,fsdev=results,mount_tag=results \
    < /dev/null || status=$?
wall_ms=$(( ($(date +%s%N) - start) / 1000000 ))
echo "vm-run: $accel, wall $((wall_ms / 1000)).$(printf '%03d' $((wall_ms % 1000))) s" >&2
echo "$accel $wall_ms" > "$results/wall"
if [ "$status" -ne 0 ]; then
  echo "vm-run: qemu ended with status $status (124 = timed out)" >&2
fi
if [ ! -s "$results/status" ]; then
  echo "vm-run: the guest recorded no exit status" >&2
  exit 125
fi
exit "$(cat "$results/status")"
