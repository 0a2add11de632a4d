# Host-side checks of a session with the whole program in the test machine,
# from the remote's log and the recorded audio; sourced by program_test.sh
# and windows_program_test.sh. The caller sets `results` (the session's
# folder: device.log, capture.raw, capture.times, script) and `sounds` (the
# folder with the program's sound files).
#
#   check WHAT COMMAND...     guest/checks.sh's
#   calc EXPR, holds EXPR     arithmetic on seconds; a condition on them
#   write_script PRESS SWING_LENGTH END SWING...
#                             the remote's script into $results/script: A
#                             pressed at PRESS s, a swing at each SWING s,
#                             the session's end at END s
#   heard_sounds              writes $results/sounds: the stretches of sound
#                             in the capture ("start end", remote clock),
#                             joined over silences shorter than $gap
#   check_sounds CONNECT PRESS SWING_LENGTH SWING...
#                             A's sound after the press and nothing before,
#                             one swing sound after each swing, nothing else
#   rumble_bits               writes $results/rumble-bits ("time bit")
#   first_on_after T, first_off_after T
#                             the first output report after T with the
#                             rumble bit on / off
#   check_pulse T WHAT        the first pulse after T lasts at least 210 ms
#   tidy_results              screenshots to PNG (screen-*: the window;
#                             box-*: the whole screen), the VM run's wall time

# check
# shellcheck source=guest/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/guest/checks.sh"

# Where the recording lies on the remote's clock is known to about this.
slack=${slack:-0.3}
# A sound follows its cause within this (generous; only a failure guard).
follow=${follow:-3.0}
# Silences shorter than this within a sound are gaps in its playing, not
# the end of it.
gap=${gap:-0}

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
calc() { awk "BEGIN { printf \"%.6f\", $* }"; }
holds() { awk "BEGIN { exit !($*) }"; }

write_script() {
  local press=$1 swing_length=$2 end=$3 s
  shift 3
  {
    echo "at $press s press A for 0.1 s"
    for s in "$@"; do echo "at $s s swing x to 3 g for $swing_length s"; done
    echo "# end $end"
  } > "$results/script"
}

# Stretches of sound in the capture, on the remote's clock: 10 ms windows
# whose RMS is above 1 % of full scale. The capture ended at "stop"; sets
# `origin`, the remote's time of its first sample.
heard_sounds() {
  local stop bytes
  stop=$(awk '$1 == "stop" { print $2 }' "$results/capture.times")
  bytes=$(stat -c %s "$results/capture.raw")
  origin=$(calc "$stop - $bytes / 88200")
  sox -t raw -r 44100 -e signed -b 16 -c 1 "$results/capture.raw" -t dat - | awk -v origin="$origin" '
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
      END { if (n) print start, end }' > "$results/sounds"
}

# Which of the program's sound files a heard "start length" is: the one
# whose beginning of that length (at most $listen s, when set) has the
# nearest rough frequency (sox's estimate from zero crossings), silences
# left out of both. Comparing beginnings keeps a sound that was cut short
# recognisable. Prints "file (heard Hz, file Hz, length s)".
listen=${listen:-}
identify() {
  local start=${1% *} whole=${1#* } length heard best="" best_hz="" f hz
  local unbroken=(silence 1 0.005 1% -1 0.005 1%)
  length=$whole
  [ -n "$listen" ] && holds "$whole > $listen" && length=$listen
  heard=$(rough_frequency -t raw -r 44100 -e signed -b 16 -c 1 "$results/capture.raw" \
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

# The first sound that starts in [from, to]: "start length", or nothing.
sound_between() {
  awk -v a="$1" -v b="$2" '$1 >= a && $1 <= b { printf "%.3f %.3f\n", $1, $2 - $1; exit }' "$results/sounds"
}

check_sounds() {
  local connect=$1 press=$2 swing_length=$3
  shift 3
  local swings=("$@") press_time ignition heard n=0 s seen sound
  heard_sounds
  echo "sounds heard (start end, remote clock; connect at $connect):"
  sed 's/^/  /' "$results/sounds"

  press_time=$(calc "$connect + $press")
  check "nothing sounds before A is pressed" \
    test -z "$(awk -v t="$(calc "$press_time - $slack")" '$1 < t' "$results/sounds")"
  ignition=$(sound_between "$(calc "$press_time - $slack")" "$(calc "$press_time + $follow")")
  check "A gives a sound after the press" test -n "$ignition"
  if [ -n "$ignition" ]; then
    heard=$(identify "$ignition")
    check "the sound of A is the ignition sound: $heard" test "${heard%% (*}" = fx4.wav
  fi

  for s in "${swings[@]}"; do
    n=$((n + 1))
    # The swing is seen on the report that ends it.
    seen=$(calc "$connect + $s + $swing_length")
    sound=$(sound_between "$(calc "$seen - $slack")" "$(calc "$seen + $follow")")
    check "swing $n gives a sound after it" test -n "$sound"
    if [ -n "$sound" ]; then
      heard=$(identify "$sound")
      check "swing $n's sound is a swing sound: $heard" test "${heard:0:5}" = "Spin "
    fi
  done
  check "no other sound is heard" test "$(wc -l < "$results/sounds")" -eq $((1 + ${#swings[@]}))
}

# Output reports as "time rumble-bit", the bit being 0x01 of byte 1.
rumble_bits() {
  awk '$2 == "out" { printf "%s %d\n", $1, (index("13579BDFbdf", substr($4, 2, 1)) > 0) }' \
    "$results/device.log" > "$results/rumble-bits"
}
first_on_after() { awk -v t="$1" '$1 > t && $2 == 1 { print $1; exit }' "$results/rumble-bits"; }
first_off_after() { awk -v t="$1" '$1 > t && $2 == 0 { print $1; exit }' "$results/rumble-bits"; }

check_pulse() {
  local after=$1 what=$2 on off
  on=$(first_on_after "$after")
  check "$what switches the rumble bit on" test -n "$on" || return 1
  off=$(first_off_after "$on")
  check "then the bit goes off again" test -n "$off" || return 1
  check "the bit stays on at least 210 ms ($(calc "($off - $on) * 1000") ms)" holds "$off - $on >= 0.210"
}

tidy_results() {
  local shot
  if command -v convert >/dev/null; then
    for shot in "$results"/screen-*.xwd; do
      [ -f "$shot" ] && convert "xwd:$shot" -crop 400x200+600+200 "${shot%.xwd}.png" 2>/dev/null && rm -f "$shot"
    done
    # A message box's screen is kept whole: the box is where wine puts it.
    for shot in "$results"/box-*.xwd; do
      [ -f "$shot" ] && convert "xwd:$shot" "${shot%.xwd}.png" 2>/dev/null && rm -f "$shot"
    done
  fi
  echo "wall time of the VM run: $(awk '{ printf "%.1f s (%s)", $2 / 1000, $1 }' "$results/wall")"
}
