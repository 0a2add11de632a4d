# Sourced by the package tests. stop_as_a_close PID PROGRAM LOG: waits until
# the program takes SIGTERM in (bit 15 of SigCgt in its status), checks that
# PID is still PROGRAM's image (one that ended by itself is not), sends
# SIGTERM and expects the exit of a close, 0. Calls the test's fail.
stop_as_a_close() {
  local pid=$1 program=$2 log=$3 caught rc
  for _ in $(seq 600); do
    caught=$(awk '$1 == "SigCgt:" { print $2 }' "/proc/$pid/status" 2>/dev/null)
    [ -n "$caught" ] && (( (16#$caught >> 14) & 1 )) && break
    sleep 0.1
  done
  [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$program")" ] || fail "the program ended by itself"
  kill -TERM "$pid"
  wait "$pid"
  rc=$?
  [ $rc -eq 0 ] || { cat "$log"; fail "the program did not end as a close does on SIGTERM (exit $rc)"; }
}
