#!/bin/bash
# One session with the Windows program under wine inside the test machine:
# program_session.sh's session, with the build's wine prefix and udevd
# (wine_guest.sh), the program started as kyrrowen.exe.
#
#   windows_program_session.sh WINE_RUN WINE64 PREFIX PROGRAM_DIR REMOTE_PROGRAM SCRIPT_FILE [CHECKBOX_AT]
set -u
wine_run=$1
wine64=$2
prefix=$3
shift 3
here=$(dirname "$0")

# wine_guest_prefix
. "$here/wine_guest.sh"
wine_guest_prefix "$prefix" || { echo "windows-program-session: FAILED: no wine prefix"; exit 1; }
exec "$here/program_session.sh" "$1" "$2" "$3" "${4:-}" -- "$wine_run" "$wine64" "$wine_prefix" ./kyrrowen.exe
