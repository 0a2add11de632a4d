# The checks of the shell tests; sourced.
#   check WHAT COMMAND...   runs COMMAND, prints "ok: WHAT" or "FAILED: WHAT"
#                           and counts a failure in $failures (and returns 1)
#   fail_now TEXT           prints "FAILED: TEXT" and exits 1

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
