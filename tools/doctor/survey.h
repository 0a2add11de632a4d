// What the doctor finds on the system, gathered in one pass: the Bluetooth
// adapters, Nintendo's HID devices on Bluetooth, the hidraw nodes of Wii
// Remotes with everything that decides whether they open, the udev rule
// and modprobe blacklists. Facts only; findings.h says what they mean.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <kyrrowen/remote/hid_backend.h>
#include "tools/doctor/node_access.h"
#include "tools/doctor/sysfs_text.h"
#include "tools/doctor/system_roots.h"

namespace doctor {

inline constexpr const char* kKernelDriverModule = "hid_wiimote";

struct TRadio {
  std::string Name;  // the rfkill entry's name, hci0 for example
  bool SoftBlocked = false;
  bool HardBlocked = false;
};

// A HID device of Nintendo's vendor id on the Bluetooth bus.
struct THidDeviceFacts {
  std::string SysfsName;  // 0005:057E:0306.0001
  THidId Id;
  std::string Name;                      // HID_NAME
  std::string Driver;                    // the bound driver's name; empty when none
  std::vector<std::string> HidrawNodes;  // hidraw0, ...
};

// One hidraw node of a Wii Remote (either product).
struct TNodeFacts {
  std::string Node;               // hidraw3
  std::filesystem::path DevPath;  // /dev/hidraw3
  THidId Id;
  std::string Name;    // HID_NAME of its HID device
  std::string Driver;  // bound to its HID device; empty when none
  int OpenError = 0;   // 0: it opens for reading and writing
  std::optional<TDevNumbers> Numbers;
  bool InUdevDatabase = false;
  std::set<std::string> UdevTags;
  bool HasAcl = false;
  bool AclGrantsUser = false;
};

// Where the rule file lies among the rules folders, in their order.
struct TRuleFacts {
  std::vector<std::filesystem::path> Copies;
  // The copy that udev uses (the first) is a link to /dev/null or empty.
  bool Masked = false;
};

struct TSurvey {
  std::vector<std::string> Adapters;  // hci0, ...
  std::vector<TRadio> BluetoothRadios;
  std::vector<THidDeviceFacts> NintendoDevices;
  std::vector<TNodeFacts> Nodes;
  // The uevent files that could not be read, with why: of the HID devices,
  // and of the hidraw nodes. A device among them may be a remote.
  std::vector<wm::THidSkippedDevice> UnreadableHidDevices;
  std::vector<wm::THidSkippedDevice> UnreadableNodes;
  TRuleFacts Rule;
  std::vector<std::filesystem::path> Blacklists;  // files blacklisting hid_wiimote
  std::uint32_t UserId = 0;
  TRoots Roots;
};

// Reads everything below `roots`; `ruleName` is the rule file's name. Lists
// are sorted by the kernel's numbers (hci, hidraw) or names.
TSurvey Survey(const TRoots& roots, const TNodeAccess& access, const std::string& ruleName);

}  // namespace doctor
