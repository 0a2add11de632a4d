#!/bin/busybox sh
# The guest's first process. Loads the kernel modules listed in
# /modules/order (one "file.ko [parameters]" a line, in load order; with
# kyrrowen.hid=driver on the command line /modules/order.driver, which binds
# the kernel's own Wii Remote driver), mounts the
# host's root read-only and the results share over the results folder's own
# path, runs the results folder's command.sh in the host's root, records its
# exit status and powers the machine off.
/bin/busybox --install -s /bin
export PATH=/bin

mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev

results=""
keep=""
order=/modules/order
for word in $(cat /proc/cmdline); do
  case "$word" in
    kyrrowen.results=*) results="${word#kyrrowen.results=}" ;;
    kyrrowen.keep=*) keep="${word#kyrrowen.keep=}" ;;
    kyrrowen.hid=driver) order=/modules/order.driver ;;
  esac
done

fail() {
  echo "guest: $*"
  poweroff -f
}

while read -r module params; do
  [ -n "$module" ] || continue
  # shellcheck disable=SC2086  # the parameters are separate words
  insmod "/modules/$module" $params || fail "insmod $module failed"
done < "$order"

mkdir -p /newroot
mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=524288,cache=loose hostroot /newroot \
  || fail "cannot mount the host root"

mount -t proc proc /newroot/proc
mount -t sysfs sys /newroot/sys
mount -t devtmpfs dev /newroot/dev
mkdir -p /newroot/dev/pts /newroot/dev/shm
mount -t devpts devpts /newroot/dev/pts
mount -t tmpfs -o mode=1777 shm /newroot/dev/shm
# The host's folders that the guest's own /tmp, /run and /root cover, for the
# ones the host asked to keep.
for dir in tmp run root; do
  mkdir -p "/host/$dir"
  mount --bind "/newroot/$dir" "/host/$dir"
done
mount -t tmpfs -o mode=1777 tmp /newroot/tmp
mount -t tmpfs -o mode=755 run /newroot/run
mount -t tmpfs -o mode=700 roothome /newroot/root
for dir in $(echo "$keep" | tr ',' ' '); do
  [ -d "/host$dir" ] || continue
  mkdir -p "/newroot$dir"
  mount --bind "/host$dir" "/newroot$dir" || fail "cannot keep $dir"
done
ln -s /proc/self/fd /newroot/dev/fd 2>/dev/null

# Last, so that a results folder under /tmp or /run is not hidden.
[ -n "$results" ] || fail "no kyrrowen.results= on the kernel command line"
mkdir -p "/newroot$results" 2>/dev/null
mount -t 9p -o trans=virtio,version=9p2000.L,msize=524288 results "/newroot$results" \
  || fail "cannot mount the results share at $results"

echo "guest: up after $(cut -d' ' -f1 /proc/uptime) s"
(
  chroot /newroot /usr/bin/env -i \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root TMPDIR=/tmp LANG=C.UTF-8 KYRROWEN_GUEST=1 \
    /bin/sh -c 'cd "$1" && exec /bin/sh ./command.sh' guest "$results"
  echo $? > "/newroot$results/status.part"
) 2>&1 | tee "/newroot$results/guest.log" &
# Whatever the command left running may hold the log's pipe open, so the end
# is the status, not the pipe's end; then everything but this process goes.
while [ ! -f "/newroot$results/status.part" ]; do sleep 0.1; done
sleep 0.2
kill -TERM -1
sleep 0.2
kill -KILL -1
mv "/newroot$results/status.part" "/newroot$results/status"
dmesg > "/newroot$results/dmesg.log"
echo "guest: done after $(cut -d' ' -f1 /proc/uptime) s"
sync
umount "/newroot$results"
poweroff -f
