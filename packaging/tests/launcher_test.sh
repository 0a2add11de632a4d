#!/usr/bin/env bash
# The launcher starts the program in the sound folder of its own install
# tree, however it is reached: by absolute or relative path, through PATH,
# through a symlink, from any folder, under a prefix with spaces; it passes
# the arguments on unchanged and says clearly what is missing.
# The program is a stand-in that reports its working directory and arguments.
set -uo pipefail
launcher=$1 bindir=$2 libexecdir=$3 datadir=$4
for dir in "$bindir" "$libexecdir" "$datadir"; do
  if [[ $dir == /* ]]; then
    echo "SKIPPED: install folders are absolute ($dir); the launcher is tested with relative ones"
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kyrrowen-launcher.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

prefix="$work/the prefix"
mkdir -p "$prefix/$bindir" "$prefix/$libexecdir/kyrrowen" "$prefix/$datadir/kyrrowen" "$work/elsewhere" "$work/links"
cp "$launcher" "$prefix/$bindir/kyrrowen"
chmod 755 "$prefix/$bindir/kyrrowen"
touch "$prefix/$datadir/kyrrowen/fx4.wav"
cat > "$prefix/$libexecdir/kyrrowen/kyrrowen" <<'STUB'
#!/bin/sh
echo "cwd=$(pwd -P)"
for arg in "$@"; do echo "arg=$arg"; done
STUB
chmod 755 "$prefix/$libexecdir/kyrrowen/kyrrowen"
ln -s "$prefix/$bindir/kyrrowen" "$work/links/kyrrowen"
sounds=$(cd "$prefix/$datadir/kyrrowen" && pwd -P)
expected="cwd=$sounds"

# how | folder to run in | command
cases=(
  "absolute path|$work/elsewhere|\"$prefix/$bindir/kyrrowen\""
  "relative path|$prefix|./$bindir/kyrrowen"
  "path with dot-dot|$work/elsewhere|\"../the prefix/$bindir/kyrrowen\""
  "PATH lookup|/|env PATH=\"$prefix/$bindir:\$PATH\" kyrrowen"
  "symlink elsewhere|$work/elsewhere|\"$work/links/kyrrowen\""
  "PATH lookup of a symlink|$work/elsewhere|env PATH=\"$work/links:\$PATH\" kyrrowen"
  "run by sh|$prefix/$bindir|sh kyrrowen"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r how folder command <<< "$entry"
  # The timeout only guards against a launcher that never reaches the program.
  out=$(cd "$folder" && eval "timeout 60 $command" 2>&1)
  rc=$?
  [ $rc -eq 0 ] && [ "$out" = "$expected" ] || fail "$how: exit $rc, output '$out', expected '$expected'"
done

out=$(cd "$work/elsewhere" && "$prefix/$bindir/kyrrowen" "two words" "" '$HOME' -platform xcb 2>&1)
want=$(printf '%s\n' "$expected" "arg=two words" "arg=" 'arg=$HOME' "arg=-platform" "arg=xcb")
[ "$out" = "$want" ] || fail "arguments were not passed on unchanged: '$out'"

mv "$prefix/$datadir/kyrrowen" "$prefix/$datadir/moved"
out=$(cd "$work/elsewhere" && "$prefix/$bindir/kyrrowen" 2>&1)
rc=$?
[ $rc -ne 0 ] && [[ $out == *"sound folder is missing: $prefix/$bindir/"* ]] \
  || fail "without the sound folder: exit $rc, output '$out'"
[[ $out == *cwd=* ]] && fail "the program ran without its sound folder"
mv "$prefix/$datadir/moved" "$prefix/$datadir/kyrrowen"

rm "$prefix/$libexecdir/kyrrowen/kyrrowen"
out=$(cd "$work/elsewhere" && "$prefix/$bindir/kyrrowen" 2>&1)
rc=$?
[ $rc -eq 127 ] && [[ $out == *"program is missing: $prefix/$bindir/"* ]] \
  || fail "without the program: exit $rc, output '$out'"

[ "$failures" -eq 0 ] && echo "the launcher starts the program in its sound folder in every case"
[ "$failures" -eq 0 ]
