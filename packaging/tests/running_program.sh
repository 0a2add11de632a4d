# Checks on a started Kyrrowen program; sourced. Each failure goes through
# the caller's `fail TEXT`.
#   check_program_in_sound_folder PID PROGRAM SOUND_DIR
#                           PID runs PROGRAM in SOUND_DIR, which holds the
#                           sounds named in KYRROWEN_SOUNDS (colon-separated,
#                           from the build)
#   stop_program PID LOG    once PID takes SIGTERM in (bit 15 of SigCgt in
#                           its status), sends it and expects the exit of a
#                           close, 0; shows LOG when it was not

check_program_in_sound_folder() {
  local pid=$1 program=$2 sound_dir=$3 cwd sound sounds
  [ "$(readlink "/proc/$pid/exe")" = "$program" ] || fail "the running program is not $program"
  cwd=$(readlink "/proc/$pid/cwd")
  [ "$cwd" = "$sound_dir" ] || fail "the program runs in $cwd, not in $sound_dir"
  IFS=: read -ra sounds <<< "${KYRROWEN_SOUNDS:?no sound names from the build}"
  for sound in "${sounds[@]}"; do
    [ -f "/proc/$pid/cwd/$sound" ] || fail "the program's folder has no $sound"
  done
}

stop_program() {
  local pid=$1 log=$2 caught rc
  for _ in $(seq 600); do
    caught=$(awk '$1 == "SigCgt:" { print $2 }' "/proc/$pid/status" 2>/dev/null)
    [ -n "$caught" ] && (( (16#$caught >> 14) & 1 )) && break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null || { cat "$log"; fail "the program ended by itself"; }
  kill -TERM "$pid"
  wait "$pid"
  rc=$?
  [ $rc -eq 0 ] || { cat "$log"; fail "the program did not end as a close does on SIGTERM (exit $rc)"; }
}
