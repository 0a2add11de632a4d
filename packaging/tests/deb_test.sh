#!/usr/bin/env bash
# The Debian packages: built by cpack, the program's names its dependencies
# and carries the program, the launcher, kyrrowen-doctor, the sounds, the
# desktop entry, the AppStream metainfo, the icons, the udev rule, the
# manual pages, the README, the copyright and the changelog; the library's
# (libkyrrowen-remote-dev) carries the archive, its headers, the CMake
# package and the .pc file. lintian finds no error in either, and none of
# the warnings of a package without manual pages or hardening. Installing,
# starting and removing them, and building the example on the library's,
# happens inside the test machine, on an overlay over the host's root
# (deb_vm_install.sh), never in this machine's own package database.
#
#   deb_test.sh CPACK BUILD LIBEXECDIR DATADIR EXAMPLE [RUN_SH MACHINE RESULTS]
#
# Without the machine's arguments the install is skipped (exit 77 after the
# other checks pass). KYRROWEN_SOUNDS: the sound names, as the build gives
# them (colon-separated).
set -uo pipefail
cpack=$1 build=$2 libexecdir=$3 datadir=$4 example=$5
run_sh=${6:-} machine=${7:-} results=${8:-}
here=$(cd "$(dirname "$0")" && pwd)

for tool in dpkg-deb lintian; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is not installed"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kyrrowen-deb.XXXXXX")
chmod 755 "$work"  # lintian reads the package as an ordinary user
cleanup() { rm -rf "$work"; }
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
one_deb() {  # one_deb NAME: the one NAME_*.deb that cpack made
  local debs=("$work"/pkg/"$1"_*.deb)
  if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    cat "$work/cpack.log" >&2
    echo "FAIL: expected one $1_*.deb, found: $(ls "$work/pkg")"
    exit 1
  fi
  echo "${debs[0]}"
}
deb=$(one_deb kyrrowen) || { echo "$deb"; exit 1; }
dev_deb=$(one_deb libkyrrowen-remote-dev) || { echo "$dev_deb"; exit 1; }

# The control fields.
[ "$(dpkg-deb -f "$deb" Package)" = kyrrowen ] || fail "the package is not named kyrrowen"
[ "$(dpkg-deb -f "$deb" Section)" = sound ] || fail "the package is not in section sound"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "the package has no maintainer"
depends=$(dpkg-deb -f "$deb" Depends)
# libqt6widgets6 and libc6 come from dpkg-shlibdeps, qt6-qpa-plugins is named by hand.
for dep in libc6 libqt6widgets6 libpulse0 qt6-qpa-plugins; do
  [[ ", $depends," =~ ,\ $dep[\ ,] ]] || fail "Depends lacks $dep: $depends"
done
dpkg-deb -I "$deb" postinst > /dev/null 2>&1 || fail "the package has no postinst"

# The files, all under /usr.
dpkg-deb --fsys-tarfile "$deb" | tar -t > "$work/contents"
for file in ./usr/bin/kyrrowen ./usr/bin/kyrrowen-doctor "./usr/$libexecdir/kyrrowen/kyrrowen" \
    "./usr/$datadir/kyrrowen/fx4.wav" "./usr/$datadir/applications/kyrrowen.desktop" \
    "./usr/$datadir/metainfo/io.github.kyrrowen.Kyrrowen.metainfo.xml" \
    "./usr/$datadir/man/man6/kyrrowen.6.gz" "./usr/$datadir/man/man1/kyrrowen-doctor.1.gz" \
    ./usr/lib/udev/rules.d/70-kyrrowen-wiimote.rules "./usr/$datadir/doc/kyrrowen/README.md" \
    "./usr/$datadir/doc/kyrrowen/copyright" "./usr/$datadir/doc/kyrrowen/changelog.gz"; do
  grep -qxF "$file" "$work/contents" || fail "the package does not carry $file"
done
outside=$(grep -v '^\./usr\(/\|$\)' "$work/contents" | grep -vx '\./')
[ -z "$outside" ] || fail "the package puts files outside /usr: $outside"
grep -q -e '/include/' -e '\.a$' "$work/contents" && fail "the program's package carries the library's files"

