// Test support: a laid-out system tree (sysfs, /dev, /run/udev, rules and
// modprobe folders) in a temporary folder, and node access answered from it.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/doctor/node_access.h"
#include "tools/doctor/system_roots.h"

namespace doctortest {

namespace fs = std::filesystem;

class TSystemTree {
 public:
  TSystemTree() {
    std::string pattern = (fs::temp_directory_path() / "doctor-tree.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FRoot = pattern;
    FRoots = doctor::TRoots::Under(FRoot);
  }
  ~TSystemTree() {
    std::error_code ec;
    fs::remove_all(FRoot, ec);
  }
  TSystemTree(const TSystemTree&) = delete;
  TSystemTree& operator=(const TSystemTree&) = delete;

  const fs::path& Root() const { return FRoot; }
  const doctor::TRoots& Roots() const { return FRoots; }

  void Adapter(const std::string& name) { fs::create_directories(FRoots.Sysfs / "class" / "bluetooth" / name); }

  void Radio(const std::string& entry, const std::string& type, bool soft, bool hard) {
    const fs::path dir = FRoots.Sysfs / "class" / "rfkill" / entry;
    Write(dir / "type", type + "\n");
    Write(dir / "name", "hci0\n");
    Write(dir / "soft", soft ? "1\n" : "0\n");
    Write(dir / "hard", hard ? "1\n" : "0\n");
  }

  // A HID device such as 0005:057E:0306.0001, with its name, bound driver
  // (empty for none) and hidraw nodes; each node gets major 247 and its
  // number as minor, and its /dev file unless `withDevNodes` is false.
  void HidDevice(const std::string& sysfsName, const std::string& hidName, const std::string& driver,
                 const std::vector<std::string>& nodes, bool withDevNodes = true) {
    const fs::path device = FRoots.Sysfs / "bus" / "hid" / "devices" / sysfsName;
    const std::string ids = sysfsName.substr(0, sysfsName.find('.'));
    Write(device / "uevent", "DRIVER=" + driver + "\nHID_ID=" + LongIds(ids) + "\nHID_NAME=" + hidName +
                                 "\nHID_PHYS=00:11:22:33:44:55\nMODALIAS=hid:b0005\n");
    if (!driver.empty()) fs::create_directory_symlink("../../../bus/hid/drivers/" + driver, device / "driver");
    for (const std::string& node : nodes) {
      const fs::path entry = device / "hidraw" / node;
      Write(entry / "dev", "247:" + node.substr(6) + "\n");
      fs::create_directory_symlink("../..", entry / "device");
      fs::create_directories(FRoots.Sysfs / "class" / "hidraw");
      fs::create_directory_symlink(fs::path("../../bus/hid/devices") / sysfsName / "hidraw" / node,
                                   FRoots.Sysfs / "class" / "hidraw" / node);
      if (withDevNodes) Write(FRoots.Dev / node, "");
    }
  }

  // A file in rules folder `dir` (0 = /etc/udev/rules.d, 3 =
  // /usr/lib/udev/rules.d); an empty text makes a link to /dev/null.
  void Rule(std::size_t dir, const std::string& name, const std::string& text) {
    const fs::path file = FRoots.RulesDirs.at(dir) / name;
    fs::create_directories(file.parent_path());
    if (text.empty()) {
      fs::create_symlink("/dev/null", file);
    } else {
      Write(file, text);
    }
  }

  void Modprobe(std::size_t dir, const std::string& name, const std::string& text) {
    Write(FRoots.ModprobeDirs.at(dir) / name, text);
  }

  // Removes the root folder's part of every path in `text`.
  std::string Relative(std::string text) const {
    const std::string root = FRoot.string();
    for (std::size_t at; (at = text.find(root)) != std::string::npos;) text.erase(at, root.size());
    return text;
  }

  static void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  }

 private:
  // 0005:057E:0306 as HID_ID writes it: 0005:0000057E:00000306.
  static std::string LongIds(const std::string& ids) {
    return ids.substr(0, 5) + "0000" + ids.substr(5, 5) + "0000" + ids.substr(10);
  }

  fs::path FRoot;
  doctor::TRoots FRoots;
};

// Opens the laid-out files for real (a missing one gives ENOENT); nodes named
// in Denied give EACCES; ACLs come from Acls, udev's tags from Udev (a node
// not named there is not in udev's database).
class TTreeAccess : public doctor::TNodeAccess {
 public:
  explicit TTreeAccess(std::uint32_t uid = 1000) : FUid(uid) {}

  std::set<std::string> Denied;  // node names such as hidraw0
  std::map<std::string, std::vector<std::uint8_t>> Acls;
  std::map<std::string, std::set<std::string>> Udev;  // node name: its tags

  int OpenReadWrite(const fs::path& node) const override {
    if (Denied.contains(node.filename().string())) return EACCES;
    return doctor::SystemNodeAccess().OpenReadWrite(node);
  }
  std::optional<std::vector<std::uint8_t>> AccessAcl(const fs::path& node) const override {
    const auto found = Acls.find(node.filename().string());
    if (found == Acls.end()) return std::nullopt;
    return found->second;
  }
  std::optional<std::set<std::string>> UdevTags(const fs::path& sysfsPath) const override {
    const auto found = Udev.find(sysfsPath.filename().string());
    if (found == Udev.end()) return std::nullopt;
    return found->second;
  }
  std::uint32_t UserId() const override { return FUid; }

 private:
  std::uint32_t FUid;
};

// The bytes of an access ACL: owner rw, a named user with `permissions`,
// group r, mask rw, other nothing.
inline std::vector<std::uint8_t> AclWithUser(std::uint32_t uid, std::uint16_t permissions) {
  std::vector<std::uint8_t> bytes{2, 0, 0, 0};
  const auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    for (int i = 0; i < 2; ++i) bytes.push_back(static_cast<std::uint8_t>(tag >> (8 * i)));
    for (int i = 0; i < 2; ++i) bytes.push_back(static_cast<std::uint8_t>(perm >> (8 * i)));
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
  };
  entry(0x01, 6, 0xFFFFFFFF);
  entry(0x02, permissions, uid);
  entry(0x04, 4, 0xFFFFFFFF);
  entry(0x10, 6, 0xFFFFFFFF);
  entry(0x20, 0, 0xFFFFFFFF);
  return bytes;
}

}  // namespace doctortest
