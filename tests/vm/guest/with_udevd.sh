#!/bin/sh
# Runs a command inside the test machine with a udev daemon running, as on a
# desktop: the host's own udev rules, and the given rule files in place of
# any installed rule of the same name.
#
#   with_udevd.sh [RULE_FILE]... -- COMMAND [ARG]...
#
# Exits with the command's status; 1 when udev cannot be started.
set -u

rules=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  rules="$rules $1"
  shift
done
[ "${1:-}" = "--" ] && shift
[ $# -gt 0 ] || { echo "usage: with_udevd.sh [RULE_FILE]... -- COMMAND [ARG]..." >&2; exit 2; }
[ "${KYRROWEN_GUEST:-}" = 1 ] || { echo "runs inside the test machine only (through tests/vm/machine/run.sh)"; exit 2; }

udevd=/lib/systemd/systemd-udevd
[ -x "$udevd" ] || { echo "no $udevd: the Debian package udev is not installed on the host"; exit 1; }
# The guest runs in a chroot of the host's root, and udevadm ignores every
# request made in a chroot unless told otherwise.
export SYSTEMD_IGNORE_CHROOT=1

# The host's root is read-only: /etc/udev/rules.d becomes a tmpfs holding
# only the given rules.
mount -t tmpfs -o mode=755 udev-rules /etc/udev/rules.d || { echo "cannot mount a tmpfs over /etc/udev/rules.d"; exit 1; }
for rule in $rules; do
  cp "$rule" /etc/udev/rules.d/ || { echo "cannot install $rule"; exit 1; }
done

started=$(awk '{ print $1 }' /proc/uptime)
"$udevd" --daemon || { echo "systemd-udevd did not start"; exit 1; }
udevadm control --ping --timeout=60 || { echo "systemd-udevd does not answer"; exit 1; }
echo "udev $(udevadm --version) answers, started at $started s, now $(awk '{ print $1 }' /proc/uptime) s"

"$@"
status=$?
udevadm control --exit
exit "$status"
