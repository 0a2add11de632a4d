// --pair: pairs a Wii Remote as Windows' own dialog cannot, with the PIN the
// remote expects, and waits for its HID interface. Each step reports one
// finding, with what to do when it fails. Main thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/doctor/findings.h"
#include "tools/doctor/windows/bluetooth_functions.h"
#include "tools/doctor/windows/bluetooth_survey.h"

namespace doctor {

// The button that made the remote discoverable: the red SYNC button pairs
// it for good, 1 and 2 together for this session.
enum class TPairButton { Sync, OneTwo };

// The PIN of a remote: after SYNC the host radio's address, after 1+2 the
// remote's own, each byte (in rgBytes order) one character of the passkey.
std::wstring PinFor(const TBluetoothAddress& address);

// The inquiry's length by default: a remote stays discoverable for about
// 20 s after SYNC, and the inquiry ends only when its time is up.
inline constexpr int kDefaultSearchSeconds = 10;

// The inquiry's length in its units of 1.28 s, for `seconds` (1 to 30).
UCHAR InquiryUnits(int seconds);

struct TPairingSystem {
  const TBluetoothFunctions& Bluetooth;
  // The HID listing's Wii Remote interfaces.
  std::function<std::vector<std::string>()> ListRemotes;
  // Whether an interface opens for reading and writing; `error` says why not.
  std::function<bool(const std::string& path, std::string& error)> Opens;
  // Waits before the listing is read again; false once the wait for the
  // interface is over.
  std::function<bool()> WaitAgain;
};

struct TPairingResult {
  bool Paired = false;    // the remote's interface opens
  std::string Interface;  // its path
};

// Radio, inquiry, removal of a stale pairing, authentication with the PIN,
// the HID service, the interface: each step's finding goes to `report` as
// it ends. Stops at the first that fails.
TPairingResult Pair(const TPairingSystem& system, TPairButton button,
                    const std::function<void(const TFinding&)>& report, int searchSeconds = kDefaultSearchSeconds);

}  // namespace doctor
