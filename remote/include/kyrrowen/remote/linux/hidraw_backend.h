// The Linux backend of the HID seam: devices listed from sysfs, opened as
// /dev/hidrawN, read with poll and written with write, one report per call.
#pragma once

#include <filesystem>

#include <kyrrowen/remote/hid_backend.h>

namespace wm {

// Its devices wait in poll on the node and on an eventfd that WakeReader
// signals. A node that vanished (hang-up, error, ENODEV/EIO, end of stream)
// makes Read give Gone at once, with the errno that tells why (ENODEV for a
// hang-up or an end of stream that carries none); other failures give Error.
// Write waits for room once, at most kHidWriteWait, and sends a report at the
// length the node's report descriptor declares for its id (the whole report
// for an id it does not declare). Causes carry errno and strerror's text.
class THidrawBackend : public THidBackend {
 public:
  // `sysfsRoot` holds class/hidraw/<node>/device/uevent; `devRoot` the nodes.
  explicit THidrawBackend(std::filesystem::path sysfsRoot = "/sys", std::filesystem::path devRoot = "/dev");

  // Nodes in the order of their hidraw numbers, as <devRoot>/hidrawN.
  // Skipped, with their errno: a node of these ids that cannot be opened, a
  // node whose uevent cannot be read, and the class folder when it cannot be
  // read (for example when no hidraw driver is loaded).
  std::vector<std::string> ListDevices(std::uint16_t vendorId, std::span<const std::uint16_t> productIds,
                                       std::vector<THidSkippedDevice>& skipped) override;
  // The same, with each device's HID_NAME and HID_UNIQ (its Bluetooth
  // address) from its uevent.
  std::vector<THidDeviceInfo> ListDeviceInfo(std::uint16_t vendorId, std::span<const std::uint16_t> productIds,
                                             std::vector<THidSkippedDevice>& skipped) override;
  std::unique_ptr<THidDevice> Open(const std::string& path, THidError& error) override;

  // A device on an open descriptor that keeps report boundaries (a hidraw
  // node, or a SOCK_SEQPACKET socket standing in for one); takes ownership of
  // `fd` and makes it non-blocking. nullptr (and `fd` closed), with `error`
  // filled, when `fd` is not open or its wake-up descriptor cannot be made.
  // Writes follow the output lengths of the descriptor's own report
  // descriptor, when it gives one.
  static std::unique_ptr<THidDevice> AdoptDescriptor(int fd, THidError& error);
  // The same with the output lengths of `reportDescriptor`, for a descriptor
  // that cannot give its own (a socket standing in for a node).
  static std::unique_ptr<THidDevice> AdoptDescriptor(int fd, std::span<const std::uint8_t> reportDescriptor,
                                                     THidError& error);

 private:
  std::filesystem::path FSysfsRoot;
  std::filesystem::path FDevRoot;
};

}  // namespace wm
