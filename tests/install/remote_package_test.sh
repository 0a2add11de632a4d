#!/usr/bin/env bash
# Installs the remote library's component (remote-dev) into a prefix of its
# own, checks what lies there, builds the example program against it with
# CMake (find_package(KyrrowenRemote)) and a one-file program with
# pkg-config, and runs both.
# VERSION is the project's version; the example program is left in KEEP
# for the test in the virtual machine; SANITIZERS are the build's -fsanitize
# options, which programs on the library need as well.
set -uo pipefail
cmake=$1 build=$2 example=$3 program=$4 cxx=$5 libdir=$6 version=$7 keep=$8 sanitizers=${9:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/kyrrowen-remote-package.XXXXXX")
manifest="$build/install_manifest_remote-dev.txt"
saved=""
if [ -f "$manifest" ]; then saved="$work/manifest.saved"; cp -p "$manifest" "$saved"; fi
cleanup() {
  if [ -n "$saved" ]; then cp -p "$saved" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
run() {  # run LOG COMMAND...: the command's output goes to LOG, shown when it fails
  local log=$1; shift
  "$@" > "$log" 2>&1 || { cat "$log"; return 1; }
}

prefix="$work/prefix with space"
run "$work/install.log" "$cmake" --install "$build" --component remote-dev --prefix "$prefix" \
  || { echo "FAIL: cmake --install --component remote-dev failed"; exit 1; }

for file in include/kyrrowen/remote/wiimote.h include/kyrrowen/remote/wm_device_ids.h \
    include/kyrrowen/remote/linux/hidraw_backend.h "$libdir/libkyrrowen_remote.a" \
    "$libdir/cmake/KyrrowenRemote/KyrrowenRemoteConfig.cmake" \
    "$libdir/cmake/KyrrowenRemote/KyrrowenRemoteConfigVersion.cmake" \
    "$libdir/pkgconfig/kyrrowen-remote.pc"; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done
# Nothing of the program comes with the library (its own copyright and
# changelog do).
others=$(cd "$prefix" && find . -type f | grep -v -e '^\./include/kyrrowen/remote/' -e "^\./$libdir/" \
  -e '^\./share/doc/libkyrrowen-remote-dev/')
[ -z "$others" ] || fail "the library's component installs more: $others"
[ "$failures" -eq 0 ] || exit 1

# The example, by CMake, from a copy of its folder alone.
cp -r "$example" "$work/example"
run "$work/configure.log" "$cmake" -S "$work/example" -B "$work/example-build" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$sanitizers" \
  || fail "the example does not configure against the installed package"
run "$work/build.log" "$cmake" --build "$work/example-build" \
  || fail "the example does not build against the installed package"
if [ -x "$work/example-build/list_remotes" ]; then
  # A path that is not there: it lists, then says it cannot connect.
  "$work/example-build/list_remotes" "$work/no such remote" > "$work/example.log" 2>&1
  rc=$?
  [ $rc -eq 1 ] || { cat "$work/example.log"; fail "the example ended with $rc, not 1"; }
  grep -Eq '^[0-9]+ remotes?$' "$work/example.log" || { cat "$work/example.log"; fail "the example listed nothing"; }
  grep -qF "cannot connect to $work/no such remote" "$work/example.log" \
    || { cat "$work/example.log"; fail "the example did not say it cannot connect"; }
  mkdir -p "$keep" && cp "$work/example-build/list_remotes" "$keep/" || fail "cannot keep the example in $keep"
fi

# A one-file program, by pkg-config.
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
if flags=$(pkg-config --cflags --libs kyrrowen-remote); then
  # The flags hold the prefix's space: let the shell split them as pkg-config quotes them.
  eval "set -- $flags"
  # shellcheck disable=SC2086
  run "$work/pkg-config.log" "$cxx" -std=c++20 $sanitizers -o "$work/pkg_config_program" "$program" "$@" \
    || fail "a program does not build with pkg-config's flags: $flags"
  if [ -x "$work/pkg_config_program" ]; then
    out=$("$work/pkg_config_program") || fail "the pkg-config program failed"
    [[ $out == "057e:0306 "* ]] || fail "the pkg-config program printed: $out"
  fi
else
  fail "pkg-config does not find kyrrowen-remote"
fi
[ "$(pkg-config --modversion kyrrowen-remote)" = "$version" ] || fail "pkg-config does not give version $version"

[ "$failures" -eq 0 ] && echo "the remote library installs alone, and programs build on it with CMake and pkg-config"
[ "$failures" -eq 0 ]
