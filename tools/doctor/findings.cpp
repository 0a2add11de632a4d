/*
 * Turns a finished survey into a list of findings, each with a level, a text and mostly some
 * advice. The checks run one after another, and each appends to the one TFindingList it gets by
 * reference, so the order of the calls is the order of the lines. That order carries meaning: some
 * advice points to "the lines above", and a refused open says that its causes follow. The checks
 * work from the survey alone and open no device or file themselves.
 */
#include "tools/doctor/findings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "tools/doctor/remote_ids.h"

namespace doctor {
namespace {

namespace fs = std::filesystem;

// Reloading alone does not touch a node that exists already: udev applies rules when an event
// comes, so the text names the trigger too. Connecting the remote again makes such an event as
// well.
constexpr std::string_view kReloadRules =
    "as root: udevadm control --reload-rules && udevadm trigger --subsystem-match=hidraw, or connect the remote again";

// The mask keeps the text to four digits, so that a wider value loses its upper half: 0x10306
// gives "0306".
std::string Hex4(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value & 0xFFFF));
  return text;
}

std::string Ids(const THidId& id) { return Hex4(id.Vendor) + ":" + Hex4(id.Product); }

std::string Model(std::uint32_t product) {
  if (product == kWiimotePlusProductId) return "Wii Remote Plus (RVL-CNT-01-TR)";
  if (product == kWiimoteProductId) return "Wii Remote (RVL-CNT-01)";
  return "not a Wii Remote";
}

// An empty name becomes words, so that a line does not show a bare pair of quotes.
std::string Quoted(const std::string& name) { return name.empty() ? "without a name" : "\"" + name + "\""; }

// The comma goes in front of a path once the text holds something: two paths give "a, b", one
// gives "a", none gives "".
std::string Joined(const std::vector<fs::path>& paths) {
  std::string text;
  for (const fs::path& p : paths) text += (text.empty() ? "" : ", ") + p.string();
  return text;
}

// Keeps findings in the order they are added. The signatures hold a rule: a Problem must come with
// advice, a Note may, and an Ok has none.
class TFindingList {
 public:
  void Ok(std::string text) { FList.push_back({TLevel::Ok, std::move(text), {}}); }
  void Note(std::string text, std::string advice = {}) {
    FList.push_back({TLevel::Note, std::move(text), std::move(advice)});
  }
  void Problem(std::string text, std::string advice) {
    FList.push_back({TLevel::Problem, std::move(text), std::move(advice)});
  }
  // Moves the list out, so it is called once, after the last check has added its findings.
  std::vector<TFinding> Take() { return std::move(FList); }

 private:
  std::vector<TFinding> FList;
};

// Adapters and radios are judged apart: an adapter that is listed but blocked gives an Ok line and
// then a Problem, and a blocked radio is reported even when no adapter is listed.
void Adapter(const TSurvey& s, TFindingList& out) {
  const fs::path dir = s.Roots.Sysfs / "class" / "bluetooth";
  if (s.Adapters.empty()) {
    out.Problem("no Bluetooth adapter (nothing in " + dir.string() + ")",
                "plug one in or switch it on in the computer's settings; `rfkill list` shows one that is blocked");
  } else {
    std::string names;
    for (const auto& a : s.Adapters) names += (names.empty() ? "" : ", ") + a;
    out.Ok("Bluetooth adapter: " + names);
  }
  for (const TRadio& radio : s.BluetoothRadios) {
    // The hardware switch is tested first because rfkill cannot lift it; a radio blocked both ways
    // gets only the advice that can help.
    if (radio.HardBlocked) {
      out.Problem("Bluetooth " + radio.Name + " is switched off by a hardware switch",
                  "turn on the computer's wireless switch or key");
    } else if (radio.SoftBlocked) {
      out.Problem("Bluetooth " + radio.Name + " is blocked (rfkill)", "as root: /usr/sbin/rfkill unblock bluetooth");
    }
  }
}

