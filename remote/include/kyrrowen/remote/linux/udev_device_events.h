// The Linux source of device notices: a udev monitor on udev's own events
// (not the kernel's), for the hidraw subsystem. udev sends an event once its
// rules have run, so an added node already carries the seat's access.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include <kyrrowen/remote/hid_device_events.h>

struct udev_device;

namespace wm {

class TUdevDeviceEvents final : public THidDeviceEventSource {
 public:
  // Main thread. `udevRuntime` is udev's run-time folder: without its
  // control socket no udev daemon runs, no notice would ever come, and
  // WaitNext fails at once saying so.
  explicit TUdevDeviceEvents(const std::filesystem::path& udevRuntime = "/run/udev");
  ~TUdevDeviceEvents() override;
  TUdevDeviceEvents(const TUdevDeviceEvents&) = delete;
  TUdevDeviceEvents& operator=(const TUdevDeviceEvents&) = delete;

  // Waits in poll on the monitor and on an eventfd that Interrupt signals.
  THidDeviceWait WaitNext() override;
  void Interrupt() override;

 private:
  struct TState;
  const std::unique_ptr<TState> FState;
};

// The notice for one udev event of a hidraw node (its action and device
// node, either possibly empty); nothing for the events that change nothing
// for a listing (bind, unbind, move, ...) and for an event without a node.
std::optional<THidDeviceNotice> UdevNotice(std::string_view action, std::string_view node);

// The notice for one device that udev's monitor handed over, as UdevNotice
// gives it; nothing for a device whose node libudev cannot take: a node with
// a part longer than a file name may be makes libudev's own check of it
// abort the process, so the name is checked before libudev is asked.
std::optional<THidDeviceNotice> UdevDeviceNotice(udev_device& device);

}  // namespace wm
