// The Linux backend of the HID seam: devices listed from sysfs, opened as
// /dev/hidrawN, read with poll and written with write, one report per call.
#pragma once

#include <filesystem>

#include "remote/hid_backend.h"

namespace wm {

// Its devices wait in poll on the node and on an eventfd that WakeReader
// signals. A node that vanished (hang-up, error, ENODEV/EIO, end of stream)
// makes Read wait out the rest of its timeout on the eventfd alone before it
// gives Error, so a reader loop never spins; a WakeReader still ends that
// wait with Interrupted. Write waits at most 1000 ms for room, once.
class THidrawBackend : public THidBackend {
 public:
  // `sysfsRoot` holds class/hidraw/<node>/device/uevent; `devRoot` the nodes.
  explicit THidrawBackend(std::filesystem::path sysfsRoot = "/sys", std::filesystem::path devRoot = "/dev");

  // Nodes in the order of their hidraw numbers, as <devRoot>/hidrawN.
  std::vector<std::string> ListDevices(std::uint16_t vendorId, std::uint16_t productId) override;
  std::unique_ptr<THidDevice> Open(const std::string& path) override;

  // A device on an open descriptor that keeps report boundaries (a hidraw
  // node, or a SOCK_SEQPACKET socket standing in for one); takes ownership of
  // `fd` and makes it non-blocking. nullptr (and `fd` closed) when `fd` is not
  // open or its wake-up descriptor cannot be made.
  static std::unique_ptr<THidDevice> AdoptDescriptor(int fd);

 private:
  std::filesystem::path FSysfsRoot;
  std::filesystem::path FDevRoot;
};

}  // namespace wm
