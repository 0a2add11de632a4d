# Host-side checks of a session with the whole program in the test machine,
# from the remote's log and the recorded audio; sourced by program_test.sh
# and windows_program_test.sh. The caller sets `results` (the session's
# folder: device.log, capture.raw, capture.times, script) and `sounds` (the
# folder with the program's sound files).
#
#   check WHAT COMMAND...     guest/checks.sh's
#   calc, holds, find_sounds, sound_after, identify
#                             heard_sounds.sh's
#   write_script PRESS SWING_LENGTH TICK END SWING...
#                             the remote's script into $results/script: A
#                             pressed at PRESS s, a swing at each SWING s,
#                             a wait at TICK s (the session ticks "Rumble on
#                             swing") and one at END s (the session's end)
#   script_at T               when the remote's script came to its time T
#                             s, on the remote's clock (its waits held it),
#                             the script having started at $connect
#   check_sounds CONNECT PRESS SWING_LENGTH SWING...
#                             A's sound after the press and nothing before,
#                             one swing sound after each swing, nothing else
#                             (but for sounds that start within $uncounted,
#                             "FROM TO" on the remote's clock, when set)
#   connect_time LOG          when the remote heard its host's first report
#   rumble_bits               writes $results/rumble-bits ("time bit"), of
#                             every output report, whoever sent it
#   first_on_after T, first_off_after T
#                             the first output report after T with the
#                             rumble bit on / off
#   pulse_end T               the end of the pulse that starts at T: the
#                             motor off and not on again within $cut_limit
#                             (a shorter cut came from another writer, the
#                             kernel's driver, and was put back)
#   cuts_in FROM TO           those cuts, "LENGTH_MS ..."
#   program_off_after T       the first of the host's own reports after T
#                             with the rumble bit off
#   check_pulse T WHAT        the first pulse after T lasts at least 210 ms
#   status_requests FROM TO   the program's status requests: "COUNT MAX_GAP"
#   driver_mode_spans FROM TO after each time from FROM to TO that the
#                             kernel's driver set its own mode, how long it
#                             stood until the program set its own again:
#                             "MS ..." (none: "-")
#   tidy_results              screenshots to PNG (screen-*: the window;
#                             box-*: the whole screen), the VM run's wall time

# check
# shellcheck source=guest/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/guest/checks.sh"

# calc, holds, find_sounds, sound_after, identify; $slack, $follow, $gap, $matched
# shellcheck source=heard_sounds.sh
source "$(dirname "${BASH_SOURCE[0]}")/heard_sounds.sh"

write_script() {
  local press=$1 swing_length=$2 tick=$3 end=$4 s
  shift 4
  {
    echo "at $press s press A for 0.1 s"
    for s in "$@"; do echo "at $s s swing x to 3 g for $swing_length s"; done
    echo "at $tick s wait"
    echo "at $end s wait"
  } > "$results/script"
}

# From the connect ($connect), or from the last "go S" at or before T.
script_at() {
  awk -v t="$1" -v c="$connect" '
    $2 == "go" && $3 + 0 <= t + 0 { g = $1; s = $3 }
    END { printf "%.6f\n", g != "" ? g + t - s : c + t }' "$results/device.log"
}

