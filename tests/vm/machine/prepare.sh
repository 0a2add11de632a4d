#!/usr/bin/env bash
# Makes the small virtual machine ready: the host tools it needs, a stock
# Debian kernel with the modules the guest loads (cached outside the
# repository and reused), and a busybox initramfs.
#
#   prepare.sh OUTDIR
#
# Leaves OUTDIR/kernel (the image to boot), OUTDIR/initramfs.cpio and
# OUTDIR/machine.env (KERNEL=, INITRD=, KERNEL_RELEASE=).
#
# Environment: KYRROWEN_VM_CACHE (default /var/cache/kyrrowen-vm, or
# ~/.cache/kyrrowen-vm when that is not writable); KYRROWEN_VM_KERNEL_PACKAGE
# to pin a package such as linux-image-6.1.0-59-amd64.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: prepare.sh OUTDIR}
mkdir -p "$out"
out=$(cd "$out" && pwd)

log() { echo "vm-prepare: $*" >&2; }
die() { log "$*"; exit 1; }

# Modules the guest loads, with their parameters; their dependencies are
# added in front of them. hid-generic refuses 057E:0306 on Bluetooth while the
# kernel knows a special driver for it, whether or not that driver is loaded,
# so hid ignores special drivers. overlay gives a guest a writable root over
# the host's read-only one, and wine a writable prefix over the host's.
# Bluetooth: the emulated controllers (hci_vhci, for btvirt), the kernel's
# HID over Bluetooth (hidp), and the crypto the emulator asks for through
# AF_ALG sockets.
wanted_modules=(
  "virtio_pci"
  "9pnet_virtio"
  "9p"
  "hid ignore_special_drivers=1"
  "uhid"
  "hid_generic"
  "overlay"
  "bluetooth"
  "hci_vhci"
  "hidp"
  "af_alg"
  "algif_hash"
  "algif_skcipher"
  "ecb"
  "cmac"
)
# The machine as a desktop has it (a guest booted with kyrrowen.hid=driver):
# the same, but hid with its defaults and then the kernel's own Wii Remote
# driver, which binds every remote on Bluetooth beside hidraw.
driver_modules=()
for entry in "${wanted_modules[@]}"; do
  case "$entry" in
    "hid "*) driver_modules+=("hid" "ff_memless" "hid_wiimote") ;;
    *) driver_modules+=("$entry") ;;
  esac
done

# --- host tools --------------------------------------------------------------

need_packages=()
command -v qemu-system-x86_64 >/dev/null || need_packages+=(qemu-system-x86)
# The initramfs needs a static busybox: the Debian package busybox-static.
busybox_ok() { [ -x /bin/busybox ] && ! ldd /bin/busybox >/dev/null 2>&1; }
busybox_ok || need_packages+=(busybox-static)
command -v xz >/dev/null || need_packages+=(xz-utils)
command -v objcopy >/dev/null || need_packages+=(binutils)
command -v flock >/dev/null || need_packages+=(util-linux)
if [ ${#need_packages[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo -n"
  log "installing ${need_packages[*]}"
  $sudo apt-get update -qq || die "apt-get update failed"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need_packages[@]}" >/dev/null \
    || die "cannot install ${need_packages[*]}"
  busybox_ok || die "/bin/busybox is not a static busybox"
fi

# --- the kernel, cached --------------------------------------------------------

cache=${KYRROWEN_VM_CACHE:-/var/cache/kyrrowen-vm}
if ! mkdir -p "$cache" 2>/dev/null || [ ! -w "$cache" ]; then
  cache=${XDG_CACHE_HOME:-$HOME/.cache}/kyrrowen-vm
  mkdir -p "$cache"
fi

kernel_package() {
  if [ -n "${KYRROWEN_VM_KERNEL_PACKAGE:-}" ]; then
    echo "$KYRROWEN_VM_KERNEL_PACKAGE"
    return
  fi
  apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[^ ]*\).*/\1/p' | head -n1
}

# Reads the depends= field of a module file from its .modinfo section.
module_depends() {
  local tmp
  tmp=$(mktemp)
  objcopy -O binary --only-section=.modinfo "$1" "$tmp"
  tr '\0' '\n' < "$tmp" | sed -n 's/^depends=//p' | tr ',' ' '
  rm -f "$tmp"
}