// While a blacklist entry stands, the module is not loaded by itself when a remote connects, so
// deleting the entry comes before loading it by hand.
std::string DriverAdvice(const TSurvey& s) {
  if (!s.Blacklists.empty()) {
    return "hid_wiimote is blacklisted in " + Joined(s.Blacklists) +
           ", and hid-generic does not take a Wii Remote on Debian's kernel: delete that file, then connect the "
           "remote again";
  }
  return "as root: /usr/sbin/modprobe hid_wiimote, then connect the remote again";
}

// Each uevent that could not be read, and why: the device may be a remote.
void Unreadable(const std::vector<wm::THidSkippedDevice>& files, TFindingList& out) {
  for (const wm::THidSkippedDevice& f : files) {
    out.Problem("cannot read " + f.path + ": " + f.error.message + " (a Wii Remote there would go unseen)",
                "ls -lL " + f.path + " shows what it is and who may read it");
  }
}

// Gives each Nintendo device one line, then says whether a remote was among them. A remote without
// a hidraw node still counts as found, so the closing "no Wii Remote" does not contradict its own
// line.
void HidDevices(const TSurvey& s, TFindingList& out) {
  bool anyRemote = false;
  for (const THidDeviceFacts& d : s.NintendoDevices) {
    const bool remote = IsWiimoteProduct(d.Id.Product);
    anyRemote = anyRemote || remote;
    const std::string what = "Bluetooth HID device " + d.SysfsName + " " + Quoted(d.Name) + ": " + Model(d.Id.Product);
    // The cases narrow step by step: another product is only noted, a remote with neither node nor
    // driver needs the driver, one with a driver but no node needs the hidraw module, and the rest
    // have a node.
    if (!remote) {
      out.Note(what);
    } else if (d.HidrawNodes.empty() && d.Driver.empty()) {
      out.Problem(what + ", but no driver has taken it, so it has no hidraw node", DriverAdvice(s));
    } else if (d.HidrawNodes.empty()) {
      out.Problem(what + ", driver " + d.Driver + ", but it has no hidraw node",
                  "connect the remote again; if that does not help, as root: /usr/sbin/modprobe hidraw");
    } else {
      out.Ok(what);
    }
  }
  Unreadable(s.UnreadableHidDevices, out);
  // With unreadable entries left over, a remote may be hidden behind one of them, so the text
  // claims only what the readable ones show.
  if (!anyRemote && !s.UnreadableHidDevices.empty()) {
    out.Problem("no Wii Remote among the HID devices that could be read",
                "the lines above say which could not be read, and why");
  } else if (!anyRemote) {
    // Builds bus:vendor:product for each known product, the form in which sysfs names HID devices,
    // joined by " or ".
    std::string ids;
    for (const std::uint16_t product : wm::kWiimoteProductIds) {
      ids += (ids.empty() ? "" : " or ") + Hex4(kBusBluetooth) + ":" + Hex4(kWiimoteVendorId) + ":" + Hex4(product);
    }
    out.Problem("no Wii Remote is connected over Bluetooth (no HID device " + ids + ")",
                "pair and connect it: kyrrowen-doctor --pair, and press the red SYNC button (or by hand with "
                "bluetoothctl, README: Pair a remote), then run kyrrowen-doctor again");
  }
}

// Only a Note, since it is given even when the remote has its node. DriverAdvice names the same
// files when a missing driver is the actual trouble.
void Blacklist(const TSurvey& s, TFindingList& out) {
  if (s.Blacklists.empty()) return;
  out.Note("hid_wiimote is blacklisted in " + Joined(s.Blacklists),
           "Kyrrowen works with the kernel's driver bound; without it, Debian's kernel gives the remote no hidraw "
           "node: delete that file");
}

