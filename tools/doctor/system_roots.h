// Where the doctor looks: every folder of the system it reads, so that
// tests can lay out trees of their own.
#pragma once

#include <filesystem>
#include <vector>

namespace doctor {

struct TRoots {
  std::filesystem::path Sysfs = "/sys";
  std::filesystem::path Dev = "/dev";
  // The folders udev reads rules from, first the one whose file of a name
  // wins over the same name further down.
  std::vector<std::filesystem::path> RulesDirs{"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/local/lib/udev/rules.d",
                                               "/usr/lib/udev/rules.d", "/lib/udev/rules.d"};
  std::vector<std::filesystem::path> ModprobeDirs{"/etc/modprobe.d", "/run/modprobe.d", "/usr/local/lib/modprobe.d",
                                                  "/usr/lib/modprobe.d", "/lib/modprobe.d"};

  // The same folders below `prefix` (an absolute path each, put under it).
  static TRoots Under(const std::filesystem::path& prefix);
};

}  // namespace doctor
