#!/bin/bash
# The Debian packages installed, started and removed inside the test machine
# (tests/vm/machine/run.sh runs it there, as root, in the results folder),
# on a writable overlay over the host's read-only root: the host's own
# package database and /usr are never touched.
#
#   deb_vm_install.sh DEB DEV_DEB EXAMPLE LIBEXECDIR DATADIR    (KYRROWEN_SOUNDS as for deb_test.sh)
#
# Both installed with apt-get: the desktop entry's command run from an
# unrelated folder brings up the window under Xvfb with the program in the
# folder of its sounds, and the example program (the folder EXAMPLE) builds
# on the library's package with CMake alone, as another project would;
# dpkg --remove takes the files away again and --purge leaves dpkg with no
# trace of either.
set -u

deb=${1:?usage: deb_vm_install.sh DEB DEV_DEB EXAMPLE LIBEXECDIR DATADIR}
dev_deb=${2:?}
example=${3:?}
libexecdir=${4:?}
datadir=${5:?}
results=$PWD
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../tests/vm/guest/checks.sh
. "$here/../../tests/vm/guest/checks.sh"
# shellcheck source=running_program.sh
. "$here/running_program.sh"
[ "${KYRROWEN_GUEST:-}" = 1 ] || fail_now "runs inside the test machine only (through tests/vm/machine/run.sh)"

if [ -z "${KYRROWEN_IN_OVERLAY:-}" ]; then
  # The overlay: the host's root below, a tmpfs above (on /mnt, outside the
  # folders bound in); the kernel's file systems, the guest's own /tmp, /run
  # and /root (with what run.sh kept of the host's there) and the results
  # folder bound in.
  layer=/mnt
  mount -t tmpfs -o mode=755 overlay-upper "$layer" || fail_now "cannot mount a tmpfs on $layer"
  mkdir -p "$layer/upper" "$layer/work" "$layer/root"
  mount -t overlay overlay -o "lowerdir=/,upperdir=$layer/upper,workdir=$layer/work" "$layer/root" \
    || fail_now "cannot mount an overlay over / (no overlay module?)"
  for dir in /proc /sys /dev /tmp /run /root; do
    mount --rbind "$dir" "$layer/root$dir" || fail_now "cannot bind $dir"
  done
  mkdir -p "$layer/root$results"
  mount --bind "$results" "$layer/root$results" || fail_now "cannot bind $results"
  exec chroot "$layer/root" /usr/bin/env KYRROWEN_IN_OVERLAY=1 /bin/bash -c 'cd "$1" && shift && exec "$@"' \
    guest "$results" /bin/bash "$0" "$@"
fi

work=$(mktemp -d /tmp/kyrrowen-deb.XXXXXX)
chmod 755 "$work"  # apt reads the package as its own user
cp "$deb" "$dev_deb" "$work/" || fail_now "cannot copy the packages"
deb=$work/$(basename "$deb")
dev_deb=$work/$(basename "$dev_deb")
pid=""
# shellcheck source=../../tests/support/desktop.sh
. "$here/../../tests/support/desktop.sh"
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  stop_x_server
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
# The guest's clock in the log shows where an emulated machine's time goes.
ok() { echo "ok: $* ($(cut -d' ' -f1 /proc/uptime) s)"; }
# apt-get reads the package lists far slower under emulation than on the
# host; the host's caches of them, when deb_test.sh could make them, spare
# that.
apt_options=()
if [ -f "$results/srcpkgcache.bin" ] && [ -f "$results/pkgcache.bin" ]; then
  cp "$results/pkgcache.bin" "$work/pkgcache.bin"
  apt_options=(-o "Dir::Cache::srcpkgcache=$results/srcpkgcache.bin" -o "Dir::Cache::pkgcache=$work/pkgcache.bin")
fi
apt() {
  DEBIAN_FRONTEND=noninteractive apt-get -y -q "${apt_options[@]}" "$@" > "$work/apt.log" 2>&1 \
    || { cat "$work/apt.log"; return 1; }
}
# Removing is dpkg's work alone; without apt's reading of the lists it takes
# a third of the time here.
dpkg_quiet() { dpkg "$@" > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; return 1; }; }