// Explains one node. Success and errors that have nothing to do with permission return early; only
// a refused open goes on to the udev causes, of which exactly one is reported.
void Access(const TSurvey& s, const TNodeFacts& n, const std::string& ruleName, TFindingList& out) {
  const std::string node = n.DevPath.string();
  const std::string what = node + " (" + Model(n.Id.Product) + ", " + Ids(n.Id) + ", " + Quoted(n.Name) + ")";
  if (n.OpenError == 0) {
    out.Ok(what + " opens for reading and writing");
    // Root passes the permission checks, so this success says nothing about an ordinary user.
    if (s.UserId == 0) {
      out.Note("you are root, and root opens every node",
               "run kyrrowen-doctor as the user who runs Kyrrowen to see whether that user can");
    }
    return;
  }
  // The survey knows the node from the kernel's side, but its file is missing, so tags and ACL
  // would explain nothing here.
  if (n.OpenError == ENOENT) {
    out.Problem(what + ": the kernel has " + n.Node + " but there is no " + node,
                "udev makes the node: check that it runs (systemctl status systemd-udevd), then connect the remote "
                "again");
    return;
  }
  // Rule, tag and ACL can explain only EACCES and EPERM. Another error, such as ENODEV, is shown
  // in the system's words and ends the check.
  if (n.OpenError != EACCES && n.OpenError != EPERM) {
    out.Problem(what + " cannot be opened: " + std::strerror(n.OpenError), "connect the remote again");
    return;
  }
  out.Problem(what + " cannot be opened: " + std::strerror(n.OpenError),
              "the causes follow; for a quick test until the remote reconnects, as root: setfacl -m u:" +
                  std::to_string(s.UserId) + ":rw " + node);
  // The chain below follows the way access is granted: udev records the device, a rule tags it,
  // and the tag brings the ACL. Each step needs the one before, so the first that is missing is
  // named as the cause.
  const bool tagged = n.UdevTags.contains("uaccess");
  if (!n.InUdevDatabase) {
    out.Problem(node + " is not in udev's database (udevadm info " + node + " shows no tags)",
                "check that udev runs (systemctl status systemd-udevd), then connect the remote again");
  } else if (!tagged) {
    // Tested first because the two other branches read Copies.front(), which needs at least one
    // copy.
    if (s.Rule.Copies.empty()) {
      out.Problem(
          node + " has no uaccess tag: the udev rule " + ruleName + " is in none of the folders udev reads",
          "install the kyrrowen package, or copy the rule to /etc/udev/rules.d; then " + std::string(kReloadRules));
    } else if (s.Rule.Masked) {
      out.Problem(node + " has no uaccess tag: the udev rule is masked by " + s.Rule.Copies.front().string() +
                      " (empty or a link to /dev/null)",
                  "delete " + s.Rule.Copies.front().string() + ", then " + std::string(kReloadRules));
    } else {
      // The rule exists but the tag did not arrive. The hint about an older rule is added for the
      // Plus product only, as a rule for 0306 alone would cover the other model.
      std::string text = node + " has no uaccess tag, although the udev rule is in " + s.Rule.Copies.front().string();
      if (n.Id.Product == kWiimotePlusProductId) text += " (an older rule covers product 0306 only)";
      out.Problem(text, "update the rule if it is older than this remote; then " + std::string(kReloadRules));
    }
  } else if (!n.AclGrantsUser) {
    // HasAcl changes only the wording: an ACL that leaves this user out, or no ACL at all.
    out.Problem(node + " is tagged uaccess, but its ACL gives your user (uid " + std::to_string(s.UserId) +
                    ") nothing" + (n.HasAcl ? "" : ": it has no ACL at all"),
                "udev's seat rules give the ACL to the user of the active session at the computer's own screen "
                "and keyboard only, not to logins over SSH or a session in the background (loginctl shows yours)");
  } else {
    // Entry, tag and ACL are all in place here, so the survey has no cause left to name.
    out.Problem(node + " is tagged uaccess and its ACL grants you reading and writing, yet the open fails",
                "look at ls -l " + node + " and getfacl " + node);
  }
}

