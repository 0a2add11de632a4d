# Shell helpers for the scripts that run in the test machine; sourced.
#   check WHAT COMMAND...   runs COMMAND, prints "ok: WHAT" or "FAILED: WHAT"
#                           and counts a failure in $failures (and returns 1)
#   fail_now TEXT           prints "FAILED: TEXT" and exits 1
#   now                     the guest's clock, in seconds
#   wait_for SECONDS COMMAND...
#                           waits for COMMAND to succeed, at most SECONDS of
#                           the guest's clock (a failure guard only: an
#                           emulated machine may be many times slower)
#   end_at_exit PID...      ends (SIGTERM) and reaps these processes when the
#                           script exits; takes the EXIT trap

guest_helpers=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=../../support/checks.sh
. "$guest_helpers/../../support/checks.sh"
# now and wait_for
# shellcheck source=../../support/waits.sh
. "$guest_helpers/../../support/waits.sh"

at_exit_pids=()
end_at_exit() {
  at_exit_pids+=("$@")
  trap end_at_exit_pids EXIT
}
end_at_exit_pids() {
  local pid
  for pid in "${at_exit_pids[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
}
