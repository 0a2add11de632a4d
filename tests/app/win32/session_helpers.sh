# Shell helpers of the Windows session scripts; sourced.

failures=0
# check WHAT COMMAND...: runs the command and says ok or FAILED; counts
# the failures in `failures`.
check() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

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
