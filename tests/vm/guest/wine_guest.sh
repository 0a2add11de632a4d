# Sourced by the guest's wine sessions (sh or bash).
#   wine_guest_prefix PREFIX  sets `wine_prefix` to the build's wine prefix
#                             seen through a writable overlay in the guest
#                             (making one here would take a minute or more)
#                             and starts udevd, without which wine's HID bus
#                             never hears of a device that comes or goes.
wine_guest_prefix() {
  layer=/tmp/wine
  mkdir -p "$layer/upper" "$layer/work" "$layer/prefix"
  mount -t overlay overlay -o "lowerdir=$1,upperdir=$layer/upper,workdir=$layer/work" "$layer/prefix" || return 1
  # The registry files copied up now: the host's prefix may change under its
  # own wine while this one runs.
  touch "$layer"/prefix/*.reg
  wine_prefix=$layer/prefix

  /lib/systemd/systemd-udevd --daemon || return 1
  udevadm trigger
  udevadm settle
  echo "wine-guest: $(cut -d' ' -f1 /proc/uptime) s: udevd up"
}
