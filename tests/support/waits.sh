# Sourced by the shell tests: the machine's clock and a bounded wait.
now() { awk '{ print $1 }' /proc/uptime; }
# Waits up to $1 seconds of the machine's clock for the command after it to
# succeed. A failure guard: a loaded or emulated machine may be many times
# slower.
wait_for() {
  local deadline
  deadline=$(awk -v n="$(now)" -v l="$1" 'BEGIN { print n + l }')
  shift
  until "$@" >/dev/null 2>&1; do
    awk -v n="$(now)" -v d="$deadline" 'BEGIN { exit !(n > d) }' && return 1
    sleep 0.05
  done
}
