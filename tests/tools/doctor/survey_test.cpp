/*
 * Runs Survey over a system tree laid out in a temporary folder and checks the facts it gathers
 * about HID devices, hidraw nodes and copies of the udev rule. TSystemTree holds the files and
 * links, while TTreeAccess answers for ACLs and udev tags from maps keyed by node name. Both must
 * be filled before Survey is called. Uevents that cannot be read are expected in lists of their
 * own, with their error codes.
 */
#include "tools/doctor/survey.h"

#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <thread>

#include "tests/support/watchdog.h"
#include "tests/tools/doctor/system_tree.h"

namespace {

using doctortest::TSystemTree;
using doctortest::TTreeAccess;
namespace fs = std::filesystem;

// The file name whose copies Survey looks for in the rules folders.
constexpr const char* kRule = "70-kyrrowen-wiimote.rules";

TEST(Survey, GathersANodesFacts) {
  TSystemTree tree;
  TTreeAccess access;
  // The tree takes the node's minor number from its name: hidraw3 gets 247:3, the numbers expected
  // below.
  tree.HidDevice("0005:057E:0330.000A", "Nintendo RVL-CNT-01-TR", "wiimote", {"hidraw3"});
  access.Udev["hidraw3"] = {"seat", "uaccess"};
  // 1000 is the user TTreeAccess reports by default, and 6 is read plus write. AclWithUser adds a
  // mask of 6 as well, so the grant stands.
  access.Acls["hidraw3"] = doctortest::AclWithUser(1000, 6);
  const doctor::TSurvey s = doctor::Survey(tree.Roots(), access, kRule);

  ASSERT_EQ(s.NintendoDevices.size(), 1u);
  EXPECT_EQ(s.NintendoDevices[0].Driver, "wiimote");
  EXPECT_EQ(s.NintendoDevices[0].HidrawNodes, std::vector<std::string>{"hidraw3"});
  ASSERT_EQ(s.Nodes.size(), 1u);
  const doctor::TNodeFacts& n = s.Nodes[0];
  EXPECT_EQ(n.Node, "hidraw3");
  EXPECT_EQ(n.DevPath, tree.Roots().Dev / "hidraw3");
  // The tree writes the long form 0005:0000057E:00000330 into the uevent; the values are hex, and
  // leading zeros do not matter.
  EXPECT_EQ(n.Id, (doctor::THidId{5, 0x57E, 0x330}));
  EXPECT_EQ(n.Name, "Nintendo RVL-CNT-01-TR");
  EXPECT_EQ(n.Driver, "wiimote");
  EXPECT_EQ(n.OpenError, 0);
  EXPECT_EQ(n.Numbers, (doctor::TDevNumbers{247, 3}));
  EXPECT_TRUE(n.InUdevDatabase);
  EXPECT_EQ(n.UdevTags, (std::set<std::string>{"seat", "uaccess"}));
  EXPECT_TRUE(n.HasAcl);
  EXPECT_TRUE(n.AclGrantsUser);
}

TEST(Survey, LeavesOutOtherProductsAndVendors) {
  TSystemTree tree;
  TTreeAccess access;
  // The two lists filter differently. This device is Nintendo's on Bluetooth but no remote, so it
  // is listed as a device without its node. The second has another vendor and appears in neither
  // list. The third is a remote on bus 3, so only its node is kept.
  tree.HidDevice("0005:057E:0307.0001", "other product", "hid-generic", {"hidraw0"});
  tree.HidDevice("0005:1234:0306.0002", "other vendor", "hid-generic", {"hidraw1"});
  tree.HidDevice("0003:057E:0306.0003", "a remote over USB", "hid-generic", {"hidraw2"});
  const doctor::TSurvey s = doctor::Survey(tree.Roots(), access, kRule);
  ASSERT_EQ(s.NintendoDevices.size(), 1u) << "Nintendo's on Bluetooth only";
  EXPECT_EQ(s.NintendoDevices[0].Name, "other product");
  ASSERT_EQ(s.Nodes.size(), 1u) << "a remote's node on any bus";
  EXPECT_EQ(s.Nodes[0].Node, "hidraw2");
}

TEST(Survey, ARulesFolderUnderTwoNamesCountsOnce) {
  TSystemTree tree;
  TTreeAccess access;
  // Folder 3 is /usr/lib/udev/rules.d. Once /lib is linked, folder 4 leads to this same file,
  // which must not count as another copy.
  tree.Rule(3, kRule, "TAG+=\"uaccess\"\n");
  // A merged /usr: /lib is a link to usr/lib.
  fs::create_directory_symlink("usr/lib", tree.Root() / "lib");
  // Written after the copy in folder 3 but expected before it: the copies follow the order of the
  // folders, not of writing.
  tree.Rule(2, kRule, "TAG+=\"uaccess\"\n");
  tree.Rule(3, "other.rules", "\n");
  const doctor::TSurvey s = doctor::Survey(tree.Roots(), access, kRule);
  EXPECT_EQ(s.Rule.Copies,
            (std::vector<fs::path>{tree.Roots().RulesDirs[2] / kRule, tree.Roots().RulesDirs[3] / kRule}));
  EXPECT_FALSE(s.Rule.Masked);
}

TEST(Survey, AnEmptyRuleFirstInLineMasksTheOthers) {
  TSystemTree tree;
  TTreeAccess access;
  tree.Rule(3, kRule, "TAG+=\"uaccess\"\n");
  // Written directly, because Rule() turns an empty text into a link to /dev/null and this case
  // needs a real file of no bytes. Folder 1 (/run) comes before folder 3, so this copy masks the
  // other.
  TSystemTree::Write(tree.Roots().RulesDirs[1] / kRule, "");
  const doctor::TSurvey s = doctor::Survey(tree.Roots(), access, kRule);
  ASSERT_EQ(s.Rule.Copies.size(), 2u);
  EXPECT_EQ(s.Rule.Copies.front(), tree.Roots().RulesDirs[1] / kRule);
  EXPECT_TRUE(s.Rule.Masked);
}

TEST(Survey, AnUnreadableAclGrantsNothing) {
  TSystemTree tree;
  TTreeAccess access;
  tree.HidDevice("0005:057E:0306.0001", "Nintendo RVL-CNT-01", "hid-generic", {"hidraw0"});
  // A whole version field of four bytes, then three of the eight bytes an entry needs. The ACL
  // exists, so HasAcl is true, but it cannot be parsed and grants nothing.
  access.Acls["hidraw0"] = {2, 0, 0, 0, 2, 0, 6};  // a torn entry
  const doctor::TSurvey s = doctor::Survey(tree.Roots(), access, kRule);
  ASSERT_EQ(s.Nodes.size(), 1u);
  EXPECT_TRUE(s.Nodes[0].HasAcl);
  EXPECT_FALSE(s.Nodes[0].AclGrantsUser);
  EXPECT_FALSE(s.Nodes[0].InUdevDatabase);
}

// A uevent that cannot be read is kept with its cause, from both walks;
// one that is a named pipe never holds the survey.
TEST(Survey, KeepsEachUeventItCannotReadWithItsCause) {
  struct TCase {
    const char* What;
    // Puts something unreadable at the uevent's path, which must be free when it is called.
    std::function<void(const fs::path&)> Make;
    // The errno value that both walks must report.
    int Code;
  };
  const TCase cases[] = {
      {"a file nobody may read",
       [](const fs::path& p) {
         // The content is valid, so only the permissions can make this case fail to read.
         TSystemTree::Write(p, "HID_ID=0005:0000057E:00000306\n");
         fs::permissions(p, fs::perms::none);
       },
       EACCES},
      {"a named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, EINVAL},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, EISDIR},
      {"a loop of links", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }, ELOOP},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Opening a pipe for reading can block until a writer comes; the watchdog guards against a
    // survey that hangs there.
    wmtest::TWatchdog watchdog("a survey with a uevent that is no regular file");
    TSystemTree tree;
    TTreeAccess access;
    tree.HidDevice("0005:057E:0306.0001", "Nintendo RVL-CNT-01", "hid-generic", {"hidraw0"});
    const fs::path uevent = tree.Roots().Sysfs / "bus" / "hid" / "devices" / "0005:057E:0306.0001" / "uevent";
    // Removed first, since mkfifo and the calls that make a folder or a link cannot replace an
    // existing file.
    fs::remove(uevent);
    c.Make(uevent);
    // As a user without root's right to read everything (on this thread).
    fs::permissions(tree.Root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    doctor::TSurvey s;
    // Root ignores file modes, which would spoil the EACCES case. On Linux the filesystem ids
    // belong to a thread, so the change ends with this one and the test keeps its rights for
    // removing the tree. The join comes before s is read.
    std::thread([&] {
      if (::geteuid() == 0) {
        ::setfsgid(65534);
        ::setfsuid(65534);
      }
      s = doctor::Survey(tree.Roots(), access, kRule);
    }).join();
    EXPECT_TRUE(s.NintendoDevices.empty());
    EXPECT_TRUE(s.Nodes.empty());
    // One uevent is reported twice, once for each walk, under the path that walk took: through
    // bus/hid/devices here and through class/hidraw below.
    ASSERT_EQ(s.UnreadableHidDevices.size(), 1u);
    EXPECT_EQ(s.UnreadableHidDevices[0].path, uevent.string());
    EXPECT_EQ(s.UnreadableHidDevices[0].error.code, c.Code);
    ASSERT_EQ(s.UnreadableNodes.size(), 1u);
    EXPECT_EQ(s.UnreadableNodes[0].path,
              (tree.Roots().Sysfs / "class" / "hidraw" / "hidraw0" / "device" / "uevent").string());
    EXPECT_EQ(s.UnreadableNodes[0].error.code, c.Code);
  }
}

// The kernel writes HID_ID once; of two, the first is the device's, as the
// library's listing takes it.
TEST(Survey, TakesTheFirstOfTwoHidIdLines) {
  TSystemTree tree;
  TTreeAccess access;
  tree.HidDevice("0005:057E:0306.0001", "Nintendo RVL-CNT-01", "hid-generic", {"hidraw0"});
  // Replaces the uevent HidDevice wrote; both walks reach this one file. Taking the second line
  // would give product 0x307, which is no remote, and Nodes would be empty.
  TSystemTree::Write(tree.Roots().Sysfs / "bus" / "hid" / "devices" / "0005:057E:0306.0001" / "uevent",
                     "HID_ID=0005:0000057E:00000306\nHID_NAME=Nintendo RVL-CNT-01\nHID_ID=0005:0000057E:00000307\n");
  const doctor::TSurvey s = doctor::Survey(tree.Roots(), access, kRule);
  ASSERT_EQ(s.Nodes.size(), 1u);
  EXPECT_EQ(s.Nodes[0].Id, (doctor::THidId{5, 0x57E, 0x306}));
  ASSERT_EQ(s.NintendoDevices.size(), 1u);
  EXPECT_EQ(s.NintendoDevices[0].Id, (doctor::THidId{5, 0x57E, 0x306}));
}

}  // namespace
