#!/bin/bash
# The example program, built on the installed remote library, against a
# virtual remote on a real kernel, inside the test machine
# (tests/vm/machine/run.sh runs it there, in the results folder).
#
#   list_remotes_vm_test.sh UHID_WIIMOTE LIST_REMOTES
#
# The program lists the remote, connects to it and prints button A going
# down and up as the remote presses it; Ctrl+C (SIGINT) ends it with 0.
set -u

remote=${1:?usage: list_remotes_vm_test.sh UHID_WIIMOTE LIST_REMOTES}
example=${2:?usage: list_remotes_vm_test.sh UHID_WIIMOTE LIST_REMOTES}
results=$PWD
work=/tmp/list-remotes-test

remote_pid="" example_pid=""
finish() {
  for pid in $example_pid $remote_pid; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
}
trap finish EXIT
fail_now() {
  echo "FAILED: $*"
  [ -f "$results/example.out" ] && cat "$results/example.out"
  exit 1
}
now() { awk '{ print $1 }' /proc/uptime; }
# Waits until COMMAND succeeds, for at most 60 s: a failure guard only, as
# an emulated machine may be slow.
wait_for() {
  local what=$1 deadline
  shift
  deadline=$(awk -v n="$(now)" 'BEGIN { print n + 60 }')
  until "$@"; do
    awk -v n="$(now)" -v d="$deadline" 'BEGIN { exit !(n > d) }' && fail_now "$what within 60 s"
    sleep 0.05
  done
}

[ "${KYRROWEN_GUEST:-}" = 1 ] || fail_now "runs inside the test machine only (through tests/vm/machine/run.sh)"
[ -x "$example" ] || fail_now "no example program at $example (the package test builds it)"
mkdir -p "$work"

# Times of the script count from the first report the program writes.
"$remote" --log "$results/device.log" --ready "$work/ready" --script "at 0.5 s press A for 0.5 s" \
  > "$work/remote.out" 2>&1 &
remote_pid=$!
wait_for "no hidraw node" test -s "$work/ready"
node=$(sed -n 1p "$work/ready")

"$example" > "$results/example.out" 2>&1 &
example_pid=$!
wait_for "no \"up A\"" grep -qx "up A" "$results/example.out"
kill -INT "$example_pid"
wait "$example_pid"
rc=$?
example_pid=""

expected=$(printf '1 remote\n  %s\nconnected to %s; Ctrl+C ends\ndown A\nup A' "$node" "$node")
[ "$(cat "$results/example.out")" = "$expected" ] || fail_now "the program printed something else than:
$expected"
[ $rc -eq 0 ] || fail_now "Ctrl+C ended the program with $rc"
echo "the example listed the remote, printed A down and up, and ended on Ctrl+C"
