// The Linux backend of the HID seam: devices listed from sysfs, opened as
// /dev/hidrawN, read with poll and written with write, one report per call.
#pragma once

#include <filesystem>

#include "remote/hid_backend.h"

namespace wm {

class THidrawBackend : public THidBackend {
 public:
  // `sysfsRoot` holds class/hidraw/<node>/device/uevent; `devRoot` the nodes.
  explicit THidrawBackend(std::filesystem::path sysfsRoot = "/sys", std::filesystem::path devRoot = "/dev");

  // Nodes in the order of their hidraw numbers, as <devRoot>/hidrawN.
  std::vector<std::string> ListDevices(std::uint16_t vendorId, std::uint16_t productId) override;
  std::unique_ptr<THidDevice> Open(const std::string& path) override;

  // A device on an open descriptor that keeps report boundaries (a hidraw
  // node, or a SOCK_SEQPACKET socket standing in for one); takes ownership of
  // `fd`. nullptr (and `fd` closed) when its wake-up descriptor cannot be made.
  static std::unique_ptr<THidDevice> AdoptDescriptor(int fd);

 private:
  std::filesystem::path FSysfsRoot;
  std::filesystem::path FDevRoot;
};

}  // namespace wm
