/*
 * Lays out small imitation system trees, runs the doctor's survey over them and compares the
 * report line by line. A case's Lay function fills a TSystemTree (adapters, HID devices, rules,
 * modprobe files) and a TTreeAccess (udev tags, ACLs, refused nodes); Survey reads both, and
 * Findings and OpenableNodes draw their results from that one survey. The order of the lines is
 * part of what is checked, because some findings refer to the lines above or below them. Most
 * expected lines that recur are constants, so a reworded finding is changed in one place for the
 * cases that share it.
 */
#include "tools/doctor/findings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/tools/doctor/system_tree.h"
#include "tools/doctor/report.h"
#include "tools/doctor/survey.h"

namespace {

using doctortest::TSystemTree;
using doctortest::TTreeAccess;

// The file name is both what the trees install and what Survey and Findings are told to look for;
// the two must agree, or the rule counts as missing.
constexpr const char* kRule = "70-kyrrowen-wiimote.rules";
// The pattern names product 0306 and not 0330, the id that the Remote Plus case uses.
constexpr const char* kRuleText = "SUBSYSTEM==\"hidraw\", KERNELS==\"*:057E:0306.*\", TAG+=\"uaccess\"\n";

// Pieces most trees share.
void ConnectedRemote(TSystemTree& tree) {
  tree.Adapter("hci0");
  // The id reads bus:vendor:product.instance, where bus 0005 is Bluetooth. The constants below
  // spell out this id, this name and hidraw0, so a change here breaks the lines built on them.
  tree.HidDevice("0005:057E:0306.0001", "Nintendo RVL-CNT-01", "hid-generic", {"hidraw0"});
}
// Index 3 stands for /usr/lib/udev/rules.d, where a package puts the rule; index 0, used in some
// cases, is /etc/udev/rules.d.
void InstalledRule(TSystemTree& tree) { tree.Rule(3, kRule, kRuleText); }

// One tree and what the doctor must say about it. Lines is the whole report in order, so an extra
// finding fails a case as much as a missing one; Openable is the paths of the nodes that can be
// used.
struct TTreeCase {
  std::string Name;
  std::function<void(TSystemTree&, TTreeAccess&)> Lay;
  std::vector<std::string> Lines;
  std::vector<std::string> Openable;
  // Without this GoogleTest would print a case as raw bytes, since it knows no other way to show
  // the struct.
  friend void PrintTo(const TTreeCase& c, std::ostream* os) { *os << c.Name; }
};

class FindingsOfTrees : public testing::TestWithParam<TTreeCase> {};

TEST_P(FindingsOfTrees, PrintsOneLineForEachFinding) {
  const TTreeCase& c = GetParam();
  TSystemTree tree;
  TTreeAccess access;
  // The tree has to be laid out before Survey runs, because the survey is what reads it; a later
  // change would not show in the findings.
  c.Lay(tree, access);
  const doctor::TSurvey survey = doctor::Survey(tree.Roots(), access, kRule);

  std::vector<std::string> lines;
  // Relative takes the tree's own folder out of the text, so that the expected lines can name
  // /sys, /dev and /etc as on a real system. A line reads level, colon, text, and then the advice
  // after an arrow if there is any.
  for (const auto& f : doctor::Findings(survey, kRule)) lines.push_back(tree.Relative(doctor::FormatFinding(f, false)));
  EXPECT_EQ(lines, c.Lines);
  std::vector<std::string> openable;
  // Taken from the same survey as the lines, so the report and the list of usable nodes cannot
  // differ because the tree was read twice.
  for (const auto& node : doctor::OpenableNodes(survey)) openable.push_back(tree.Relative(node));
  EXPECT_EQ(openable, c.Openable);
}

// Either product id would do as a remote, 0306 or 0330. A case with a remote that no driver has
// taken does not get this line, since the device itself is there.
const std::string kNoRemoteOverBluetooth =
    "problem: no Wii Remote is connected over Bluetooth (no HID device 0005:057E:0306 or 0005:057E:0330) -> pair and "
    "connect it: kyrrowen-doctor --pair, and press the red SYNC button (or by hand with bluetoothctl, README: Pair a "
    "remote), then run kyrrowen-doctor again";
// Refers to the lines above, so it has to come after the findings on adapters and devices that
// explain the missing node.
const std::string kNoNodeAtAll =
    "problem: no hidraw node of a Wii Remote in /sys/class/hidraw -> Kyrrowen needs one; the lines above say why there "
    "is none";
// A note rather than a problem: a missing rule does not by itself prove that the node cannot be
// opened.
const std::string kNoRule =
    "note: the udev rule 70-kyrrowen-wiimote.rules is in none of the folders udev reads -> without it only root can "
    "open a remote: install the kyrrowen package";
const std::string kRuleInUsrLib = "ok: udev rule: /usr/lib/udev/rules.d/70-kyrrowen-wiimote.rules";
const std::string kAdapter = "ok: Bluetooth adapter: hci0";
const std::string kRemoteDevice =
    "ok: Bluetooth HID device 0005:057E:0306.0001 \"Nintendo RVL-CNT-01\": Wii Remote (RVL-CNT-01)";
const std::string kNode0Opens =
    "ok: /dev/hidraw0 (Wii Remote (RVL-CNT-01), 057E:0306, \"Nintendo RVL-CNT-01\") opens for reading and writing";
const std::string kNode0Generic = "ok: /dev/hidraw0: driver hid-generic, the plain HID driver";
// Promises that the causes follow, so in the cases below the next line is the reason for the
// refusal. The uid 1000 in the setfacl command is the one a TTreeAccess has unless told otherwise.
const std::string kNode0Denied =
    "problem: /dev/hidraw0 (Wii Remote (RVL-CNT-01), 057E:0306, \"Nintendo RVL-CNT-01\") cannot be opened: Permission "
    "denied -> the causes follow; for a quick test until the remote reconnects, as root: setfacl -m u:1000:rw "
    "/dev/hidraw0";
// The common end of the advice where the rule has been put right but the node is still without its
// tag: rules act on events, so udev has to reload them and see the device again.
const std::string kReload =
    "as root: udevadm control --reload-rules && udevadm trigger --subsystem-match=hidraw, or connect the remote again";

// The last argument names each test after its case. GoogleTest needs these names to be unique and
// made of letters, digits and underscores, so a new case must keep to that.
INSTANTIATE_TEST_SUITE_P(
    Trees, FindingsOfTrees,
    testing::Values(
        TTreeCase{"UeventIsAFolder",
                  [](TSystemTree& t, TTreeAccess&) {
                    ConnectedRemote(t);
                    InstalledRule(t);
                    // A folder in place of the file makes the read fail with "Is a directory"
                    // whoever runs the test; taking away the read permission would not stop root.
                    // The same folder is met again through hidraw0/device, which gives the second
                    // unreadable line, and with no id to read the device is not counted as a
                    // remote.
                    const auto uevent = t.Roots().Sysfs / "bus/hid/devices/0005:057E:0306.0001/uevent";
                    std::filesystem::remove(uevent);
                    std::filesystem::create_directory(uevent);
                  },
                  {kAdapter,
                   "problem: cannot read /sys/bus/hid/devices/0005:057E:0306.0001/uevent: Is a directory (a Wii "
                   "Remote there would go unseen) -> ls -lL /sys/bus/hid/devices/0005:057E:0306.0001/uevent shows "
                   "what it is and who may read it",
                   "problem: no Wii Remote among the HID devices that could be read -> the lines above say which "
                   "could not be read, and why",
                   "problem: cannot read /sys/class/hidraw/hidraw0/device/uevent: Is a directory (a Wii Remote there "
                   "would go unseen) -> ls -lL /sys/class/hidraw/hidraw0/device/uevent shows what it is and who may "
                   "read it",
                   kNoNodeAtAll, kRuleInUsrLib},
                  {}},
        TTreeCase{"NameWithControlBytes",
                  [](TSystemTree& t, TTreeAccess&) {
                    t.Adapter("hci0");
                    // The escape, bell, delete and tab bytes must all be written out, the tab as
                    // \x09, both in the device's line and in the node's. Neither the report's
                    // outcome nor the path of the node depends on the name.
                    t.HidDevice("0005:057E:0306.0001", "RVL\x1b]0;owned\x07\x1b[2J\x7f\t", "hid-generic", {"hidraw0"});
                    InstalledRule(t);
                  },
                  {kAdapter,
                   "ok: Bluetooth HID device 0005:057E:0306.0001 \"RVL\\x1b]0;owned\\x07\\x1b[2J\\x7f\\x09\": "
                   "Wii Remote (RVL-CNT-01)",
                   "ok: /dev/hidraw0 (Wii Remote (RVL-CNT-01), 057E:0306, \"RVL\\x1b]0;owned\\x07\\x1b[2J\\x7f\\x09\") "
                   "opens for reading and writing",
                   kNode0Generic, kRuleInUsrLib},
                  {"/dev/hidraw0"}},
        TTreeCase{"Empty",
                  [](TSystemTree&, TTreeAccess&) {},
                  {"problem: no Bluetooth adapter (nothing in /sys/class/bluetooth) -> plug one in or switch it on in "
                   "the computer's settings; `rfkill list` shows one that is blocked",
                   kNoRemoteOverBluetooth, kNoNodeAtAll, kNoRule},
                  {}},
        TTreeCase{
            "AdapterBlockedNoRemote",
            [](TSystemTree& t, TTreeAccess&) {
              t.Adapter("hci0");
              t.Adapter("hci0:11");  // a connection, not an adapter
              // The two flags are the software block and the hardware block. The blocked wlan
              // radio must stay out of the report, while the two bluetooth radios give one problem
              // each with different advice, because rfkill cannot undo a hardware switch.
              t.Radio("rfkill0", "wlan", true, false);
              t.Radio("rfkill1", "bluetooth", true, false);
              t.Radio("rfkill2", "bluetooth", false, true);
              InstalledRule(t);
            },
            {kAdapter, "problem: Bluetooth hci0 is blocked (rfkill) -> as root: /usr/sbin/rfkill unblock bluetooth",
             "problem: Bluetooth hci0 is switched off by a hardware switch -> turn on the computer's wireless "
             "switch or key",
             kNoRemoteOverBluetooth, kNoNodeAtAll, kRuleInUsrLib},
            {}},
        TTreeCase{"RemoteOpens",
                  [](TSystemTree& t, TTreeAccess&) {
                    // The healthy tree, against which the others can be read: adapter, device,
                    // node, driver and rule, one line each and in that order.
                    ConnectedRemote(t);
                    InstalledRule(t);
                  },
                  {kAdapter, kRemoteDevice, kNode0Opens, kNode0Generic, kRuleInUsrLib},
                  {"/dev/hidraw0"}},
        TTreeCase{"RuleCopiedByHand",
                  [](TSystemTree& t, TTreeAccess&) {
                    ConnectedRemote(t);
                    // The rule exists in /etc alone. It works as well as an installed one, so the
                    // node's lines do not change; the rule's line becomes a note, as no package
                    // owns the copy.
                    t.Rule(0, kRule, kRuleText);
                  },
                  {kAdapter, kRemoteDevice, kNode0Opens, kNode0Generic,
                   "note: udev rule: /etc/udev/rules.d/70-kyrrowen-wiimote.rules, a copy of your own -> no package "
                   "removal and no undo of an install takes it away: delete it when you remove Kyrrowen"},
                  {"/dev/hidraw0"}},
        TTreeCase{"RuleCopiedByHandOverTheInstalledOne",
                  [](TSystemTree& t, TTreeAccess&) {
                    ConnectedRemote(t);
                    InstalledRule(t);
                    // Two files of one name: udev takes the one in /etc and ignores the one in
                    // /usr/lib, so an updated package would have no effect until the copy is gone.
                    t.Rule(0, kRule, kRuleText);
                  },
                  {kAdapter, kRemoteDevice, kNode0Opens, kNode0Generic,
                   "note: udev rule: /etc/udev/rules.d/70-kyrrowen-wiimote.rules, a copy of your own, in place of "
                   "the installed /usr/lib/udev/rules.d/70-kyrrowen-wiimote.rules -> delete it, so that the "
                   "installed rule (and its updates) is used"},
                  {"/dev/hidraw0"}},
        TTreeCase{"NoDevNode",
                  [](TSystemTree& t, TTreeAccess&) {
                    t.Adapter("hci0");
                    // The last argument leaves out /dev/hidraw0 while the entry under
                    // /sys/class/hidraw stays. The finding must blame the missing node and not a
                    // lack of permission, and the path must not be listed as openable.
                    t.HidDevice("0005:057E:0306.0001", "Nintendo RVL-CNT-01", "hid-generic", {"hidraw0"}, false);
                    InstalledRule(t);
                  },
                  {kAdapter, kRemoteDevice,
                   "problem: /dev/hidraw0 (Wii Remote (RVL-CNT-01), 057E:0306, \"Nintendo RVL-CNT-01\"): the kernel "
                   "has hidraw0 but there is no /dev/hidraw0 -> udev makes the node: check that it runs (systemctl "
                   "status systemd-udevd), then connect the remote again",
                   kNode0Generic, kRuleInUsrLib},
                  {}},
        TTreeCase{"NoPermissionNoRule",
                  [](TSystemTree& t, TTreeAccess& a) {
                    ConnectedRemote(t);
                    // The node is in udev's database, but without the uaccess tag. That alone does
                    // not tell why, so the doctor goes on to look for the rule, finds none and
                    // names that as the cause.
                    a.Udev["hidraw0"] = {"seat"};
                    a.Denied = {"hidraw0"};
                  },
                  {kAdapter, kRemoteDevice, kNode0Denied,
                   "problem: /dev/hidraw0 has no uaccess tag: the udev rule 70-kyrrowen-wiimote.rules is in none of "
                   "the folders udev reads -> install the kyrrowen package, or copy the rule to /etc/udev/rules.d; "
                   "then " +
                       kReload,
                   kNode0Generic, kNoRule},
                  {}},
        TTreeCase{"NoPermissionRuleMasked",
                  [](TSystemTree& t, TTreeAccess& a) {
                    ConnectedRemote(t);
                    InstalledRule(t);
                    // The file in /etc takes the place of the installed one with the same name, so
                    // the rule is there and still has no effect. The advice is to delete the mask,
                    // since installing the package again would not help.
                    t.Rule(0, kRule, "");
                    // Assigning an empty list still makes an entry: the node is known to udev and
                    // has no tags. Leaving the entry out would lead to the finding about udev's
                    // database instead.
                    a.Udev["hidraw0"] = {};
                    a.Denied = {"hidraw0"};
                  },
                  {kAdapter, kRemoteDevice, kNode0Denied,
                   "problem: /dev/hidraw0 has no uaccess tag: the udev rule is masked by "
                   "/etc/udev/rules.d/70-kyrrowen-wiimote.rules (empty or a link to /dev/null) -> delete "
                   "/etc/udev/rules.d/70-kyrrowen-wiimote.rules, then " +
                       kReload,
                   kNode0Generic,
                   "note: the udev rule is masked by /etc/udev/rules.d/70-kyrrowen-wiimote.rules -> delete that file"},
                  {}},
        TTreeCase{"NoPermissionTaggedButNoAclForUser",
                  [](TSystemTree& t, TTreeAccess& a) {
                    ConnectedRemote(t);
                    InstalledRule(t);
                    // With the tag in place the rule has done its part, so the search moves on to
                    // the ACL. It grants 6, read (4) and write (2), to uid 1001, while the doctor
                    // runs as 1000, and so the finding is about the session.
                    a.Udev["hidraw0"] = {"seat", "uaccess"};
                    a.Denied = {"hidraw0"};
                    a.Acls["hidraw0"] = doctortest::AclWithUser(1001, 6);  // the seat's user, not this one
                  },
                  {kAdapter, kRemoteDevice, kNode0Denied,
                   "problem: /dev/hidraw0 is tagged uaccess, but its ACL gives your user (uid 1000) nothing -> udev's "
                   "seat rules give the ACL to the user of the active session at the computer's own screen and "
                   "keyboard only, not to logins over SSH or a session in the background (loginctl shows yours)",
                   kNode0Generic, kRuleInUsrLib},
                  {}},
        TTreeCase{"NoPermissionNotInUdevDatabase",
                  [](TSystemTree& t, TTreeAccess& a) {
                    ConnectedRemote(t);
                    InstalledRule(t);
                    // No entry in Udev is set here, unlike in the cases before. The installed rule
                    // is not blamed: a node that udev has not recorded points to udev itself.
                    a.Denied = {"hidraw0"};
                  },
                  {kAdapter, kRemoteDevice, kNode0Denied,
                   "problem: /dev/hidraw0 is not in udev's database (udevadm info /dev/hidraw0 shows no tags) -> check "
                   "that udev runs (systemctl status systemd-udevd), then connect the remote again",
                   kNode0Generic, kRuleInUsrLib},
                  {}},
        TTreeCase{"KernelDriverBound",
                  [](TSystemTree& t, TTreeAccess&) {
                    t.Adapter("hci0");
                    // The driver's name is what turns the driver line from ok into a note. The
                    // node opens as before and stays in the list of openable ones.
                    t.HidDevice("0005:057E:0306.0001", "Nintendo RVL-CNT-01", "wiimote", {"hidraw0"});
                    InstalledRule(t);
                  },
                  {kAdapter, kRemoteDevice, kNode0Opens,
                   "note: /dev/hidraw0: driver wiimote, the kernel's Wii Remote driver -> Kyrrowen works with it "
                   "bound; the driver writes to the remote too (its LEDs, status requests, its own reporting mode "
                   "after every status report), and Kyrrowen sets its mode and the rumble motor again and takes "
                   "only the replies to its own reads; the LEDs may change by themselves",
                   kRuleInUsrLib},
                  {"/dev/hidraw0"}},
        TTreeCase{"TwoRemotesAndAnotherNintendoDevice",
                  [](TSystemTree& t, TTreeAccess&) {
                    t.Adapter("hci0");
                    // Devices by instance, nodes by number: hidraw10 after hidraw2.
                    t.HidDevice("0005:057E:0306.0003", "Nintendo RVL-CNT-01", "hid-generic", {"hidraw10"});
                    // Laid after instance 0003 but expected before it, so the order of creation
                    // must not show in the report. Sorted as text, hidraw10 would come before
                    // hidraw2.
                    t.HidDevice("0005:057E:0306.0001", "Nintendo RVL-CNT-01", "hid-generic", {"hidraw2"});
                    // Right vendor, other product: the device gets a note, and its hidraw5 appears
                    // neither among the node lines nor among the openable ones.
                    t.HidDevice("0005:057E:0307.0002", "Nintendo other", "hid-generic", {"hidraw5"});
                    // Bus 0003 is USB. The ids of vendor and product match a remote, yet the
                    // device must not be mentioned at all, because the bus is part of the test.
                    t.HidDevice("0003:057E:0306.0004", "over USB", "hid-generic", {});
                    InstalledRule(t);
                  },
                  {kAdapter, kRemoteDevice,
                   "note: Bluetooth HID device 0005:057E:0307.0002 \"Nintendo other\": not a Wii Remote",
                   "ok: Bluetooth HID device 0005:057E:0306.0003 \"Nintendo RVL-CNT-01\": Wii Remote (RVL-CNT-01)",
                   "ok: /dev/hidraw2 (Wii Remote (RVL-CNT-01), 057E:0306, \"Nintendo RVL-CNT-01\") opens for reading "
                   "and writing",
                   "ok: /dev/hidraw2: driver hid-generic, the plain HID driver",
                   "ok: /dev/hidraw10 (Wii Remote (RVL-CNT-01), 057E:0306, \"Nintendo RVL-CNT-01\") opens for reading "
                   "and writing",
                   "ok: /dev/hidraw10: driver hid-generic, the plain HID driver", kRuleInUsrLib},
                  {"/dev/hidraw2", "/dev/hidraw10"}},
        TTreeCase{"RemotePlusUntaggedUnderAnOlderRule",
                  [](TSystemTree& t, TTreeAccess& a) {
                    t.Adapter("hci0");
                    t.HidDevice("0005:057E:0330.0001", "Nintendo RVL-CNT-01-TR", "hid-generic", {"hidraw1"});
                    InstalledRule(t);
                    // The rule is in place and the tag is missing all the same. The finding
                    // therefore points to the rule's age, since one that names 0306 alone does not
                    // match product 0330.
                    a.Udev["hidraw1"] = {"seat"};
                    a.Denied = {"hidraw1"};
                  },
                  {kAdapter,
                   "ok: Bluetooth HID device 0005:057E:0330.0001 \"Nintendo RVL-CNT-01-TR\": Wii Remote Plus "
                   "(RVL-CNT-01-TR)",
                   "problem: /dev/hidraw1 (Wii Remote Plus (RVL-CNT-01-TR), 057E:0330, \"Nintendo RVL-CNT-01-TR\") "
                   "cannot be opened: Permission denied -> the causes follow; for a quick test until the remote "
                   "reconnects, as root: setfacl -m u:1000:rw /dev/hidraw1",
                   "problem: /dev/hidraw1 has no uaccess tag, although the udev rule is in "
                   "/usr/lib/udev/rules.d/70-kyrrowen-wiimote.rules (an older rule covers product 0306 only) -> "
                   "update the rule if it is older than this remote; then " +
                       kReload,
                   "ok: /dev/hidraw1: driver hid-generic, the plain HID driver", kRuleInUsrLib},
                  {}},
        TTreeCase{"BlacklistedDriverLeavesNoNode",
                  [](TSystemTree& t, TTreeAccess&) {
                    t.Adapter("hci0");
                    // A device without a driver and with an empty list of nodes: the problem is
                    // reported at the device, and the line about missing nodes follows from it.
                    t.HidDevice("0005:057E:0306.0001", "Nintendo RVL-CNT-01", "", {});
                    t.Modprobe(0, "kyrrowen-no-hid-wiimote.conf", "blacklist hid_wiimote\n");
                    // A second file that blacklists another module, which must not be named. The
                    // first file gives two findings, the advice on the device without a driver and
                    // a note of its own.
                    t.Modprobe(0, "other.conf", "blacklist pcspkr\n");
                    InstalledRule(t);
                  },
                  {kAdapter,
                   "problem: Bluetooth HID device 0005:057E:0306.0001 \"Nintendo RVL-CNT-01\": Wii Remote "
                   "(RVL-CNT-01), but no driver has taken it, so it has no hidraw node -> hid_wiimote is blacklisted "
                   "in /etc/modprobe.d/kyrrowen-no-hid-wiimote.conf, and hid-generic does not take a Wii Remote on "
                   "Debian's kernel: delete that file, then connect the remote again",
                   "note: hid_wiimote is blacklisted in /etc/modprobe.d/kyrrowen-no-hid-wiimote.conf -> Kyrrowen "
                   "works with the kernel's driver bound; without it, Debian's kernel gives the remote no hidraw "
                   "node: delete that file",
                   kNoNodeAtAll, kRuleInUsrLib},
                  {}},
        TTreeCase{"NoDriverWithoutBlacklist",
                  [](TSystemTree& t, TTreeAccess&) {
                    t.Adapter("hci0");
                    // The same device as in the case before, but nothing keeps the driver from
                    // loading, so the advice is to load it with modprobe rather than to delete a
                    // file.
                    t.HidDevice("0005:057E:0306.0001", "Nintendo RVL-CNT-01", "", {});
                    InstalledRule(t);
                  },
                  {kAdapter,
                   "problem: Bluetooth HID device 0005:057E:0306.0001 \"Nintendo RVL-CNT-01\": Wii Remote "
                   "(RVL-CNT-01), but no driver has taken it, so it has no hidraw node -> as root: /usr/sbin/modprobe "
                   "hid_wiimote, then connect the remote again",
                   kNoNodeAtAll, kRuleInUsrLib},
                  {}}),
    [](const testing::TestParamInfo<TTreeCase>& info) { return info.param.Name; });

// The parametrised cases run as Trees/FindingsOfTrees, so this plain test of the same name forms a
// suite of its own. It stands apart because the user is root, which a case's Lay function does not
// choose.
TEST(FindingsOfTrees, AsRootAnOpenNodeSaysSoToo) {
  TSystemTree tree;
  // The argument is the uid. Root gets past the permissions of a node, so a successful open says
  // nothing about the user who will run Kyrrowen.
  TTreeAccess access(0);
  ConnectedRemote(tree);
  InstalledRule(tree);
  const auto findings = doctor::Findings(doctor::Survey(tree.Roots(), access, kRule), kRule);
  // The five lines of the healthy tree and the note about root. The note is at index 3, right
  // after the line that says the node opens, which it qualifies.
  ASSERT_EQ(findings.size(), 6u);
  EXPECT_EQ(doctor::FormatFinding(findings[3], false),
            "note: you are root, and root opens every node -> run kyrrowen-doctor as the user who runs Kyrrowen to "
            "see whether that user can");
}

}  // namespace
