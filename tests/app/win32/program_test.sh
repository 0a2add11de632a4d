#!/usr/bin/env bash
# The Windows program itself under wine, as a user meets it, with no remote:
# its resources (the icon's four images, the common controls' manifest), its
# window found by its title, Connect clicked with the mouse showing the list's
# index error, and the close (Alt+F4) ending it with exit code 0. Run inside
# wine_desktop.sh.
#
#   program_test.sh PROGRAM_DIR WINE_RUN...
set -uo pipefail
program_dir=${1:?usage: program_test.sh PROGRAM_DIR WINE_RUN...}
shift
source "$(dirname "$0")/session_helpers.sh"
windows_titled() { xdotool search --onlyvisible --name '^Kyrrowen$' 2>/dev/null | wc -l; }
titled_at_least() { [ "$(windows_titled)" -ge "$1" ]; }
titled_exactly() { [ "$(windows_titled)" -eq "$1" ]; }

resources=$(x86_64-w64-mingw32-windres -i "$program_dir/kyrrowen.exe" -O rc 2>/dev/null)
check "the icon MAINICON with four images" grep -q '"MAINICON" 14 /\* RT_GROUP_ICON \*/' <<< "$resources"
check "of 16, 32, 48 and 128 pixels" test "$(sed -n '/"MAINICON" 14/,/END/p' <<< "$resources" |
  grep -o 'Element no [0-9]' | wc -l)" = 4
for side in '\\020\\020' '\\040\\040' '\\060\\060' '\\200\\200'; do
  check "an image $side" grep -q "\"$side\\\\000\\\\000\", 1, 32" <<< "$resources"
done
check "the manifest, type 24 id 1" grep -q '^1 24 /\* RT_MANIFEST \*/' <<< "$resources"
check "asking for the common controls 6.0.0.0" grep -q 'Microsoft.Windows.Common-Controls"" version=""6.0.0.0' \
  <<< "$resources"
check "and scaling itself per monitor" grep -q 'PerMonitorV2, PerMonitor' <<< "$resources"

(cd "$program_dir" && exec "$@" ./kyrrowen.exe) > "$KYRROWEN_WORK/program.log" 2>&1 &
program_pid=$!
check "the window is found by its title" wait_for 60 titled_at_least 1
window=$(xdotool search --onlyvisible --name '^Kyrrowen$' | head -n1)
sleep 1
xdotool mousemove --window "$window" 164 116 click 1
check "Connect with no remote shows a box" wait_for 30 titled_at_least 2
xwd -root -silent > "$KYRROWEN_WORK/error-box.xwd" 2>/dev/null
xdotool key Return
check "OK closes the box" wait_for 30 titled_exactly 1
xdotool windowfocus "$window" key alt+F4
for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$program_pid" 2>/dev/null; then
  check "the close ends the program" false
  kill "$program_pid"
else
  wait "$program_pid"
  check "the close ends the program with exit code 0" test $? -eq 0
fi
[ "$failures" -eq 0 ]
