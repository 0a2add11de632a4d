/*
 * Gathers one snapshot of the system by walking sysfs, the device nodes and the configuration
 * folders below the given roots. Survey runs one gatherer for each topic and stores its result.
 * File texts come through ReadText and go to the parsers of sysfs_text, while opening nodes, ACLs
 * and udev tags go through the TNodeAccess passed in. What cannot be read mostly counts as absent,
 * so a bare system gives empty lists; only uevent files that fail are kept with their cause,
 * because a remote could hide behind them.
 */
#include "tools/doctor/survey.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <system_error>
#include <utility>

#include "tools/doctor/remote_ids.h"

namespace doctor {
namespace {

namespace fs = std::filesystem;

// sysfs and config files are small; more than this is not read.
constexpr std::size_t kReadLimit = 64 * 1024;

// Nothing when the file cannot be read (or is no regular file: a named
// pipe never holds the doctor); `error`, when given, then says why.
std::optional<std::string> ReadText(const fs::path& path, wm::THidError* error = nullptr) {
  std::string text;
  wm::THidError why;
  if (!wm::ReadSmallFile(path.string(), kReadLimit, text, why)) {
    if (error != nullptr) *error = std::move(why);
    return std::nullopt;
  }
  return text;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Entry names of a folder; nothing when it cannot be read.
std::vector<std::string> Names(const fs::path& dir) {
  // The order is whatever the folder yields, so callers sort. An error ends the loop and leaves
  // the names read so far; a missing folder gives an empty list.
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

// N of PREFIXN, or nothing.
std::optional<unsigned> Numbered(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return std::nullopt;
  const std::string_view digits = name.substr(prefix.size());
  unsigned number = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // The whole rest must be a number: with the prefix "hci", "hci0" gives 0, but a connection's
  // entry such as "hci0:11" gives nothing.
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

// The names PREFIXN of `dir`, by N.
std::vector<std::string> NumberedNames(const fs::path& dir, std::string_view prefix) {
  std::vector<std::pair<unsigned, std::string>> found;
  for (std::string& name : Names(dir)) {
    if (const auto n = Numbered(name, prefix)) found.emplace_back(*n, std::move(name));
  }
  // Sorting by the number puts hidraw2 before hidraw10, which sorting by name would not.
  std::ranges::sort(found);
  std::vector<std::string> names;
  for (auto& [n, name] : found) names.push_back(std::move(name));
  return names;
}

// The name of the driver bound to a sysfs device; empty when none.
std::string DriverOf(const fs::path& device) {
  std::error_code ec;
  // In sysfs "driver" is a link to the driver's folder, whose last part is the name. An unbound
  // device has no such link, so the read fails and the result is empty.
  const fs::path target = fs::read_symlink(device / "driver", ec);
  return ec ? std::string() : target.filename().string();
}

// A file that cannot be read counts as false.
bool IsTrue(const std::optional<std::string>& text) { return text && FirstLine(*text) == "1"; }

std::vector<TRadio> BluetoothRadios(const fs::path& sysfs) {
  std::vector<TRadio> radios;
  const fs::path dir = sysfs / "class" / "rfkill";
  for (const std::string& name : NumberedNames(dir, "rfkill")) {
    const fs::path entry = dir / name;
    const auto type = ReadText(entry / "type");
    // rfkill lists every kind of radio, Wi-Fi too, so the type decides. An entry whose type cannot
    // be read is left out.
    if (!type || FirstLine(*type) != "bluetooth") continue;
    const auto radioName = ReadText(entry / "name");
    radios.push_back(
        {radioName ? FirstLine(*radioName) : name, IsTrue(ReadText(entry / "soft")), IsTrue(ReadText(entry / "hard"))});
  }
  return radios;
}

// What a uevent tells of a HID device. Name stays empty when there is no HID_NAME line.
struct TUeventIds {
  THidId Id;
  std::string Name;
};

// A uevent that cannot be read goes to `unreadable`, with its cause.
std::optional<TUeventIds> HidUevent(const fs::path& device, std::vector<wm::THidSkippedDevice>& unreadable) {
  const fs::path path = device / "uevent";
  wm::THidError error;
  const auto text = ReadText(path, &error);
  if (!text) {
    unreadable.push_back({path.string(), std::move(error)});
    return std::nullopt;
  }
  const auto id = wm::UeventHidId(*text);
  // A uevent that was read but holds no usable id is passed over without a record, unlike one that
  // could not be read.
  if (!id) return std::nullopt;
  const auto fields = ParseUevent(*text);
  const auto name = fields.find("HID_NAME");
  return TUeventIds{*id, name == fields.end() ? std::string() : name->second};
}

std::vector<THidDeviceFacts> NintendoDevices(const fs::path& sysfs, std::vector<wm::THidSkippedDevice>& unreadable) {
  std::vector<THidDeviceFacts> devices;
  const fs::path dir = sysfs / "bus" / "hid" / "devices";
  // In the kernel's order: by the instance number after the dot (hex).
  std::vector<std::pair<std::uint32_t, std::string>> byInstance;
  for (std::string& name : Names(dir)) {
    // Takes what follows the dot: in 0005:057E:0306.0001 the dot is at 14, so the text from 15 on,
    // "0001", is parsed. Without a dot, find gives npos, min makes that the last index, and the
    // substring is empty.
    const std::string_view instance = std::string_view(name).substr(std::min(name.find('.'), name.size() - 1) + 1);
    std::uint32_t number = 0;
    // The result is not tested: a name without a hex instance keeps 0 and sorts first, and is
    // still looked at below.
    std::from_chars(instance.data(), instance.data() + instance.size(), number, 16);
    byInstance.emplace_back(number, std::move(name));
  }
  std::ranges::sort(byInstance);
  for (const auto& [instance, name] : byInstance) {
    const fs::path device = dir / name;
    const auto ids = HidUevent(device, unreadable);
    // The product is not tested here, so other Nintendo devices on Bluetooth are listed as well.
    if (!ids || ids->Id.Bus != kBusBluetooth || ids->Id.Vendor != kWiimoteVendorId) continue;
    devices.push_back({name, ids->Id, ids->Name, DriverOf(device), NumberedNames(device / "hidraw", "hidraw")});
  }
  return devices;
}

// `hasAcl` is set even when the ACL cannot be parsed or does not name the user, so the caller can
// tell "no ACL" from "an ACL that does not help".
bool UserGranted(const TNodeAccess& access, const fs::path& node, std::uint32_t uid, bool& hasAcl) {
  const auto raw = access.AccessAcl(node);
  hasAcl = raw.has_value();
  if (!raw) return false;
  const auto entries = ParsePosixAcl(*raw);
  return entries && AclGrantsUserReadWrite(*entries, uid);
}

std::vector<TNodeFacts> RemoteNodes(const TRoots& roots, const TNodeAccess& access, std::uint32_t uid,
                                    std::vector<wm::THidSkippedDevice>& unreadable) {
  std::vector<TNodeFacts> nodes;
  const fs::path dir = roots.Sysfs / "class" / "hidraw";
  for (const std::string& name : NumberedNames(dir, "hidraw")) {
    const fs::path device = dir / name / "device";
    const auto ids = HidUevent(device, unreadable);
    // Here the product must be a Wii Remote's, but the bus is not tested.
    if (!ids || ids->Id.Vendor != kWiimoteVendorId || !IsWiimoteProduct(ids->Id.Product)) continue;
    TNodeFacts node;
    node.Node = name;
    node.DevPath = roots.Dev / name;
    node.Id = ids->Id;
    node.Name = ids->Name;
    node.Driver = DriverOf(device);
    // Really tries to open the node; the tags, numbers and ACL gathered below serve to explain the
    // outcome.
    node.OpenError = access.OpenReadWrite(node.DevPath);
    if (const auto dev = ReadText(dir / name / "dev")) node.Numbers = ParseDevNumbers(FirstLine(*dev));
    const auto tags = access.UdevTags(dir / name);
    // Tells a node without a database entry from one whose entry has no tags; UdevTags is empty in
    // both cases.
    node.InUdevDatabase = tags.has_value();
    if (tags) node.UdevTags = *tags;
    node.AclGrantsUser = UserGranted(access, node.DevPath, uid, node.HasAcl);
    nodes.push_back(std::move(node));
  }
  return nodes;
}

// The folders, less those that are another one under a second name (on a
// merged /usr, /lib/udev/rules.d is /usr/lib/udev/rules.d).
std::vector<fs::path> Distinct(const std::vector<fs::path>& dirs) {
  // The first of two equal folders stays, which keeps the order of precedence. A folder that does
  // not exist makes equivalent fail and return false, so it is kept, and the callers find nothing
  // in it.
  std::vector<fs::path> distinct;
  for (const fs::path& dir : dirs) {
    const bool seen = std::ranges::any_of(distinct, [&](const fs::path& other) {
      std::error_code ec;
      return fs::equivalent(dir, other, ec);
    });
    if (!seen) distinct.push_back(dir);
  }
  return distinct;
}

TRuleFacts Rule(const std::vector<fs::path>& dirs, const std::string& ruleName) {
  TRuleFacts rule;
  for (const fs::path& dir : Distinct(dirs)) {
    const fs::path file = dir / ruleName;
    std::error_code ec;
    // symlink_status does not follow links, so a link to /dev/null, or one that leads nowhere,
    // still counts as a copy.
    if (fs::symlink_status(file, ec).type() == fs::file_type::not_found) continue;
    // Only the first copy found decides about masking, since it hides those in later folders.
    if (rule.Copies.empty()) {
      // On a regular file read_symlink fails and sets `ec`, which makes toNull false; the file's
      // size then decides.
      const fs::path target = fs::read_symlink(file, ec);
      const bool toNull = !ec && target == "/dev/null";
      std::error_code sizeError;
      const bool empty = !toNull && fs::is_regular_file(file, sizeError) && fs::file_size(file, sizeError) == 0;
      rule.Masked = toNull || empty;
    }
    rule.Copies.push_back(file);
  }
  return rule;
}

std::vector<fs::path> Blacklists(const std::vector<fs::path>& dirs) {
  std::vector<fs::path> files;
  for (const fs::path& dir : Distinct(dirs)) {
    std::vector<std::string> names = Names(dir);
    std::ranges::sort(names);
    for (const std::string& name : names) {
      // modprobe reads only the .conf files of these folders.
      if (!name.ends_with(".conf")) continue;
      const auto text = ReadText(dir / name);
      if (text && BlacklistsModule(*text, kKernelDriverModule)) files.push_back(dir / name);
    }
  }
  return files;
}

}  // namespace

TSurvey Survey(const TRoots& roots, const TNodeAccess& access, const std::string& ruleName) {
  TSurvey survey;
  survey.Roots = roots;
  // Must come before the nodes: RemoteNodes checks their ACLs against this user.
  survey.UserId = access.UserId();
  survey.Adapters = NumberedNames(roots.Sysfs / "class" / "bluetooth", "hci");
  survey.BluetoothRadios = BluetoothRadios(roots.Sysfs);
  survey.NintendoDevices = NintendoDevices(roots.Sysfs, survey.UnreadableHidDevices);
  survey.Nodes = RemoteNodes(roots, access, survey.UserId, survey.UnreadableNodes);
  survey.Rule = Rule(roots.RulesDirs, ruleName);
  survey.Blacklists = Blacklists(roots.ModprobeDirs);
  return survey;
}

}  // namespace doctor
