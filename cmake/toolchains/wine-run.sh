#!/usr/bin/env bash
# Runs a Windows program under wine in PREFIX, making the prefix first when
# it is not there yet (once per prefix; concurrent runs wait for it).
#
#   wine-run.sh WINE64 PREFIX PROGRAM.exe [ARG]...
#   wine-run.sh WINE64 PREFIX --prepare       only make the prefix
#
# With KYRROWEN_WINE_WAIT set, returns only once the prefix's wine server
# has ended.
#
# The prefix has wine's HID bus on the kernel's hidraw nodes: its SDL bus is
# switched off, without which wine never lists them.
set -euo pipefail
wine64=${1:?usage: wine-run.sh WINE64 PREFIX PROGRAM [ARG]...}
prefix=${2:?usage: wine-run.sh WINE64 PREFIX PROGRAM [ARG]...}
shift 2

export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko: nothing here needs them, and their installers would ask.
# No menu builder: it would copy the prefix's Start menu into the desktop's
# own menu, outside the prefix.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
wineserver=$(dirname "$wine64")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

if [ ! -f "$prefix/kyrrowen-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  exec 9> "$prefix.lock"
  flock 9
  if [ ! -f "$prefix/kyrrowen-ready" ]; then
    # A prefix left half made is made again over itself, never removed: the
    # folder is the caller's.
    start=$(date +%s%N)
    "$wine64" wineboot -i >/dev/null 2>&1
    "$wine64" reg add 'HKLM\System\CurrentControlSet\Services\winebus' \
      /v 'Enable SDL' /t REG_DWORD /d 0 /f >/dev/null 2>&1
    # The registry reaches the prefix's files when the server ends.
    "$wineserver" -w
    touch "$prefix/kyrrowen-ready"
    echo "wine-run: prefix $prefix made in $(( ($(date +%s%N) - start) / 1000000 )) ms" >&2
  fi
  flock -u 9
  exec 9>&-
fi
[ "${1:-}" = "--prepare" ] && exit 0
# KYRROWEN_WINE_WAIT: wait for the prefix's server (and its desktop) to end
# too, for a caller that takes its X server away afterwards.
[ -z "${KYRROWEN_WINE_WAIT:-}" ] && exec "$wine64" "$@"
status=0
"$wine64" "$@" || status=$?
"$wineserver" -w
exit $status
