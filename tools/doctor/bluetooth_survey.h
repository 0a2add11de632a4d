// The Bluetooth side of the survey, as BlueZ sees it: the service on the
// system bus, each adapter powered or not, and each Wii Remote BlueZ knows:
// paired, trusted, connected. A remote that is not paired is refused while
// BlueZ takes input connections from bonded devices only
// (ClassicBondedOnly in input.conf).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tools/doctor/bluez_client.h"
#include "tools/doctor/findings.h"

namespace doctor {

inline constexpr const char* kInputConf = "/etc/bluetooth/input.conf";
// A Wii Remote's class of device: peripheral, joystick.
inline constexpr std::uint32_t kWiimoteClass = 0x002504;

struct TBluetoothFacts {
  bool BusReached = false;
  bool ServiceRunning = false;
  TBusError Error;  // why the bus or the service could not be asked
  std::vector<TBluezAdapter> Adapters;
  std::vector<TBluezDevice> Remotes;  // the devices named as a Wii Remote
  bool ClassicBondedOnly = true;
};

// True for the names a Wii Remote gives, which BlueZ's wiimote plugin gives
// the PIN to.
bool IsWiimoteName(std::string_view name);

// ClassicBondedOnly of input.conf's [General] section; true when the file
// or the key is missing (BlueZ's default since 5.71, and distributions'
// before it).
bool ClassicBondedOnly(std::string_view inputConf);
// The same, of the file at `path`.
bool ClassicBondedOnlyAt(const std::filesystem::path& path);

// Asks BlueZ through `client` (nothing: the bus could not be opened, with
// `openError` saying why) and reads `inputConf`.
TBluetoothFacts SurveyBluetooth(TBluezClient* client, const TBusError& openError,
                                const std::filesystem::path& inputConf);

std::vector<TFinding> BluetoothFindings(const TBluetoothFacts& facts);

// The findings of the running system's BlueZ.
std::vector<TFinding> SystemBluetoothFindings(const std::filesystem::path& inputConf);

// "Nintendo RVL-CNT-01 (00:1F:32:AA:BB:CC)", control bytes written out.
std::string RemoteLabel(const TBluezDevice& remote);

// "hci0" for "/org/bluez/hci0".
std::string AdapterName(const std::string& path);

// What a remote refused for not being paired needs, shared with pairing.
TFinding NotPairedFinding(const TBluezDevice& remote, bool classicBondedOnly);

}  // namespace doctor
