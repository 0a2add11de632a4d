#include "tools/doctor/node_access.h"

#include <fcntl.h>
#include <libudev.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace doctor {
namespace {

constexpr const char* kAccessAclName = "system.posix_acl_access";

struct TUdevUnref {
  void operator()(udev* context) const { udev_unref(context); }
  void operator()(udev_device* device) const { udev_device_unref(device); }
};

class TSystemNodeAccess final : public TNodeAccess {
 public:
  int OpenReadWrite(const std::filesystem::path& node) const override {
    // No O_CREAT: a missing node stays missing. O_NONBLOCK keeps a FIFO or
    // an odd device from holding the open.
    const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
  }

  std::optional<std::vector<std::uint8_t>> AccessAcl(const std::filesystem::path& node) const override {
    // The attribute may grow between the two calls; a few tries are enough.
    for (int attempt = 0; attempt < 3; ++attempt) {
      const ssize_t size = ::getxattr(node.c_str(), kAccessAclName, nullptr, 0);
      if (size <= 0) return std::nullopt;
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
      const ssize_t got = ::getxattr(node.c_str(), kAccessAclName, bytes.data(), bytes.size());
      if (got >= 0) {
        bytes.resize(static_cast<std::size_t>(got));
        return bytes;
      }
      if (errno != ERANGE) return std::nullopt;
    }
    return std::nullopt;
  }

  std::optional<std::set<std::string>> UdevTags(const std::filesystem::path& sysfsPath) const override {
    const std::unique_ptr<udev, TUdevUnref> context(udev_new());
    if (!context) return std::nullopt;
    const std::unique_ptr<udev_device, TUdevUnref> device(
        udev_device_new_from_syspath(context.get(), sysfsPath.c_str()));
    // Initialised: udev has processed the device and keeps an entry for it.
    if (!device || udev_device_get_is_initialized(device.get()) <= 0) return std::nullopt;
    std::set<std::string> tags;
    for (udev_list_entry* entry = udev_device_get_tags_list_entry(device.get()); entry != nullptr;
         entry = udev_list_entry_get_next(entry)) {
      tags.insert(udev_list_entry_get_name(entry));
    }
    return tags;
  }

  std::uint32_t UserId() const override { return ::geteuid(); }
};

}  // namespace

const TNodeAccess& SystemNodeAccess() {
  static const TSystemNodeAccess access;
  return access;
}

}  // namespace doctor
