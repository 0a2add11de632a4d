# Sourced by the host's program tests: what a guest session's recording of
# the null sink holds, on the virtual remote's clock.
#
#   find_sounds RESULTS         writes RESULTS/sounds, one "start end" line a
#                               stretch of sound, from RESULTS/capture.raw
#                               and RESULTS/capture.times, joined over
#                               silences shorter than $gap; sets $origin (the
#                               clock at the recording's first sample)
#   sound_between FROM TO       the first stretch that starts in [FROM, TO]
#                               as "start length", or nothing
#   sound_after TIME            the first that starts within $follow of TIME
#                               (or $slack before it)
#   identify "START LENGTH" SOUNDS_DIR
#                               which of the program's sound files it is:
#                               "file (heard Hz, file Hz, length s)"
#   calc EXPR, holds EXPR       arithmetic on seconds, and a test of it
#
# A caller may set these before sourcing:
# where the recording lies on the remote's clock is known to about this;
slack=${slack:-0.3}
# a sound follows its cause within this (generous; only a failure guard);
follow=${follow:-3.0}
# silences shorter than this within a sound are gaps in its playing, not
# the end of it;
gap=${gap:-0}
# a sound is told by its first this many seconds at most (empty: all of it).
listen=${listen:-}

calc() { awk "BEGIN { printf \"%.6f\", $* }"; }
holds() { awk "BEGIN { exit !($*) }"; }

# sox's "Rough frequency" of a sound: sox's input arguments, then effects.
rough_frequency() {
  local args=("$@") input=() effects=()
  local i
  for i in "${!args[@]}"; do
    [ "${args[$i]}" = trim ] && { effects=("${args[@]:$i}"); break; }
    input+=("${args[$i]}")
  done
  sox "${input[@]}" -n "${effects[@]}" stat 2>&1 | awk '/Rough +frequency/ { print $NF }'
}

# Stretches of sound: 10 ms windows whose RMS is above 1 % of full scale.
# The capture ended at "stop".
find_sounds() {
  heard_results=$1
  local stop bytes
  stop=$(awk '$1 == "stop" { print $2 }' "$heard_results/capture.times")
  bytes=$(stat -c %s "$heard_results/capture.raw")
  origin=$(calc "$stop - $bytes / 88200")
  sox -t raw -r 44100 -e signed -b 16 -c 1 "$heard_results/capture.raw" -t dat - | awk -v origin="$origin" '
    /^;/ { next }
    {
      v = $2; s += v * v; n++
      if (n == 441) {
        w++
        loud = sqrt(s / n) > 0.01
        if (loud && !on) { on = 1; first = w }
        if (!loud && on) { on = 0; printf "%.3f %.3f\n", origin + (first - 1) * 0.01, origin + (w - 1) * 0.01 }
        n = 0; s = 0
      }
    }
    END { if (on) printf "%.3f %.3f\n", origin + (first - 1) * 0.01, origin + w * 0.01 }' |
    awk -v gap="$gap" '
      n && $1 - end < gap { end = $2; next }
      n { print start, end }
      { start = $1; end = $2; n = 1 }
      END { if (n) print start, end }' > "$heard_results/sounds"
}

sound_between() {
  awk -v a="$1" -v b="$2" '$1 >= a && $1 <= b { printf "%.3f %.3f\n", $1, $2 - $1; exit }' "$heard_results/sounds"
}

sound_after() { sound_between "$(calc "$1 - $slack")" "$(calc "$1 + $follow")"; }

# The file whose beginning of that length (at most $listen s) has the
# nearest rough frequency (sox's estimate from zero crossings), silences left
# out of both. Comparing beginnings keeps a sound that was cut short
# recognisable.
identify() {
  local start=${1% *} whole=${1#* } sounds=$2 length heard best="" best_hz="" f hz
  local unbroken=(silence 1 0.005 1% -1 0.005 1%)
  length=$whole
  [ -n "$listen" ] && holds "$whole > $listen" && length=$listen
  heard=$(rough_frequency -t raw -r 44100 -e signed -b 16 -c 1 "$heard_results/capture.raw" \
    trim "$(calc "$start - $origin")" "$whole" "${unbroken[@]}" trim 0 "$length")
  for f in "$sounds"/fx4.wav "$sounds"/fx5.wav "$sounds"/Spin\ ?.wav; do
    hz=$(rough_frequency "$f" trim 0 "${unbroken[@]}" trim 0 "$length")
    if [ -z "$best" ] || holds "($hz - $heard) ^ 2 < ($best_hz - $heard) ^ 2"; then
      best=${f##*/}
      best_hz=$hz
    fi
  done
  echo "$best (heard $heard Hz, file $best_hz Hz, $length s)"
}
