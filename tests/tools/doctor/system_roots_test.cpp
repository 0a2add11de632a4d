/*
 * Checks that TRoots::Under moves sysfs, /dev and the rules and modprobe folders below a prefix,
 * which lets tests survey a tree of their own.
 */
#include "tools/doctor/system_roots.h"

#include <gtest/gtest.h>

namespace {

TEST(Roots, UnderPutsEveryFolderBelowThePrefix) {
  const doctor::TRoots roots = doctor::TRoots::Under("/tmp/tree");
  EXPECT_EQ(roots.Sysfs, "/tmp/tree/sys");
  EXPECT_EQ(roots.Dev, "/tmp/tree/dev");
  // The order matters as well: Survey lists a rule's copies in it.
  EXPECT_EQ(roots.RulesDirs,
            (std::vector<std::filesystem::path>{"/tmp/tree/etc/udev/rules.d", "/tmp/tree/run/udev/rules.d",
                                                "/tmp/tree/usr/local/lib/udev/rules.d",
                                                "/tmp/tree/usr/lib/udev/rules.d", "/tmp/tree/lib/udev/rules.d"}));
  EXPECT_EQ(roots.ModprobeDirs.front(), "/tmp/tree/etc/modprobe.d");
  EXPECT_EQ(roots.ModprobeDirs.size(), doctor::TRoots{}.ModprobeDirs.size());
}

}  // namespace
