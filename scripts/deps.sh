#!/usr/bin/env bash
# Installs the Debian packages that are missing: as root, with sudo, or
# with su when there is no sudo.
#   scripts/deps.sh program   what building and running the program needs
#   scripts/deps.sh all       that, and what the tests and benchmarks need
set -euo pipefail

program_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-qpa-plugins libpulse-dev
  libudev-dev libsystemd-dev libsndfile1-dev libsamplerate0-dev
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  pulseaudio pulseaudio-utils sox gnuplot-nox libxcb1-dev xvfb xdotool x11-apps imagemagick
  dpkg-dev file desktop-file-utils
  qemu-system-x86 busybox-static xz-utils udev acl lintian
  clang libclang-rt-14-dev clang-format gdb
  g++-mingw-w64-x86-64-posix wine wine64 googletest nsis
  bluez bluez-test-tools dbus python3-dbusmock appstream man-db
)

case "${1:-all}" in
  program) packages=("${program_packages[@]}") ;;
  all) packages=("${program_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [program|all]" >&2; exit 2 ;;
esac
packages+=(${KYRROWEN_EXTRA_PACKAGES:-})

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing ${#missing[@]} Debian packages (this may take a few minutes): ${missing[*]}"
install="apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sh -c "$install"
elif command -v sudo >/dev/null 2>&1; then
  sudo sh -c "$install"
else
  # A Debian installed with a root password has no sudo.
  echo "(root's password, for su)"
  su root -c "$install"
fi
