#!/usr/bin/env bash
# `cmake --install` under a prefix of one's own lays out the launcher, the
# program, its seven sounds, the desktop entry, the icons and the udev rule;
# after the tree is moved elsewhere, its launcher run from an unrelated
# folder still starts the installed program in the folder of its sounds.
# KYRROWEN_SOUNDS: the sound names, as the build gives them (colon-separated).
set -uo pipefail
# shellcheck source=running_program.sh
. "$(dirname "$0")/running_program.sh"
cmake=$1 build=$2 bindir=$3 libexecdir=$4 datadir=$5 rulesdir=$6
for dir in "$bindir" "$libexecdir" "$datadir"; do
  if [[ $dir == /* ]]; then
    echo "SKIPPED: install folders are absolute ($dir), so the tree cannot move"
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kyrrowen-install.XXXXXX")
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# An install writes the build folder's install_manifest.txt, which lists
# what to remove after a real install: keep the one that was there.
manifest="$build/install_manifest.txt"
[ -f "$manifest" ] && cp -p "$manifest" "$work/install_manifest.saved"
prefix="$work/first place"
"$cmake" --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1
rc=$?
if [ -f "$work/install_manifest.saved" ]; then cp -p "$work/install_manifest.saved" "$manifest"; else rm -f "$manifest"; fi
if [ $rc -ne 0 ]; then
  cat "$work/install.log"
  echo "FAIL: cmake --install failed"
  exit 1
fi

IFS=: read -ra sounds <<< "${KYRROWEN_SOUNDS:?no sound names from the build}"
expected_files=("$bindir/kyrrowen" "$libexecdir/kyrrowen/kyrrowen" "$datadir/applications/kyrrowen.desktop")
for sound in "${sounds[@]}"; do expected_files+=("$datadir/kyrrowen/$sound"); done
for size in 16 32 48 128; do expected_files+=("$datadir/icons/hicolor/${size}x${size}/apps/kyrrowen.png"); done
[[ $rulesdir == /* ]] || expected_files+=("$rulesdir/70-kyrrowen-wiimote.rules")
for file in "${expected_files[@]}"; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done
[ -x "$prefix/$bindir/kyrrowen" ] && [ -x "$prefix/$libexecdir/kyrrowen/kyrrowen" ] \
  || fail "the launcher and the program must be executable"
head -c 4 "$prefix/$libexecdir/kyrrowen/kyrrowen" | grep -q $'^\x7fELF' \
  || fail "$libexecdir/kyrrowen/kyrrowen is not the program"
head -n 1 "$prefix/$bindir/kyrrowen" | grep -q '^#!' \
  || fail "$bindir/kyrrowen is not the launcher"
[ "$failures" -eq 0 ] || exit 1

moved="$work/moved tree"
mv "$prefix" "$moved"
mkdir "$work/elsewhere"
program=$(readlink -f "$moved/$libexecdir/kyrrowen/kyrrowen")
sound_dir=$(readlink -f "$moved/$datadir/kyrrowen")

( cd "$work/elsewhere" && exec env -u DISPLAY QT_QPA_PLATFORM=offscreen "$moved/$bindir/kyrrowen" ) \
  > "$work/program.log" 2>&1 &
pid=$!
# Until the launcher has exec'd the program, /proc shows the shell.
for _ in $(seq 600); do
  [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$program" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" != "$program" ]; then
  cat "$work/program.log"
  echo "FAIL: the launcher did not start $program"
  exit 1
fi
check_program_in_sound_folder "$pid" "$program" "$sound_dir"
stop_program "$pid" "$work/program.log"
pid=""

[ "$failures" -eq 0 ] && echo "the installed tree runs from any folder, also after a move"
[ "$failures" -eq 0 ]
