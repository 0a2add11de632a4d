#!/bin/sh
# Windows programs under wine inside the test machine, on the real kernel's
# hidraw (guest/wine_guest.sh: the prefix and udevd), and the virtual
# remote's program for the tests to start.
#
#   windows_session.sh WINE_RUN WINE64 PREFIX UHID_WIIMOTE PROGRAM.exe [ARG]...
set -eu
wine_run=$1
wine64=$2
prefix=$3
export KYRROWEN_UHID_WIIMOTE=$4
shift 4

log() { echo "windows-session: $(cut -d' ' -f1 /proc/uptime) s: $*"; }

# wine_guest_prefix
. "$(dirname "$0")/wine_guest.sh"
wine_guest_prefix "$prefix"

export KYRROWEN_GUEST_WORK=/tmp/remotes
mkdir -p "$KYRROWEN_GUEST_WORK"
status=0
"$wine_run" "$wine64" "$wine_prefix" "$@" || status=$?
log "wine ended with $status"
exit "$status"
