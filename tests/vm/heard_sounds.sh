# Sourced by the host's program tests: what a guest session's recording of
# the null sink holds, on the virtual remote's clock.
#
#   find_sounds RESULTS         writes RESULTS/sounds, one "start end" line a
#                               stretch of sound, from RESULTS/capture.raw
#                               and RESULTS/capture.times, joined over
#                               silences shorter than $gap; sets $origin (the
#                               clock at the recording's first sample)
#   sound_between FROM TO [AFTER]
#                               the first stretch that starts in [FROM, TO]
#                               (and later than AFTER) as "start length", or
#                               nothing
#   sound_after TIME [AFTER]    the first that starts within $follow of TIME
#                               (or $slack before it), later than AFTER: the
#                               start of the sound heard for the cause before,
#                               so that a late sound is its own cause's only
#   identify "START LENGTH" SOUNDS_DIR
#                               which of the program's sound files it is:
#                               "file (match SCORE, next FILE SCORE)"
#   calc EXPR, holds EXPR       arithmetic on seconds, and a test of it
#
# A caller may set these before sourcing:
# where the recording lies on the remote's clock is known to about this;
slack=${slack:-0.3}
# a sound follows its cause within this (generous; only a failure guard);
follow=${follow:-4.0}
# silences shorter than this within a sound are gaps in its playing, not
# the end of it.
gap=${gap:-0}
# A sound is a file's when its waveform matches the file's this well.
matched=${matched:-0.85}

calc() { awk "BEGIN { printf \"%.6f\", $* }"; }
holds() { awk "BEGIN { exit !($*) }"; }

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
  awk -v a="$1" -v b="$2" -v after="${3:--1}" '$1 >= a && $1 <= b && $1 > after {
    printf "%.3f %.3f\n", $1, $2 - $1; exit
  }' "$heard_results/sounds"
}

sound_after() { sound_between "$(calc "$1 - $slack")" "$(calc "$1 + $follow")" "${2:-}"; }

# The file whose waveform the stretch begins with (sound_match, named by
# $KYRROWEN_SOUND_MATCH, scores each against the capture), or "none" when
# even the best scores under $matched. One sound file scores 0.3 to 0.7
# against the start of another, and above 0.95 against its own.
identify() {
  local start=${1% *} sounds=$2 scores
  scores=$("${KYRROWEN_SOUND_MATCH:?the sound_match tool}" "$heard_results/capture.raw" \
    "$(calc "$start - $origin")" "$sounds"/fx4.wav "$sounds"/fx5.wav "$sounds"/Spin\ ?.wav) || return 1
  awk -v matched="$matched" '
    NR == 1 { best = substr($0, index($0, " ") + 1); score = $1 }
    NR == 2 {
      printf "%s (match %s, next %s %s)\n", (score >= matched ? best : "none"), score,
        substr($0, index($0, " ") + 1), $1
    }' <<< "$scores"
}