# Unpacks the kernel package into $1: boot image, modules and their order.
unpack_kernel() {
  local dest=$1 package=$2 work
  work=$(mktemp -d)
  trap 'rm -rf "$work"' RETURN
  log "downloading $package"
  chmod 755 "$work"
  if ! (cd "$work" && apt-get download "$package" 2>&1 | grep -v '^W: Download is performed unsandboxed' >&2); then
    :
  fi
  if ! ls "$work"/*.deb >/dev/null 2>&1; then
    # The package lists may be older than the mirror.
    if [ "$(id -u)" -eq 0 ]; then apt-get update -qq; else sudo -n apt-get update -qq; fi
    (cd "$work" && apt-get download "$package" 2>&1 | grep -v '^W: Download is performed unsandboxed' >&2) || true
  fi
  ls "$work"/*.deb >/dev/null 2>&1 || die "cannot download $package"
  dpkg-deb -x "$work"/*.deb "$work/root"

  local image
  image=$(ls "$work"/root/boot/vmlinuz-* | head -n1)
  [ -f "$image" ] || die "no kernel image in $package"
  local release=${image##*/vmlinuz-}
  local moddir=$work/root/lib/modules/$release/kernel
  [ -d "$moddir" ] || die "no modules in $package"

  mkdir -p "$dest/modules"
  cp "$image" "$dest/vmlinuz"
  echo "$release" > "$dest/release"

  # An uncompressed image boots several seconds faster under emulation: the
  # guest need not decompress it. The stock kernel is built for PVH entry, so
  # qemu boots the ELF directly; without that entry the image itself is used.
  # Debian compresses it with xz: the payload starts at the xz magic.
  local offset
  offset=$(LC_ALL=C grep -abo $'\xfd7zXZ' "$image" | head -n1 | cut -d: -f1 || true)
  if [ -n "$offset" ]; then
    tail -c "+$((offset + 1))" "$image" > "$work/payload"
    xz -dc --single-stream < "$work/payload" > "$dest/vmlinux" 2>/dev/null || rm -f "$dest/vmlinux"
  fi
  if [ -f "$dest/vmlinux" ] && ! readelf -n "$dest/vmlinux" 2>/dev/null | grep -q 'Xen.*0x00000012'; then
    rm -f "$dest/vmlinux"
  fi

  # Index every module by name (dashes and underscores are the same).
  declare -A path_of
  local file name
  while IFS= read -r file; do
    name=${file##*/}
    name=${name%%.ko*}
    path_of[${name//-/_}]=$file
  done < <(find "$moddir" -name '*.ko' -o -name '*.ko.xz' -o -name '*.ko.zst')

  # Each list of modules gets an order file of its own; a module file is
  # unpacked once.
  declare -A done_modules
  declare -A unpacked
  local order
  visit() {
    local mod=${1//-/_} params=$2 dep src
    [ -n "${done_modules[$mod]:-}" ] && return
    src=${path_of[$mod]:-}
    [ -n "$src" ] || die "module $mod is not in $package"
    done_modules[$mod]=1
    for dep in $(module_depends_any "$src"); do
      visit "$dep" ""
    done
    if [ -z "${unpacked[$mod]:-}" ]; then
      case "$src" in
        *.ko.xz) xz -dc "$src" > "$dest/modules/$mod.ko" ;;
        *.ko.zst) zstd -qdc "$src" > "$dest/modules/$mod.ko" ;;
        *) cp "$src" "$dest/modules/$mod.ko" ;;
      esac
      unpacked[$mod]=1
    fi
    echo "$mod.ko${params:+ $params}" >> "$order"
  }
  module_depends_any() {
    case "$1" in
      *.ko.xz) local t; t=$(mktemp); xz -dc "$1" > "$t"; module_depends "$t"; rm -f "$t" ;;
      *.ko.zst) local t; t=$(mktemp); zstd -qdc "$1" > "$t"; module_depends "$t"; rm -f "$t" ;;
      *) module_depends "$1" ;;
    esac
  }
  local entry
  order=$dest/modules/order
  : > "$order"
  for entry in "${wanted_modules[@]}"; do
    visit "${entry%% *}" "$([ "$entry" = "${entry%% *}" ] || echo "${entry#* }")"
  done
  done_modules=()
  order=$dest/modules/order.driver
  : > "$order"
  for entry in "${driver_modules[@]}"; do
    visit "${entry%% *}" "$([ "$entry" = "${entry%% *}" ] || echo "${entry#* }")"
  done
  echo "$package" > "$dest/package"
}

exec 9> "$cache/lock"
flock 9

package=$(kernel_package)
if [ -z "$package" ] && [ ! -f "$cache/current" ]; then
  # A fresh machine may have no package lists yet.
  if [ "$(id -u)" -eq 0 ]; then apt-get update -qq || true; else sudo -n apt-get update -qq || true; fi
  package=$(kernel_package)
fi
if [ -z "$package" ]; then
  # No package lists: reuse the last kernel fetched, if any.
  package=$(cat "$cache/current" 2>/dev/null || true)
  [ -n "$package" ] || die "apt-cache names no kernel for linux-image-amd64 (run apt-get update)"
fi
wanted_key=$(printf '%s\n' "${wanted_modules[@]}" -- "${driver_modules[@]}" | sha256sum | cut -c1-12)
kdir=$cache/$package-$wanted_key
if [ ! -f "$kdir/ready" ]; then
  rm -rf "$kdir"
  mkdir -p "$kdir"
  start=$(date +%s%N)
  unpack_kernel "$kdir" "$package"
  touch "$kdir/ready"
  log "kernel $package cached in $kdir in $(( ($(date +%s%N) - start) / 1000000 )) ms"
  # Kernels of older packages are not needed any more. Folders of this
  # package with another set of modules stay: other work trees of the
  # project may boot them at this moment.
  for old in "$cache"/linux-image-*; do
    [[ ${old##*/} =~ ^"$package"-[0-9a-f]{12}$ ]] || rm -rf "$old"
  done
fi
echo "$package" > "$cache/current"

# --- the initramfs ---------------------------------------------------------------

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage"/{bin,dev,proc,sys,modules,newroot}
cp /bin/busybox "$stage/bin/busybox"
cp "$here/init.sh" "$stage/init"
chmod 755 "$stage/init"
cp "$kdir"/modules/* "$stage/modules/"
(cd "$stage" && find . -mindepth 1 | /bin/busybox cpio -o -H newc 2>/dev/null) > "$out/initramfs.cpio.tmp"
mv "$out/initramfs.cpio.tmp" "$out/initramfs.cpio"

# The image is linked (or copied) into OUTDIR while the lock is held, so a
# later prepare that drops this package's folder leaves it bootable.
if [ -f "$kdir/vmlinux" ]; then image=$kdir/vmlinux; else image=$kdir/vmlinuz; fi
kernel=$out/kernel
rm -f "$kernel"
ln "$image" "$kernel" 2>/dev/null || cp "$image" "$kernel"
release=$(cat "$kdir/release")
flock -u 9
cat > "$out/machine.env" <<EOF
KERNEL=$kernel
INITRD=$out/initramfs.cpio
KERNEL_RELEASE=$release
EOF
log "ready: $release ($(basename "$image"))"
