/*
 * Moves the default folders below another one, keeping their order.
 */
#include "tools/doctor/system_roots.h"

namespace doctor {

TRoots TRoots::Under(const std::filesystem::path& prefix) {
  // The leading '/' must go first: joining a prefix with an absolute path would drop the prefix.
  const auto below = [&](const std::filesystem::path& p) { return prefix / p.relative_path(); };
  TRoots roots;
  roots.Sysfs = below(roots.Sysfs);
  roots.Dev = below(roots.Dev);
  for (auto& dir : roots.RulesDirs) dir = below(dir);
  for (auto& dir : roots.ModprobeDirs) dir = below(dir);
  return roots;
}

}  // namespace doctor
