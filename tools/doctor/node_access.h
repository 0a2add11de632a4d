// What the doctor asks the system about a device node beyond reading files:
// whether it opens for reading and writing, its access ACL, its tags in
// udev's database, and who asks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace doctor {

class TNodeAccess {
 public:
  virtual ~TNodeAccess() = default;
  // 0 when `node` opens for reading and writing (it is closed at once, and
  // nothing is read or written), else the errno of the open. Creates nothing.
  virtual int OpenReadWrite(const std::filesystem::path& node) const = 0;
  // The raw system.posix_acl_access attribute; nothing when there is none.
  virtual std::optional<std::vector<std::uint8_t>> AccessAcl(const std::filesystem::path& node) const = 0;
  // The tags udev's database holds for the device at `sysfsPath` (a
  // /sys/class/hidraw/hidrawN entry), through libudev; nothing when udev has
  // no entry for it, as for a path outside the running system's /sys.
  virtual std::optional<std::set<std::string>> UdevTags(const std::filesystem::path& sysfsPath) const = 0;
  // The effective user id of the process.
  virtual std::uint32_t UserId() const = 0;
};

// The running system's answers.
const TNodeAccess& SystemNodeAccess();

}  // namespace doctor
