#!/usr/bin/env bash
# Installs the Debian packages that are missing, with sudo when not root.
#   scripts/deps.sh program   what building and running the program needs
#   scripts/deps.sh all       that, and what the tests and benchmarks need
set -euo pipefail

program_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-qpa-plugins libpulse-dev
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  pulseaudio pulseaudio-utils sox gnuplot-nox libxcb1-dev xvfb xdotool x11-apps imagemagick
  dpkg-dev file desktop-file-utils
  qemu-system-x86 busybox-static xz-utils udev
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

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing ${#missing[@]} Debian packages (this may take a few minutes): ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
