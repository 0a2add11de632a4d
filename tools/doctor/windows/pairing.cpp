/*
 * Carries one remote from discovery to an interface that opens. Pair runs the steps in a fixed
 * order, each relying on the one before: the radio gives the handle and the host's address, the
 * search gives the device record, and that record is then authenticated and has its HID service
 * enabled. Last, it polls the HID list for a path that was not there before. The listing, the
 * opening and the waiting come in through TPairingSystem, so the order of steps here depends on no
 * real clock or device.
 */
#include "tools/doctor/windows/pairing.h"

#include <algorithm>
#include <optional>

namespace doctor {
namespace {

constexpr const char* kAgain = "run kyrrowen-doctor --pair again";

std::string PressText(TPairButton button) {
  return button == TPairButton::Sync ? "press the red SYNC button under the battery cover" : "press 1 and 2 together";
}

// The first remote the inquiry found: one that answered it before one that
// Windows only remembers.
std::optional<BLUETOOTH_DEVICE_INFO> Search(const TBluetoothFunctions& bluetooth, HANDLE radio, UCHAR units,
                                            std::string& failure) {
  BLUETOOTH_DEVICE_SEARCH_PARAMS search{};
  search.dwSize = sizeof search;
  search.fReturnAuthenticated = TRUE;
  search.fReturnRemembered = TRUE;
  search.fReturnUnknown = TRUE;
  search.fReturnConnected = TRUE;
  search.fIssueInquiry = TRUE;
  search.cTimeoutMultiplier = units;
  search.hRadio = radio;
  BLUETOOTH_DEVICE_INFO device{};
  device.dwSize = sizeof device;
  const HBLUETOOTH_DEVICE_FIND find = bluetooth.FindFirstDevice(&search, &device);
  if (find == nullptr) {
    const DWORD code = GetLastError();
    if (code != ERROR_NO_MORE_ITEMS) failure = ErrorText(code);
    return std::nullopt;
  }
  // A remote Windows does not remember ends the loop at once. A remembered one is only kept in
  // reserve, so the loop goes on to the end of the list in case a new one follows.
  std::optional<BLUETOOTH_DEVICE_INFO> remembered;
  std::optional<BLUETOOTH_DEVICE_INFO> fresh;
  do {
    if (IsRemoteName(NameOf(device))) {
      if (!device.fRemembered && !fresh) fresh = device;
      if (device.fRemembered && !remembered) remembered = device;
    }
    device = {};
    device.dwSize = sizeof device;
  } while (!fresh && bluetooth.FindNextDevice(find, &device));
  bluetooth.FindDeviceClose(find);
  return fresh ? fresh : remembered;
}

}  // namespace

UCHAR InquiryUnits(int seconds) {
  // Rounded to the nearest unit, at least one.
  return static_cast<UCHAR>(std::max(1, (seconds * 100 + 64) / 128));
}

std::wstring PinFor(const TBluetoothAddress& address) {
  std::wstring pin;
  // A byte may be 0, as in 00:1F:32:AB:CD:EF, so the PIN can hold a zero character. Its length
  // must come from size(), never from a search for a terminator.
  for (const std::uint8_t byte : address) pin.push_back(static_cast<wchar_t>(byte));
  return pin;
}

TPairingResult Pair(const TPairingSystem& system, TPairButton button,
                    const std::function<void(const TFinding&)>& report, int searchSeconds) {
  const TBluetoothFunctions& bluetooth = system.Bluetooth;
  // Reports the finding and returns an unpaired result, so each failing step can leave Pair in one
  // statement.
  const auto problem = [&report](std::string text, std::string advice) {
    report({TLevel::Problem, std::move(text), std::move(advice)});
    return TPairingResult{};
  };
  const auto ok = [&report](std::string text) { report({TLevel::Ok, std::move(text), {}}); };

  std::string failure;
  // Stays open until Pair returns, since the search, the authentication and the service call all
  // use its handle.
  const TOpenRadio radio(bluetooth, failure);
  if (radio.Handle() == nullptr) {
    return problem(failure.empty() ? "no Bluetooth radio" : "the Bluetooth radio cannot be found: " + failure,
                   "plug a Bluetooth adapter in, or switch Bluetooth on in Settings, then " + std::string(kAgain));
  }
  const std::optional<TRadioFacts> host = radio.Facts(failure);
  if (!host) {
    return problem("the Bluetooth radio's address cannot be read: " + failure,
                   "unplug the adapter and plug it in again, then " + std::string(kAgain));
  }
  ok("Bluetooth radio " + host->Name + " (" + AddressText(host->Address) + ")");

  const UCHAR units = InquiryUnits(searchSeconds);
  // Shows the rounded length in whole seconds: 8 units give 8 * 128 / 100 = 10.
  report({TLevel::Note, "searching for a Wii Remote for " + std::to_string(units * 128 / 100) + " s", {}});
  std::optional<BLUETOOTH_DEVICE_INFO> device = Search(bluetooth, radio.Handle(), units, failure);
  if (!device) {
    // `failure` is still empty when the search starts, because the steps before it return once
    // they set it. Empty here therefore means that the search worked and found no remote.
    if (!failure.empty()) {
      return problem("the search for devices failed: " + failure,
                     "check that Bluetooth is on in Settings, then " + std::string(kAgain));
    }
    return problem("no Nintendo RVL-CNT-01 or RVL-CNT-01-TR answered the search",
                   PressText(button) + " so that the LEDs blink, then " + std::string(kAgain) + " at once");
  }
  const TBluetoothAddress address = AddressOf(device->Address);
  const std::string remote = NameOf(*device) + " (" + AddressText(address) + ")";
  ok("found " + remote);

  if (device->fRemembered || device->fAuthenticated) {
    const DWORD removed = bluetooth.RemoveDevice(&device->Address);
    if (removed != ERROR_SUCCESS) {
      return problem("the earlier pairing of " + remote + " cannot be removed: " + ErrorText(removed),
                     "remove the remote in Settings (Bluetooth & devices), then " + std::string(kAgain));
    }
    // RemoveDevice gets only the address, so the record is brought up to date by hand before the
    // calls below use it.
    device->fRemembered = FALSE;
    device->fAuthenticated = FALSE;
    ok("removed the earlier pairing of " + remote);
  }

  // Not const, because the system's function takes the passkey through a pointer to non-const
  // characters.
  std::wstring pin = PinFor(button == TPairButton::Sync ? host->Address : address);
  // With a passkey given, Windows pairs without its own dialog, so no parent window is needed.
  const DWORD authenticated =
      bluetooth.AuthenticateDevice(nullptr, radio.Handle(), &*device, pin.data(), static_cast<ULONG>(pin.size()));
  if (authenticated != ERROR_SUCCESS) {
    return problem("pairing with " + remote + " failed: " + ErrorText(authenticated),
                   PressText(button) + " again, then " + std::string(kAgain) + " while the LEDs blink");
  }
  ok("paired with " + remote +
     (button == TPairButton::Sync ? " with the radio's address as its PIN (SYNC)"
                                  : " with its own address as its PIN (1+2)"));

  // Taken before the service is enabled, so that an interface of another remote is not mistaken
  // for the new one: with A listed here and A and B later, only B is tried.
  const std::vector<std::string> before = system.ListRemotes();
  GUID hid = kHidServiceClass;
  const DWORD enabled = bluetooth.SetServiceState(radio.Handle(), &*device, &hid, kServiceEnable);
  if (enabled != ERROR_SUCCESS) {
    return problem("the HID service of " + remote + " cannot be enabled: " + ErrorText(enabled),
                   "enable it in the remote's properties (Devices and Printers, Services: \"Drivers for keyboard, "
                   "mice, etc. (HID)\"), or " +
                       std::string(kAgain));
  }
  ok("HID service of " + remote + " enabled");

  std::string openFailure;
  std::string lastTried;
  // Lists once before the first wait, so an interface that is already there is found without
  // delay.
  do {
    for (const std::string& path : system.ListRemotes()) {
      if (std::find(before.begin(), before.end(), path) != before.end()) continue;
      // A path that does not open is not added to `before`, so the next round tries it again; it
      // may only need a moment.
      lastTried = path;
      if (system.Opens(path, openFailure)) {
        ok("HID interface " + path + " opens for reading and writing");
        return {true, path};
      }
    }
  } while (system.WaitAgain());
  // Tells an interface that appeared but would not open from one that never appeared, as the
  // advice differs. openFailure belongs to lastTried: both were last set in the same pass.
  if (!lastTried.empty()) {
    return problem("HID interface " + lastTried + " cannot be opened: " + openFailure,
                   "close programs that use the remote, then run kyrrowen-doctor");
  }
  return problem("no HID interface of " + remote + " appeared",
                 "press 1 and 2 to connect it; if it does not show up, run kyrrowen-doctor --pair again");
}

}  // namespace doctor
