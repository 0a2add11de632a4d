# Shell helpers for the scripts that run in the test machine; sourced.
#   check WHAT COMMAND...   runs COMMAND, prints "ok: WHAT" or "FAILED: WHAT"
#                           and counts a failure in $failures
#   fail_now TEXT           prints "FAILED: TEXT" and exits 1
#   now                     the guest's clock, in seconds
#   wait_for SECONDS COMMAND...
#                           waits for COMMAND to succeed, at most SECONDS of
#                           the guest's clock (a failure guard only: an
#                           emulated machine may be many times slower)

failures=${failures:-0}

check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}

fail_now() {
  echo "FAILED: $*"
  exit 1
}

now() { awk '{ print $1 }' /proc/uptime; }

wait_for() {
  local deadline
  deadline=$(awk -v n="$(now)" -v l="$1" 'BEGIN { print n + l }')
  shift
  until "$@" >/dev/null 2>&1; do
    awk -v n="$(now)" -v d="$deadline" 'BEGIN { exit !(n > d) }' && return 1
    sleep 0.05
  done
}
