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

# shellcheck source=../vm/guest/checks.sh
. "$(dirname "$0")/../vm/guest/checks.sh"
# fail_now, with what the program printed.
fail_showing_output() {
  [ -f "$results/example.out" ] && cat "$results/example.out"
  fail_now "$@"
}

[ "${KYRROWEN_GUEST:-}" = 1 ] || fail_now "runs inside the test machine only (through tests/vm/machine/run.sh)"
[ -x "$example" ] || fail_now "no example program at $example (the package test builds it)"
mkdir -p "$work"

# Times of the script count from the first report the program writes.
"$remote" --log "$results/device.log" --ready "$work/ready" --script "at 0.5 s press A for 0.5 s" \
  > "$work/remote.out" 2>&1 &
end_at_exit $!
wait_for 60 test -s "$work/ready" || fail_now "no hidraw node within 60 s"
node=$(sed -n 1p "$work/ready")

"$example" > "$results/example.out" 2>&1 &
example_pid=$!
wait_for 60 grep -qx "up A" "$results/example.out" || { kill "$example_pid"; fail_showing_output "no \"up A\" within 60 s"; }
kill -INT "$example_pid"
wait "$example_pid"
rc=$?

expected=$(printf '1 remote\n  %s\nconnected to %s; Ctrl+C ends\ndown A\nup A' "$node" "$node")
[ "$(cat "$results/example.out")" = "$expected" ] || fail_showing_output "the program printed something else than:
$expected"
[ $rc -eq 0 ] || fail_showing_output "Ctrl+C ended the program with $rc"
echo "the example listed the remote, printed A down and up, and ended on Ctrl+C"
