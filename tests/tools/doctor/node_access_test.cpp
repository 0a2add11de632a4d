/*
 * Runs the real node access against files in a temporary tree, so no device is needed. The open
 * check answers with 0 or an errno and must leave the node as it found it.
 */
#include "tools/doctor/node_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tests/tools/doctor/system_tree.h"

namespace {

namespace fs = std::filesystem;

TEST(SystemNodeAccess, AMissingNodeStaysMissing) {
  doctortest::TSystemTree tree;
  const fs::path node = tree.Root() / "hidraw7";
  // An open that could create files would return 0 here and leave hidraw7 behind.
  EXPECT_EQ(doctor::SystemNodeAccess().OpenReadWrite(node), ENOENT);
  EXPECT_FALSE(fs::exists(node)) << "the check must not create the node";
}

TEST(SystemNodeAccess, OpensAFileForReadingAndWritingAndLeavesItAlone) {
  doctortest::TSystemTree tree;
  const fs::path node = tree.Root() / "hidraw0";
  doctortest::TSystemTree::Write(node, "unchanged");
  EXPECT_EQ(doctor::SystemNodeAccess().OpenReadWrite(node), 0);
  // "unchanged" has nine bytes; an open that truncates would leave 0.
  EXPECT_EQ(fs::file_size(node), 9u);
}

TEST(SystemNodeAccess, GivesTheErrnoOfAnOpenThatFails) {
  // Root may write any file, so a folder (never openable for writing) stands in.
  doctortest::TSystemTree tree;
  EXPECT_EQ(doctor::SystemNodeAccess().OpenReadWrite(tree.Root()), EISDIR);
}

TEST(SystemNodeAccess, AFileWithoutAnAclHasNone) {
  doctortest::TSystemTree tree;
  const fs::path node = tree.Root() / "hidraw0";
  doctortest::TSystemTree::Write(node, "");
  // No ACL comes back as an empty optional, not as an empty list.
  EXPECT_FALSE(doctor::SystemNodeAccess().AccessAcl(node).has_value());
  EXPECT_EQ(doctor::SystemNodeAccess().UserId(), ::geteuid());
}

}  // namespace
