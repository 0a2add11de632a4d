#!/usr/bin/env bash
# The README's undo of each install, run as written there from the lists of
# files that cmake --install wrote: the program under a prefix (/usr/local,
# or ~/.local with the udev rule copied to the folder for local rules) and
# the library's component. Afterwards nothing of Kyrrowen is left under the
# prefix or in the rules folder, and nothing else was taken away.
#
#   undo_test.sh CMAKE BUILD LIBDIR RULE_NAME
set -uo pipefail
cmake=$1 build=$2 libdir=$3 rule=$4

work=$(mktemp -d "${TMPDIR:-/tmp}/kyrrowen-undo.XXXXXX")
# An install writes the build folder's lists of files: keep the ones there.
for list in install_manifest.txt install_manifest_remote-dev.txt; do
  [ -f "$build/$list" ] && cp -p "$build/$list" "$work/$list.saved"
done
cleanup() {
  for list in install_manifest.txt install_manifest_remote-dev.txt; do
    if [ -f "$work/$list.saved" ]; then cp -p "$work/$list.saved" "$build/$list"; else rm -f "$build/$list"; fi
  done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# undo_case NAME PREFIX COPY_RULE: installs the program and the library
# under PREFIX, copies the rule to the local rules folder when COPY_RULE is
# yes (udev reads no rules folder below such a prefix), runs the undo and
# looks.
undo_case() {
  local name=$1 prefix=$2 copy_rule=$3
  local rules=$work/$name/etc/udev/rules.d
  mkdir -p "$prefix/share/applications" "$prefix/bin" "$rules"
  # Someone else's files in the same folders stay.
  echo other > "$prefix/share/applications/other.desktop"
  echo other > "$prefix/bin/other"
  echo other > "$rules/60-other.rules"

  "$cmake" --install "$build" --prefix "$prefix" > "$work/$name.log" 2>&1 \
    || { cat "$work/$name.log"; fail "$name: cmake --install failed"; return; }
  cp "$build/install_manifest.txt" "$work/$name.installed-files.txt"
  "$cmake" --install "$build" --component remote-dev --prefix "$prefix" > "$work/$name.log" 2>&1 \
    || { cat "$work/$name.log"; fail "$name: cmake --install --component remote-dev failed"; return; }
  cp "$build/install_manifest_remote-dev.txt" "$work/$name.installed-library-files.txt"
  [ "$copy_rule" = yes ] && cp "$prefix/lib/udev/rules.d/$rule" "$rules/"
  [ "$(find "$prefix" -type f | wc -l)" -gt 20 ] || fail "$name: the install put hardly anything there"

  # The undo, as the README gives it.
  grep "^$prefix/" "$work/$name.installed-files.txt" | xargs -r -d '\n' rm -f --
  rmdir "$prefix/share/kyrrowen" "$prefix/libexec/kyrrowen" "$prefix/share/doc/kyrrowen" \
    || fail "$name: the program's own folders are not empty after its files went"
  grep "^$prefix/" "$work/$name.installed-library-files.txt" | xargs -r -d '\n' rm -f --
  rmdir "$prefix/include/kyrrowen/remote/linux" "$prefix/include/kyrrowen/remote" "$prefix/include/kyrrowen" \
    "$prefix/$libdir/cmake/KyrrowenRemote" "$prefix/share/doc/libkyrrowen-remote-dev" \
    || fail "$name: the library's own folders are not empty after its files went"
  if [ "$copy_rule" = yes ]; then rm "$rules/$rule" || fail "$name: no copy of the rule to remove"; fi

  local left
  left=$(find "$prefix" "$rules" -type f | grep -v -e '/other\.desktop$' -e '/bin/other$' -e '/60-other\.rules$')
  [ -z "$left" ] || fail "$name: left after the undo: $left"
  left=$(find "$prefix" -iname '*kyrrowen*')
  [ -z "$left" ] || fail "$name: folders left after the undo: $left"
  for other in "$prefix/share/applications/other.desktop" "$prefix/bin/other" "$rules/60-other.rules"; do
    [ -f "$other" ] || fail "$name: the undo took away $other"
  done
}

undo_case usr-local "$work/usr-local/usr/local" no
undo_case home "$work/home/.local" yes

[ "$failures" -eq 0 ] && echo "each install's undo leaves nothing of Kyrrowen and takes nothing else"
[ "$failures" -eq 0 ]
