/*
 * Turns udev events for hidraw nodes into notices, which a thread collects by blocking in
 * WaitNext. The constructor sets up the eventfd, the udev context and the filtered monitor in that
 * order; it stores the first step that failed as text in Failure, and WaitNext then returns that
 * text without waiting. The eventfd is polled beside the monitor, so Interrupt can end a wait from
 * another thread.
 */
#include <kyrrowen/remote/linux/udev_device_events.h>

#include <libudev.h>
#include <limits.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

namespace wm {
namespace {

struct TUdevRelease {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_monitor* m) const { udev_monitor_unref(m); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <typename T>
using TUdevPtr = std::unique_ptr<T, TUdevRelease>;

class TFd {
 public:
  explicit TFd(int fd) : FFd(fd) {}
  ~TFd() {
    if (FFd >= 0) ::close(FFd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }

 private:
  const int FFd;
};

// libudev gives a null pointer for a property that is absent, and a string_view must not be built
// from null.
std::string_view Text(const char* text) { return text == nullptr ? std::string_view() : std::string_view(text); }

std::string ErrorText(int error) { return std::system_category().message(error); }

THidDeviceWait Failed(std::string why) { return {THidDeviceWaitStatus::Failed, {}, std::move(why)}; }

}  // namespace

// Members are destroyed in reverse order, so the monitor is released before the context it was
// made from.
struct TUdevDeviceEvents::TState {
  TUdevPtr<udev> Udev;
  TUdevPtr<udev_monitor> Monitor;
  TFd Wake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  std::string Failure;  // set up badly: what WaitNext gives

  void ConsumeWake() const {
    // One read resets the counter to 0, so several Interrupt calls made before a wait end just one
    // wait.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(Wake.Get(), &count, sizeof count);
  }
};

// Other actions, such as "bind", give nullopt, as does an event without a device node.
std::optional<THidDeviceNotice> UdevNotice(std::string_view action, std::string_view node) {
  if (node.empty()) return std::nullopt;
  const std::string path(node);
  if (action == "add") return THidDeviceNotice{THidDeviceChange::Added, path};
  if (action == "remove") return THidDeviceNotice{THidDeviceChange::Removed, path};
  if (action == "change") return THidDeviceNotice{THidDeviceChange::Changed, path};
  return std::nullopt;
}

std::optional<THidDeviceNotice> UdevDeviceNotice(udev_device& device) {
  std::string_view name = Text(udev_device_get_property_value(&device, "DEVNAME"));
  if (name.empty()) return std::nullopt;
  // Checks each part of the name between slashes against NAME_MAX: "/dev/hidraw3" has parts of 0,
  // 3 and 7 characters. The last part has no slash after it, so both min calls keep the position
  // within the string.
  while (!name.empty()) {
    const std::size_t end = std::min(name.find('/'), name.size());
    if (end > NAME_MAX) return std::nullopt;
    name.remove_prefix(std::min(end + 1, name.size()));
  }
  return UdevNotice(Text(udev_device_get_action(&device)), Text(udev_device_get_devnode(&device)));
}

TUdevDeviceEvents::TUdevDeviceEvents(const std::filesystem::path& udevRuntime) : FState(std::make_unique<TState>()) {
  TState& s = *FState;
  if (s.Wake.Get() < 0) {
    s.Failure = "cannot make an eventfd: " + ErrorText(errno);
    return;
  }
  std::error_code ec;
  // Without a running udev daemon the monitor could still be opened but would stay silent, and
  // WaitNext would block with nothing to report. An error from exists counts as absent.
  if (!std::filesystem::exists(udevRuntime / "control", ec)) {
    s.Failure = "udev is not running (no " + (udevRuntime / "control").string() + ")";
    return;
  }
  s.Udev.reset(udev_new());
  if (!s.Udev) {
    s.Failure = "cannot start libudev: " + ErrorText(errno);
    return;
  }
  // The "udev" group sends an event after the daemon has handled its rules, so permissions they
  // set on the node are already in place; "kernel" would be earlier.
  s.Monitor.reset(udev_monitor_new_from_netlink(s.Udev.get(), "udev"));
  if (!s.Monitor) {
    s.Failure = "cannot open a udev monitor: " + ErrorText(errno);
    return;
  }
  // The filter is added before receiving is enabled, so events of other subsystems do not wake the
  // waiter. libudev returns a negative errno here, hence the -r.
  if (const int r = udev_monitor_filter_add_match_subsystem_devtype(s.Monitor.get(), "hidraw", nullptr); r < 0) {
    s.Failure = "cannot filter the udev monitor: " + ErrorText(-r);
    return;
  }
  if (const int r = udev_monitor_enable_receiving(s.Monitor.get()); r < 0) {
    s.Failure = "cannot receive udev events: " + ErrorText(-r);
    s.Monitor.reset();
  }
}

TUdevDeviceEvents::~TUdevDeviceEvents() = default;

THidDeviceWait TUdevDeviceEvents::WaitNext() {
  TState& s = *FState;
  if (!s.Failure.empty()) return Failed(s.Failure);
  const int monitorFd = udev_monitor_get_fd(s.Monitor.get());
  for (;;) {
    // The eventfd is looked at first: an interrupt wins over a device event that is ready too, and
    // that event stays in the socket for the next call.
    std::array<pollfd, 2> entries{{{s.Wake.Get(), POLLIN, 0}, {monitorFd, POLLIN, 0}}};
    if (::poll(entries.data(), entries.size(), -1) < 0) {
      if (errno == EINTR) continue;
      s.Failure = "cannot wait for udev events: " + ErrorText(errno);
      return Failed(s.Failure);
    }
    if ((entries[0].revents & POLLIN) != 0) {
      s.ConsumeWake();
      return {THidDeviceWaitStatus::Interrupted, {}, {}};
    }
    // POLLERR goes on to the receive call, because that is how a buffer overrun shows up. A
    // hang-up counts only when nothing is left to read.
    if ((entries[1].revents & (POLLIN | POLLERR)) == 0) {
      if ((entries[1].revents & (POLLHUP | POLLNVAL)) != 0) {
        s.Failure = "the udev monitor closed";
        return Failed(s.Failure);
      }
      continue;
    }
    // A null result need not set errno, and an old ENOBUFS would then be taken for lost events.
    errno = 0;
    const TUdevPtr<udev_device> device(udev_monitor_receive_device(s.Monitor.get()));
    if (!device) {
      // The socket's buffer ran over: events are lost, and the list with them.
      if (errno == ENOBUFS) return {THidDeviceWaitStatus::Notice, {THidDeviceChange::Missed, {}}, {}};
      // Anything else (another subsystem, a sender udev does not trust, an
      // empty socket) is skipped; poll tells when something comes again.
      continue;
    }
    // An event that gives no notice leads back to poll, so the caller sees only usable ones.
    if (auto notice = UdevDeviceNotice(*device)) {
      return {THidDeviceWaitStatus::Notice, std::move(*notice), {}};
    }
  }
}

void TUdevDeviceEvents::Interrupt() {
  // Without an eventfd the constructor has set Failure, so WaitNext returns at once and there is
  // no one to wake.
  if (FState->Wake.Get() < 0) return;
  const std::uint64_t one = 1;
  // A full counter (EAGAIN) already wakes the waiter.
  [[maybe_unused]] const ssize_t written = ::write(FState->Wake.Get(), &one, sizeof one);
}

std::unique_ptr<THidDeviceEventSource> SystemHidDeviceEventSource() { return std::make_unique<TUdevDeviceEvents>(); }

}  // namespace wm
