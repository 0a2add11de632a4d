# Shell helpers of the Windows session scripts; sourced.

# check and fail_now
# shellcheck source=../../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../support/checks.sh"

# wait_for SECONDS COMMAND...: until the command succeeds, at most that long
# (a failure guard).
wait_for() {
  local tries=$(($1 * 20))
  shift
  until "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    [ "$tries" -le 0 ] && return 1
    sleep 0.05
  done
}