// Runs for nodes that failed to open as well. No branch is a Problem: whichever driver is bound,
// the line only informs.
void Driver(const TNodeFacts& n, TFindingList& out) {
  const std::string node = n.DevPath.string();
  if (n.Driver == "wiimote") {
    out.Note(node + ": driver wiimote, the kernel's Wii Remote driver",
             "Kyrrowen works with it bound; the driver writes to the remote too (its LEDs, status requests, its "
             "own reporting mode after every status report), and Kyrrowen sets its mode and the rumble motor "
             "again and takes only the replies to its own reads; the LEDs may change by themselves");
  } else if (n.Driver == "hid-generic") {
    out.Ok(node + ": driver hid-generic, the plain HID driver");
  } else if (n.Driver.empty()) {
    out.Note(node + ": no driver is bound to its HID device");
  } else {
    out.Note(node + ": driver " + n.Driver);
  }
}

// Describes the rule once for the whole survey, whatever the nodes said. Copies.front() is treated
// as the copy in effect. Masked is tested before the folder, or a mask in the first rules folder
// would be called a copy of your own.
void RuleSummary(const TSurvey& s, const std::string& ruleName, TFindingList& out) {
  if (s.Rule.Copies.empty()) {
    out.Note("the udev rule " + ruleName + " is in none of the folders udev reads",
             "without it only root can open a remote: install the kyrrowen package");
  } else if (s.Rule.Masked) {
    out.Note("the udev rule is masked by " + s.Rule.Copies.front().string(), "delete that file");
  } else if (s.Rule.Copies.front().parent_path() == s.Roots.RulesDirs.front()) {
    // The folder for local rules is the administrator's, never a package's:
    // a copy there was made by hand, as an install under a prefix of one's
    // own needs, and neither a package's removal nor an install's undo
    // takes it away.
    const fs::path& copy = s.Rule.Copies.front();
    if (s.Rule.Copies.size() == 1) {
      out.Note("udev rule: " + copy.string() + ", a copy of your own",
               "no package removal and no undo of an install takes it away: delete it when you remove Kyrrowen");
    } else {
      // Copies is neither empty nor of size one here, so index 1 exists.
      out.Note("udev rule: " + copy.string() + ", a copy of your own, in place of the installed " +
                   s.Rule.Copies[1].string(),
               "delete it, so that the installed rule (and its updates) is used");
    }
  } else {
    out.Ok("udev rule: " + s.Rule.Copies.front().string());
  }
}

}  // namespace

std::vector<TFinding> Findings(const TSurvey& survey, const std::string& ruleName) {
  TFindingList out;
  Adapter(survey, out);
  HidDevices(survey, out);
  Blacklist(survey, out);
  // Comes before the test for an empty node list, whose advice sends the reader to the lines
  // above.
  Unreadable(survey.UnreadableNodes, out);
  if (survey.Nodes.empty()) {
    out.Problem("no hidraw node of a Wii Remote in " + (survey.Roots.Sysfs / "class" / "hidraw").string(),
                "Kyrrowen needs one; the lines above say why there is none");
  }
  // Access and driver lines stay together for each node, so two remotes do not mix.
  for (const TNodeFacts& node : survey.Nodes) {
    Access(survey, node, ruleName, out);
    Driver(node, out);
  }
  RuleSummary(survey, ruleName, out);
  return out.Take();
}

// Uses the same test as the Ok branch of Access and keeps the survey's order, so the first entry
// is the first node that opened. Empty when none did.
std::vector<std::string> OpenableNodes(const TSurvey& survey) {
  std::vector<std::string> nodes;
  for (const TNodeFacts& n : survey.Nodes) {
    if (n.OpenError == 0) nodes.push_back(n.DevPath.string());
  }
  return nodes;
}

}  // namespace doctor