# The library's package: its control fields and files.
[ "$(dpkg-deb -f "$dev_deb" Section)" = libdevel ] || fail "libkyrrowen-remote-dev is not in section libdevel"
[[ ", $(dpkg-deb -f "$dev_deb" Depends)," =~ ,\ libudev-dev[\ ,] ]] \
  || fail "libkyrrowen-remote-dev does not depend on libudev-dev (its .pc requires libudev)"
dpkg-deb --fsys-tarfile "$dev_deb" | tar -t > "$work/dev-contents"
for file in ./usr/include/kyrrowen/remote/wiimote.h ./usr/include/kyrrowen/remote/linux/hidraw_backend.h \
    ./usr/lib/libkyrrowen_remote.a ./usr/lib/cmake/KyrrowenRemote/KyrrowenRemoteConfig.cmake \
    ./usr/lib/pkgconfig/kyrrowen-remote.pc "./usr/$datadir/doc/libkyrrowen-remote-dev/copyright" \
    "./usr/$datadir/doc/libkyrrowen-remote-dev/changelog.gz"; do
  grep -qxF "$file" "$work/dev-contents" || fail "libkyrrowen-remote-dev does not carry $file"
done
grep -q -e '/bin/' -e '/kyrrowen/fx4.wav' "$work/dev-contents" && fail "libkyrrowen-remote-dev carries the program's files"

# The doc folder as Debian wants it: a machine-readable copyright file and
# a changelog that gzip made without a name or time stamp.
dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$work" "./usr/$datadir/doc/kyrrowen" 2>/dev/null
doc=$work/usr/$datadir/doc/kyrrowen
head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "the copyright file is not in the machine-readable format"
grep -qx 'License: Expat' "$doc/copyright" || fail "the copyright file names no licence"
zcat "$doc/changelog.gz" 2>/dev/null | head -n 1 | grep -q "^kyrrowen ($(dpkg-deb -f "$deb" Version)) " \
  || fail "changelog.gz does not begin with this version"
[ "$(od -An -tx1 -j4 -N4 "$doc/changelog.gz" | tr -d ' ')" = 00000000 ] || fail "changelog.gz carries a time stamp"

# lintian, as an ordinary user when this is root (it warns otherwise).
as_user=()
[ "$(id -u)" -eq 0 ] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp)
chmod -R a+rX "$work"
"${as_user[@]}" lintian "$deb" "$dev_deb" > "$work/lintian.log" 2>&1
sed 's/^/lintian: /' "$work/lintian.log"
grep -q '^E: ' "$work/lintian.log" && fail "lintian finds errors in the packages"
for tag in no-manual-page hardening-no-bindnow hardening-no-fortify-functions hardening-no-relro; do
  grep -q "^W: .*: $tag\b" "$work/lintian.log" && fail "lintian warns $tag"
done

if [ -z "$machine" ]; then
  [ "$failures" -eq 0 ] || exit 1
  echo "SKIPPED: installing the package needs the test machine (KYRROWEN_VM_TESTS is off)"
  exit 77
fi
mkdir -p "$results"
cp "$deb" "$dev_deb" "$results/" || { echo "FAIL: cannot copy the packages to $results"; exit 1; }
rm -rf "$results/example" && cp -r "$example" "$results/example" || { echo "FAIL: cannot copy the example"; exit 1; }
# apt's caches of the package lists, which it keeps nowhere on this machine:
# made here in a second, they spare the emulated machine most of a minute.
rm -f "$results"/*pkgcache.bin
apt-cache -o "Dir::Cache::srcpkgcache=$results/srcpkgcache.bin" -o "Dir::Cache::pkgcache=$results/pkgcache.bin" \
  gencaches > /dev/null 2>&1 || rm -f "$results"/*pkgcache.bin
"$run_sh" "$machine" "$results" -e "KYRROWEN_SOUNDS=${KYRROWEN_SOUNDS:?no sound names from the build}" -- \
  "$here/deb_vm_install.sh" "$results/$(basename "$deb")" "$results/$(basename "$dev_deb")" "$results/example" \
  "$libexecdir" "$datadir" \
  || fail "installing, starting or removing the packages in the test machine failed"
rm -rf "$results/$(basename "$deb")" "$results/$(basename "$dev_deb")" "$results/example" "$results"/*pkgcache.bin

[ "$failures" -eq 0 ] && echo "the packages are complete, lintian-clean, install, run (the program from the menu's command, the example built on the library) and remove cleanly"
[ "$failures" -eq 0 ]