check_sounds() {
  local connect=$1 press=$2 swing_length=$3
  shift 3
  local swings=("$@") press_time ignition heard n=0 s seen sound before
  find_sounds "$results"
  echo "sounds heard (start end, remote clock; connect at $connect):"
  sed 's/^/  /' "$results/sounds"

  press_time=$(script_at "$press")
  check "nothing sounds before A is pressed" \
    test -z "$(awk -v t="$(calc "$press_time - $slack")" '$1 < t' "$results/sounds")"
  ignition=$(sound_after "$press_time")
  before=${ignition% *}
  check "A gives a sound after the press" test -n "$ignition"
  if [ -n "$ignition" ]; then
    heard=$(identify "$ignition" "$sounds")
    check "the sound of A is the ignition sound: $heard" test "${heard%% (*}" = fx4.wav
  fi

  for s in "${swings[@]}"; do
    n=$((n + 1))
    # The swing is seen on the report that ends it.
    seen=$(script_at "$(calc "$s + $swing_length")")
    sound=$(sound_after "$seen" "$before")
    check "swing $n gives a sound after it" test -n "$sound"
    if [ -n "$sound" ]; then
      before=${sound% *}
      heard=$(identify "$sound" "$sounds")
      check "swing $n's sound is a swing sound: $heard" test "${heard:0:5}" = "Spin "
    fi
  done
  check "no other sound is heard" test "$(counted_sounds)" -eq $((1 + ${#swings[@]}))
}

# The sounds heard, less those that start within $uncounted ("FROM TO").
counted_sounds() {
  awk -v span="${uncounted:-}" '
    BEGIN { n = split(span, s, " ") }
    !(n == 2 && $1 >= s[1] && $1 <= s[2]) { count++ }
    END { print count + 0 }' "$results/sounds"
}

connect_time() {
  awk '$2 == "connect" { print $1; exit } $2 == "out" && !o { o = $1 } END { if (o) print o }' "$1" | head -n1
}

# Output reports as "time rumble-bit", the bit being 0x01 of byte 1: the
# host's ("out") and the kernel driver's ("kout").
rumble_bits() {
  awk '$2 == "out" || $2 == "kout" { printf "%s %d\n", $1, (index("13579BDFbdf", substr($4, 2, 1)) > 0) }' \
    "$results/device.log" > "$results/rumble-bits"
}
first_on_after() { awk -v t="$1" '$1 > t && $2 == 1 { print $1; exit }' "$results/rumble-bits"; }
first_off_after() { awk -v t="$1" '$1 > t && $2 == 0 { print $1; exit }' "$results/rumble-bits"; }

# A pulse step is 10 ms; under emulation a step may take several.
cut_limit=0.050
pulse_end() {
  awk -v t="$1" -v limit="$cut_limit" '
    $1 < t { next }
    $2 == 0 && off == "" { off = $1 }
    $2 == 1 && off != "" { if ($1 - off >= limit) { print off; done = 1; exit } off = "" }
    END { if (!done && off != "") print off }' "$results/rumble-bits"
}
cuts_in() {
  awk -v from="$1" -v to="$2" '
    $1 < from || $1 > to { next }
    $2 == 0 && off == "" { off = $1 }
    $2 == 1 && off != "" { printf "%s%.1f", n++ ? " " : "", ($1 - off) * 1000; off = "" }
    END { print "" }' "$results/rumble-bits"
}

program_off_after() {
  awk -v t="$1" '$1 > t && $2 == "out" && index("02468ACEace", substr($4, 2, 1)) > 0 { print $1; exit }' \
    "$results/device.log"
}

check_pulse() {
  local after=$1 what=$2 on off cuts
  on=$(first_on_after "$after")
  check "$what switches the rumble bit on" test -n "$on" || return 1
  off=$(pulse_end "$on")
  check "then the bit goes off again" test -n "$off" || return 1
  cuts=$(cuts_in "$on" "$off")
  echo "  motor cuts within the pulse (ms): ${cuts:-none}"
  check "the bit stays on at least 210 ms ($(calc "($off - $on) * 1000") ms)" holds "$off - $on >= 0.210"
}

status_requests() {
  awk -v from="$1" -v to="$2" '
    $2 == "out" && $3 == "15" && $1 >= from && $1 <= to {
      if (n++ && $1 - last > gap) gap = $1 - last
      last = $1
    }
    END { printf "%d %.2f\n", n, gap }' "$results/device.log"
}

# Each "kout 12 00 30" from FROM to TO, to the next "out 12 .. 3x": a report
# period (10 ms) that begins in that span brings no report of the program's
# mode.
driver_mode_spans() {
  awk -v from="$1" -v to="$2" '
    $1 < from { next }
    $2 == "kout" && $3 == "12" && $5 == "30" && at == "" && $1 <= to { at = $1 }
    $2 == "out" && $3 == "12" && $5 ~ /^3/ && at != "" { printf "%s%.1f", n++ ? " " : "", ($1 - at) * 1000; at = "" }
    END { if (at != "") printf "%s-", n++ ? " " : ""; print "" }' "$results/device.log"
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