dpkg-query -W -f='${Status}' kyrrowen 2>/dev/null | grep -q 'install ok installed' \
  && echo "note: the host has a kyrrowen package installed; the overlay replaces it for this test only"
ok "the overlay is ready"
apt install --no-install-recommends "$deb" "$dev_deb" || fail_now "apt-get install failed"
ok "apt-get installs both packages"

entry=/usr/$datadir/applications/kyrrowen.desktop
command=$(sed -n 's/^Exec=//p' "$entry")
icon=$(sed -n 's/^Icon=//p' "$entry")
for size in 16 32 48 128; do
  [ -f "/usr/$datadir/icons/hicolor/${size}x${size}/apps/$icon.png" ] || fail "no ${size}px icon named $icon"
done
[ -x /usr/bin/kyrrowen-doctor ] || fail "no /usr/bin/kyrrowen-doctor"
/usr/bin/kyrrowen-doctor --help | grep -q '^usage: kyrrowen-doctor' || fail "kyrrowen-doctor --help says no usage"

# A display of its own.
start_x_server || { cat "$work/xvfb.log"; fail_now "Xvfb did not start"; }
display=$DISPLAY

# As the menu starts it: the entry's command, looked up in PATH, in a folder
# that has nothing to do with the program.
mkdir "$work/somewhere"
# shellcheck disable=SC2086
( cd "$work/somewhere" && exec env -u QT_QPA_PLATFORM DISPLAY="$display" PATH=/usr/bin:/bin $command ) \
  > "$work/program.log" 2>&1 &
pid=$!
window=""
# A failure guard only: an emulated machine is slow.
for _ in $(seq 1200); do
  window=$(DISPLAY="$display" xdotool search --onlyvisible --pid "$pid" --name '^Kyrrowen$' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$window" ] || { cat "$work/program.log"; fail_now "no Kyrrowen window came up"; }
ok "the desktop entry's command brings up the window"

check_program_in_sound_folder "$pid" "$(readlink -f "/usr/$libexecdir/kyrrowen/kyrrowen")" \
  "$(readlink -f "/usr/$datadir/kyrrowen")"
stop_program "$pid" "$work/program.log"
pid=""

# The example on the library's package, found where Debian's tools look
# (no prefix given), from a copy of its folder alone.
cp -r "$example" "$work/example"
if cmake -S "$work/example" -B "$work/example-build" -G Ninja > "$work/example.log" 2>&1 &&
    cmake --build "$work/example-build" >> "$work/example.log" 2>&1; then
  ok "the example builds on libkyrrowen-remote-dev"
  "$work/example-build/list_remotes" "$work/no such remote" > "$work/example-run.log" 2>&1
  rc=$?
  { [ $rc -eq 1 ] && grep -qF "cannot connect to $work/no such remote" "$work/example-run.log"; } \
    || { cat "$work/example-run.log"; fail "the example ended with $rc and did not say it cannot connect"; }
else
  cat "$work/example.log"
  fail "the example does not build on libkyrrowen-remote-dev"
fi
[ "$(pkg-config --modversion kyrrowen-remote 2>/dev/null)" != "" ] || fail "pkg-config does not find kyrrowen-remote"

# What each package put there, to look for after its removal.
dpkg-query -L kyrrowen libkyrrowen-remote-dev > "$work/listed" 2>/dev/null
dpkg_quiet --remove kyrrowen libkyrrowen-remote-dev || fail_now "dpkg --remove failed"
ok "dpkg removes both"
while IFS= read -r file; do
  [ -d "$file" ] && continue
  [ ! -e "$file" ] || fail "$file is still there after dpkg --remove"
done < "$work/listed"
for dir in /usr/include/kyrrowen /usr/lib/cmake/KyrrowenRemote "/usr/$datadir/kyrrowen" "/usr/$libexecdir/kyrrowen"; do
  [ ! -e "$dir" ] || fail "$dir is still there after dpkg --remove"
done
dpkg_quiet --purge kyrrowen libkyrrowen-remote-dev || fail_now "dpkg --purge failed"
ok "dpkg purges both"
for package in kyrrowen libkyrrowen-remote-dev; do
  dpkg-query -W "$package" > /dev/null 2>&1 && fail "dpkg still knows $package after purge"
done

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "both packages install, the program runs from the menu's command, the example builds on the library, and both remove cleanly"
