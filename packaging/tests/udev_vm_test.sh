#!/bin/bash
# The udev rule against a real kernel's hidraw nodes, inside the test machine
# (tests/vm/machine/run.sh runs it there, as root, in the results folder).
#
#   udev_vm_test.sh UHID_WIIMOTE RULE_FILE
#
# Makes a virtual Wii Remote (057E:0306), a virtual Wii Remote Plus
# (057E:0330) and a third virtual HID device of the same vendor with another
# product id, then asks udevadm, with the system's own rules plus RULE_FILE,
# which tags each hidraw node gets:
#  - without RULE_FILE, no node is tagged uaccess (so a tag seen later comes
#    from RULE_FILE and not from some other rule of the system);
#  - with it, both remotes' nodes are tagged uaccess and the third is not;
#  - udevadm reports nothing wrong with RULE_FILE while loading it;
#  - when the seat rules are installed, they queue their uaccess builtin for
#    the remotes' nodes, which shows that RULE_FILE sorts before them.
# Runs `udevadm verify` on RULE_FILE as well when udevadm has it.
set -u

remote=${1:?usage: udev_vm_test.sh UHID_WIIMOTE RULE_FILE}
rule=${2:?usage: udev_vm_test.sh UHID_WIIMOTE RULE_FILE}
# Close to the remote's 0306, so that a loose pattern would catch it.
other_product=0x0307
results=$PWD
work=/tmp/udev-test
rules_dir=/etc/udev/rules.d
seat_rules=/usr/lib/udev/rules.d/73-seat-late.rules

# shellcheck source=../../tests/vm/guest/checks.sh
. "$(dirname "$0")/../../tests/vm/guest/checks.sh"

[ "${KYRROWEN_GUEST:-}" = 1 ] || fail_now "runs inside the test machine only (through tests/vm/machine/run.sh)"
command -v udevadm >/dev/null || fail_now "no udevadm: the Debian package udev is not installed on the host"
[ -d "$rules_dir" ] || fail_now "no $rules_dir on the host (it comes with the Debian package udev)"
[ -f "$rule" ] || fail_now "no rule file $rule"
echo "udevadm $(udevadm --version), kernel $(uname -r)"

mkdir -p "$work"
deadline=$(awk -v n="$(now)" 'BEGIN { print n + 60 }')
# start_remote NAME [OPTION]...: a virtual remote whose ready file is
# $work/NAME.ready.
start_remote() {
  local name=$1
  shift
  "$remote" --log "$results/$name-device.log" --ready "$work/$name.ready" "$@" > "$work/$name.stdout" 2>&1 &
  local pid=$!
  end_at_exit "$pid"
  # A failure guard only: an emulated machine may be slow.
  until [ -s "$work/$name.ready" ]; do
    kill -0 "$pid" 2>/dev/null || { cat "$work/$name.stdout"; fail_now "the virtual $name ended early"; }
    awk -v n="$(now)" -v d="$deadline" 'BEGIN { exit !(n > d) }' && fail_now "no hidraw nodes within 60 s"
    sleep 0.05
  done
}
start_remote remote --second-device "$other_product"
start_remote plus --product 0x0330
remote_node=$(sed -n 1p "$work/remote.ready")
other_node=$(sed -n 2p "$work/remote.ready")
plus_node=$(sed -n 1p "$work/plus.ready")
if [ -z "$remote_node" ] || [ -z "$other_node" ] || [ -z "$plus_node" ]; then
  fail_now "the ready files do not name three nodes: $(cat "$work/remote.ready" "$work/plus.ready")"
