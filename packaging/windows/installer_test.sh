#!/usr/bin/env bash
# The installer under wine, silently: it puts the program, the doctor and the
# sounds in the folder given, a Start menu entry for each (the doctor's in a
# console that stays open), an uninstaller and its entry as Windows lists it;
# the program starts from its installed folder (program_test.sh), the doctor
# runs there; the uninstaller, silent too, takes all of it away again, the
# registry's keys with it. The desktop's own menu stays as it was: wine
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
wine_run=("$@")
source "$(dirname "$program_test")/session_helpers.sh"

folder=$prefix/drive_c/Kyrrowen-test
menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kyrrowen"
rm -rf "$folder"
since=$(mktemp)
trap 'rm -f "$since"' EXIT
"$@" "$installer" /S '/D=C:\Kyrrowen-test'
check "the installer ends with exit code 0" test $? -eq 0
IFS=: read -ra sounds <<< "${KYRROWEN_SOUNDS:?no sound names from the build}"
for file in kyrrowen.exe kyrrowen-doctor.exe "${sounds[@]}" Uninstall.exe; do
  check "installed: $file" test -s "$folder/$file"
done
check "a Start menu entry" test -s "$menu/Kyrrowen.lnk"
check "a Start menu entry for the diagnosis" test -s "$menu/Kyrrowen diagnosis.lnk"
diagnosis=$(strings -el "$menu/Kyrrowen diagnosis.lnk" 2>/dev/null)
check "which runs the doctor in a console that stays open" \
  grep -qF '/k ""C:\Kyrrowen-test\kyrrowen-doctor.exe""' <<< "$diagnosis"
check "through cmd.exe" grep -qi 'cmd.exe' <<< "$diagnosis"

# The uninstall entry as the registry has it: NAME TYPE VALUE a line.
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kyrrowen'
entry=$("$@" reg query "$key" 2>/dev/null | tr -d '\r')
value() { awk -v name="$1" '$1 == name { sub(/^ *[^ ]+ +[^ ]+ +/, ""); print; exit }' <<< "$entry"; }
version=$(x86_64-w64-mingw32-windres -i "$folder/kyrrowen.exe" -O rc 2>/dev/null |
  sed -n 's/.*VALUE "ProductVersion", "\(.*\)".*/\1/p')
check "the program's version resource gives a version" test -n "$version"
for expected in "DisplayName=Kyrrowen" "DisplayVersion=$version" "Publisher=Kyrrowen developers" \
  'DisplayIcon=C:\Kyrrowen-test\kyrrowen.exe' 'InstallLocation=C:\Kyrrowen-test' \
  'UninstallString="C:\Kyrrowen-test\Uninstall.exe"' 'QuietUninstallString="C:\Kyrrowen-test\Uninstall.exe" /S' \
  "NoModify=0x1" "NoRepair=0x1"; do
  check "uninstall entry: $expected" test "$(value "${expected%%=*}")" = "${expected#*=}"
done
size=$(( $(value EstimatedSize) ))
files=$(( ($(du -sb "$folder" | cut -f1) + 1023) / 1024 ))
check "uninstall entry: EstimatedSize $size KiB, the folder's $files KiB" \
  test "$size" -ge $((files * 9 / 10)) -a "$size" -le $((files * 11 / 10 + 8))
check "the doctor's version resource is the program's" test "$(x86_64-w64-mingw32-windres -i \
  "$folder/kyrrowen-doctor.exe" -O rc 2>/dev/null | sed -n 's/.*VALUE "ProductVersion", "\(.*\)".*/\1/p')" = "$version"

"$@" "$folder/kyrrowen-doctor.exe" > "$KYRROWEN_WORK/doctor.log" 2>&1
status=$?
check "the installed doctor runs and finds no remote (exit 1)" test "$status" -eq 1
check "and says so on its last line" grep -q '^result: no Wii Remote can be opened' "$KYRROWEN_WORK/doctor.log"

"$program_test" "$folder" "$@"
check "the installed program runs from its folder" test $? -eq 0

"$@" "$folder/Uninstall.exe" /S
check "the uninstaller ends with exit code 0" test $? -eq 0
check "the program is gone" test ! -e "$folder/kyrrowen.exe"
check "its folder is gone" test ! -e "$folder"
check "the Start menu entries are gone" test ! -e "$menu"
key_gone() { ! "${wine_run[@]}" reg query "$1" >/dev/null 2>&1; }
check "the uninstall entry is gone" key_gone "$key"
check "the program's own key is gone" key_gone 'HKLM\Software\Kyrrowen'
# wine's menu builder writes these for a Start menu entry.
data=${XDG_DATA_HOME:-$HOME/.local/share}
config=${XDG_CONFIG_HOME:-$HOME/.config}
made=$(find "$data/applications/wine" "$data/desktop-directories" "$data/icons" \
  "$config/menus/applications-merged" -newer "$since" -type f 2>/dev/null)
check "the desktop's own menu is left alone${made:+ (made: $made)}" test -z "$made"
[ "$failures" -eq 0 ]
