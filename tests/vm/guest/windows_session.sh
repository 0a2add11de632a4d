#!/bin/sh
# Windows programs under wine inside the test machine, on the real kernel's
# hidraw: the build's wine prefix through a writable overlay (making one in
# the guest would take a minute or more), udevd for wine's hotplug, and the
# virtual remote's program for the tests to start.
#
#   windows_session.sh WINE_RUN WINE64 PREFIX UHID_WIIMOTE PROGRAM.exe [ARG]...
set -eu
wine_run=$1
wine64=$2
prefix=$3
export KYRROWEN_UHID_WIIMOTE=$4
shift 4

log() { echo "windows-session: $(cut -d' ' -f1 /proc/uptime) s: $*"; }

layer=/tmp/wine
mkdir -p "$layer/upper" "$layer/work" "$layer/prefix"
mount -t overlay overlay -o "lowerdir=$prefix,upperdir=$layer/upper,workdir=$layer/work" "$layer/prefix"
# The registry files copied up now: the host's prefix may change under its
# own wine while this one runs.
touch "$layer"/prefix/*.reg

# Without udevd wine's HID bus never hears of a device that comes or goes.
/lib/systemd/systemd-udevd --daemon
udevadm trigger
udevadm settle
log "udevd up"

export KYRROWEN_GUEST_WORK=/tmp/remotes
mkdir -p "$KYRROWEN_GUEST_WORK"
status=0
"$wine_run" "$wine64" "$layer/prefix" "$@" || status=$?
log "wine ended with $status"
exit "$status"