fi
names=(remote plus other)
for name in "${names[@]}"; do
  node=${name}_node
  sys=/sys/class/hidraw/${!node##*/}
  # The HID device above each node, BUS:VENDOR:PRODUCT.INSTANCE.
  printf -v "${name}_sys" '%s' "$sys"
  printf -v "${name}_hid" '%s' "$(basename "$(readlink -f "$sys/device")")"
done
echo "remote: $remote_node on HID device $remote_hid"
echo "Wii Remote Plus: $plus_node on HID device $plus_hid"
echo "other device: $other_node on HID device $other_hid"
ids_of() { echo "$1" | cut -d: -f2-3 | cut -d. -f1; }
check "the remote's HID device is 057E:0306" test "$(ids_of "$remote_hid")" = 057E:0306
check "the Wii Remote Plus's HID device is 057E:0330" test "$(ids_of "$plus_hid")" = 057E:0330
check "the other HID device has product $other_product" \
  test "$(ids_of "$other_hid")" = "057E:$(printf '%04X' "$other_product")"

# The host's root is read-only here: the rules folder of /etc becomes a
# tmpfs holding only what the test puts there. A file there hides one of the
# same name in /usr/lib/udev/rules.d, such as the rule of an installed
# package: first a link to /dev/null, udev's way to mask a rule, then the
# rule under test.
rule_name=$(basename "$rule")
mount -t tmpfs -o mode=755 udev-rules "$rules_dir" || fail_now "cannot mount a tmpfs over $rules_dir"
ln -s /dev/null "$rules_dir/$rule_name" || fail_now "cannot mask $rule_name"

# udevadm test NODE_SYS NAME: its properties in $work/NAME.out, its log in
# $work/NAME.log.
udev_test() {
  udevadm test --action=add "$1" > "$work/$2.out" 2> "$work/$2.log"
}
# The tags udevadm gave, one a line.
tags_of() {
  sed -n 's/^TAGS=//p' "$work/$1.out" | tr ':' '\n' | sed '/^$/d'
}
tagged_uaccess() { tags_of "$1" | grep -qx uaccess; }
untagged_uaccess() { ! tagged_uaccess "$1"; }
label() {
  case "$1" in
    remote) echo "remote's" ;;
    plus) echo "Wii Remote Plus's" ;;
    *) echo "other device's" ;;
  esac
}

for name in "${names[@]}"; do
  sys=${name}_sys
  udev_test "${!sys}" "$name-without" || fail_now "udevadm test failed on ${!sys}: $(tail -n5 "$work/$name-without.log")"
  check "without the rule the $(label "$name") node is not tagged uaccess (tags: $(tags_of "$name-without" | paste -sd' '))" \
    untagged_uaccess "$name-without"
done

rm -f "$rules_dir/$rule_name"
cp "$rule" "$rules_dir/$rule_name" || fail_now "cannot copy the rule into $rules_dir"
for name in "${names[@]}"; do
  sys=${name}_sys
  udev_test "${!sys}" "$name" || fail_now "udevadm test failed on ${!sys}: $(tail -n5 "$work/$name.log")"
done
for name in remote plus; do
  check "with the rule the $(label "$name") node is tagged uaccess (tags: $(tags_of "$name" | paste -sd' '))" \
    tagged_uaccess "$name"
done
check "with the rule the other device's node is not tagged uaccess (tags: $(tags_of other | paste -sd' '))" \
  untagged_uaccess other
# udevadm names the file and line of a rule it cannot read.
complaints=$(grep -hF "$rule_name" "$work/remote.log" "$work/plus.log" "$work/other.log" | grep -Ei 'invalid|error|fail|unknown|ignor' | sort -u | paste -sd' ' || true)
check "udevadm loads $rule_name without complaint${complaints:+: $complaints}" test -z "$complaints"
if [ -f "$seat_rules" ]; then
  queues_uaccess() { grep -q "^run: *'uaccess'" "$work/$1.out"; }
  for name in remote plus; do
    check "the seat rules queue their uaccess builtin for the $(label "$name") node" queues_uaccess "$name"
  done
  no_uaccess_queued() { ! queues_uaccess "$1"; }
  check "they queue nothing of the kind for the other device's node" no_uaccess_queued other
fi

if udevadm verify --help >/dev/null 2>&1; then
  udevadm verify --resolve-names=never "$rules_dir/$rule_name" > "$work/verify.log" 2>&1
  status=$?
  sed 's/^/udevadm verify: /' "$work/verify.log"
  check "udevadm verify accepts $rule_name" test "$status" -eq 0
else
  echo "udevadm $(udevadm --version) has no verify command; the loading above is the syntax check"
fi

echo "--- evidence"
for name in "${names[@]}"; do
  node=${name}_node
  echo "$name ${!node}:"
  grep -h -e "$rule_name" -e "${seat_rules##*/}.*uaccess" "$work/$name.log" | sed 's/^/  log: /'
  grep -E "^(DEVPATH|DEVNAME|TAGS|CURRENT_TAGS)=|^run: " "$work/$name.out" | sed 's/^/  /'
done
cp "$work"/*.out "$work"/*.log "$results/" 2>/dev/null

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; udevadm's output is in $results"
  exit 1
fi
echo "all checks passed"
