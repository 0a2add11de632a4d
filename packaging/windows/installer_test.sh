#!/usr/bin/env bash
# The installer under wine, silently: it puts the program and its sounds in
# the folder given, a Start menu entry and an uninstaller; the program starts
# from its installed folder (program_test.sh); the uninstaller, silent too,
# takes all of it away again. The desktop's own menu stays as it was: wine
# makes no entries there for the test's Start menu. Run inside
# wine_desktop.sh.
#
#   installer_test.sh INSTALLER PREFIX PROGRAM_TEST WINE_RUN...
#
# KYRROWEN_SOUNDS: the sound names, as the build gives them (colon-separated).
set -uo pipefail
installer=${1:?usage: installer_test.sh INSTALLER PREFIX PROGRAM_TEST WINE_RUN...}
prefix=${2:?}
program_test=${3:?}
shift 3
source "$(dirname "$program_test")/session_helpers.sh"

folder=$prefix/drive_c/Kyrrowen-test
menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kyrrowen"
rm -rf "$folder"
since=$(mktemp)
trap 'rm -f "$since"' EXIT
"$@" "$installer" /S '/D=C:\Kyrrowen-test'
check "the installer ends with exit code 0" test $? -eq 0
IFS=: read -ra sounds <<< "${KYRROWEN_SOUNDS:?no sound names from the build}"
for file in kyrrowen.exe "${sounds[@]}" Uninstall.exe; do
  check "installed: $file" test -s "$folder/$file"
done
check "a Start menu entry" test -s "$menu/Kyrrowen.lnk"

"$program_test" "$folder" "$@"
check "the installed program runs from its folder" test $? -eq 0

"$@" "$folder/Uninstall.exe" /S
check "the uninstaller ends with exit code 0" test $? -eq 0
check "the program is gone" test ! -e "$folder/kyrrowen.exe"
check "its folder is gone" test ! -e "$folder"
check "the Start menu entry is gone" test ! -e "$menu"
# wine's menu builder writes these for a Start menu entry.
data=${XDG_DATA_HOME:-$HOME/.local/share}
config=${XDG_CONFIG_HOME:-$HOME/.config}
made=$(find "$data/applications/wine" "$data/desktop-directories" "$data/icons" \
  "$config/menus/applications-merged" -newer "$since" -type f 2>/dev/null)
check "the desktop's own menu is left alone${made:+ (made: $made)}" test -z "$made"
[ "$failures" -eq 0 ]
