#!/usr/bin/env bash
# Runs a Windows program under wine with the screen at DPI pixels per inch
# (wine's LogPixels), and puts the prefix back to its 96 afterwards.
#
#   at_dpi.sh DPI WINE_RUN WINE64 PREFIX PROGRAM.exe [ARG]...
set -uo pipefail
dpi=${1:?usage: at_dpi.sh DPI WINE_RUN WINE64 PREFIX PROGRAM.exe [ARG]...}
shift
run=("$1" "$2" "$3")
key='HKCU\Control Panel\Desktop'
restore() { "${run[@]}" reg delete "$key" /v LogPixels /f >/dev/null 2>&1; }
trap restore EXIT
"${run[@]}" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 \
  || { echo "at_dpi: LogPixels cannot be set"; exit 1; }
"$@"
