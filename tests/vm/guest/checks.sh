# Shell helpers for the scripts that run in the test machine; sourced.
#   check WHAT COMMAND...   runs COMMAND, prints "ok: WHAT" or "FAILED: WHAT"
#                           and counts a failure in $failures (and returns 1)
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
    return 1
  fi
}

fail_now() {
  echo "FAILED: $*"
  exit 1
}

# now and wait_for
# shellcheck source=session_waits.sh
. "$(dirname "${BASH_SOURCE[0]}")/session_waits.sh"
