#!/usr/bin/env bash
# The Debian package: built by cpack, it names its dependencies and carries
# the program, the launcher, the sounds, the desktop entry, the icons and
# the udev rule; installed with apt-get, the desktop entry's command run
# from an unrelated folder brings up the window under Xvfb with the
# program in the folder of its sounds; apt-get remove takes it all away.
# Installs into this machine's /usr, so it needs root; a kyrrowen package
# already installed is replaced and then removed.
set -uo pipefail
cpack=$1 build=$2 libexecdir=$3 datadir=$4

skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "installing the package needs root"
command -v apt-get >/dev/null 2>&1 || skip "not a Debian system (no apt-get)"
for tool in dpkg-deb Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is not installed"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kyrrowen-deb.XXXXXX")
chmod 755 "$work"  # apt reads the package as its own user
pid="" xvfb="" installed=0
apt() {
  DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300 "$@" > "$work/apt.log" 2>&1 \
    || { cat "$work/apt.log"; return 1; }
}
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  [ "$installed" -eq 1 ] && apt purge kyrrowen
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# cpack's install step writes the build folder's install_manifest.txt,
# which lists what to remove after a real install: keep the one that was there.
manifest="$build/install_manifest.txt"
[ -f "$manifest" ] && cp -p "$manifest" "$work/install_manifest.saved"
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" > "$work/cpack.log" 2>&1
rc=$?
if [ -f "$work/install_manifest.saved" ]; then cp -p "$work/install_manifest.saved" "$manifest"; else rm -f "$manifest"; fi
if [ $rc -ne 0 ]; then
  cat "$work/cpack.log"
  echo "FAIL: cpack -G DEB failed"
  exit 1
fi
debs=("$work"/pkg/kyrrowen_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  cat "$work/cpack.log"
  echo "FAIL: expected one kyrrowen_*.deb, found: ${debs[*]}"
  exit 1
fi
deb=${debs[0]}

# The control fields.
[ "$(dpkg-deb -f "$deb" Package)" = kyrrowen ] || fail "the package is not named kyrrowen"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "the package is not in section games"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "the package has no maintainer"
depends=$(dpkg-deb -f "$deb" Depends)
# libqt6widgets6 and libc6 come from dpkg-shlibdeps, qt6-qpa-plugins is named by hand.
for dep in libc6 libqt6widgets6 libpulse0 qt6-qpa-plugins; do
  [[ ", $depends," =~ ,\ $dep[\ ,] ]] || fail "Depends lacks $dep: $depends"
done
dpkg-deb -I "$deb" postinst > /dev/null 2>&1 || fail "the package has no postinst"

# The files, all under /usr.
dpkg-deb --fsys-tarfile "$deb" | tar -t > "$work/contents"
for file in ./usr/bin/kyrrowen "./usr/$libexecdir/kyrrowen/kyrrowen" "./usr/$datadir/kyrrowen/fx4.wav" \
    "./usr/$datadir/applications/kyrrowen.desktop" ./usr/lib/udev/rules.d/70-kyrrowen-wiimote.rules; do
  grep -qxF "$file" "$work/contents" || fail "the package does not carry $file"
done
outside=$(grep -v '^\./usr\(/\|$\)' "$work/contents" | grep -vx '\./')
[ -z "$outside" ] || fail "the package puts files outside /usr: $outside"

dpkg-query -W -f='${Status}' kyrrowen 2>/dev/null | grep -q 'install ok installed' \
  && echo "NOTE: replacing the kyrrowen package installed on this machine"
apt install --no-install-recommends "$deb" || { echo "FAIL: apt-get install failed"; exit 1; }
installed=1

entry=/usr/$datadir/applications/kyrrowen.desktop
command=$(sed -n 's/^Exec=//p' "$entry")
icon=$(sed -n 's/^Icon=//p' "$entry")
for size in 16 32 48 128; do
  [ -f "/usr/$datadir/icons/hicolor/${size}x${size}/apps/$icon.png" ] || fail "no ${size}px icon named $icon"
done

# A display of its own: Xvfb picks a free number and writes it to fd 9.
Xvfb -displayfd 9 -nolisten tcp -screen 0 800x600x24 9> "$work/display" 2> "$work/xvfb.log" &
xvfb=$!
for _ in $(seq 300); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  cat "$work/xvfb.log"
  echo "FAIL: Xvfb did not start"
  exit 1
fi
display=":$(tr -d '[:space:]' < "$work/display")"

# As the menu starts it: the entry's command, looked up in PATH, in a folder
# that has nothing to do with the program.
mkdir "$work/somewhere"
# shellcheck disable=SC2086
( cd "$work/somewhere" && exec env -u QT_QPA_PLATFORM DISPLAY="$display" PATH=/usr/bin:/bin $command ) \
  > "$work/program.log" 2>&1 &
pid=$!
window=""
for _ in $(seq 600); do
  window=$(DISPLAY="$display" xdotool search --onlyvisible --pid "$pid" --name '^Kyrrowen$' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$window" ]; then
  cat "$work/program.log"
  echo "FAIL: no Kyrrowen window came up"
  exit 1
fi

program=$(readlink -f "/usr/$libexecdir/kyrrowen/kyrrowen")
sound_dir=$(readlink -f "/usr/$datadir/kyrrowen")
[ "$(readlink "/proc/$pid/exe")" = "$program" ] || fail "the window is not from $program"
cwd=$(readlink "/proc/$pid/cwd")
[ "$cwd" = "$sound_dir" ] || fail "the program runs in $cwd, not in $sound_dir"
for sound in fx4.wav fx5.wav "Spin 1.wav" "Spin 2.wav" "Spin 3.wav" "Spin 4.wav" "Spin 5.wav"; do
  [ -f "/proc/$pid/cwd/$sound" ] || fail "the program's folder has no $sound"
done

kill -TERM "$pid"
wait "$pid"
rc=$?
pid=""
[ $rc -eq 143 ] || { cat "$work/program.log"; fail "the program ended by itself (exit $rc)"; }

apt remove kyrrowen || { echo "FAIL: apt-get remove failed"; exit 1; }
for file in /usr/bin/kyrrowen "/usr/$libexecdir/kyrrowen/kyrrowen" "$entry" /usr/lib/udev/rules.d/70-kyrrowen-wiimote.rules; do
  [ ! -e "$file" ] || fail "$file is still there after apt-get remove"
done
# The maintainer scripts keep a removed package known to dpkg until purged.
apt purge kyrrowen || { echo "FAIL: apt-get purge failed"; exit 1; }
installed=0

[ "$failures" -eq 0 ] && echo "the package installs, runs from the menu's command and removes cleanly"
[ "$failures" -eq 0 ]
