/*
 * Answers Windows' Bluetooth calls from the public fields of a TFakeBluetooth. Functions() returns
 * a table of lambdas, and those that need the script hold a pointer to the object, so a field
 * changed later counts from the next call on. Finding a radio or a device raises an open count and
 * closing lowers it, which lets a test see a leaked handle. Removing, authenticating and switching
 * a service are logged before the scripted result is returned, so a refused call shows up in the
 * log too.
 */
#include "tests/tools/doctor/windows/fake_bluetooth.h"

#include <cwchar>

namespace doctortest {
namespace {

// Made-up values that are only compared, never followed. They differ from each other, so a handle
// of the wrong kind does not pass for the radio. They are const because a reinterpret_cast cannot
// stand in a constexpr.
const HANDLE kRadio = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(0x1000));
const HBLUETOOTH_RADIO_FIND kRadioFind = reinterpret_cast<HBLUETOOTH_RADIO_FIND>(static_cast<INT_PTR>(0x2000));
const HBLUETOOTH_DEVICE_FIND kDeviceFind = reinterpret_cast<HBLUETOOTH_DEVICE_FIND>(static_cast<INT_PTR>(0x3000));

BLUETOOTH_ADDRESS ToAddress(const doctor::TBluetoothAddress& bytes) {
  BLUETOOTH_ADDRESS address{};
  for (std::size_t i = 0; i < bytes.size(); ++i) address.rgBytes[i] = bytes[i];
  return address;
}

}  // namespace

std::string Cause(DWORD code) { return "error " + std::to_string(code) + ": " + wm::Win32Error(code).message; }

BLUETOOTH_DEVICE_INFO Device(const wchar_t* name, doctor::TBluetoothAddress address, bool remembered,
                             bool authenticated, bool connected) {
  BLUETOOTH_DEVICE_INFO device{};
  device.dwSize = sizeof device;
  device.Address = ToAddress(address);
  device.fRemembered = remembered;
  device.fAuthenticated = authenticated;
  device.fConnected = connected;
  // Copies one character less than the field holds; the zeroed struct supplies the terminator for
  // a name that fills it.
  wcsncpy(device.szName, name, BLUETOOTH_MAX_NAME_SIZE - 1);
  return device;
}

doctor::TBluetoothFunctions TFakeBluetooth::Functions() {
  doctor::TBluetoothFunctions f;
  f.FindFirstRadio = [this](BLUETOOTH_FIND_RADIO_PARAMS*, HANDLE* radio) -> HBLUETOOTH_RADIO_FIND {
    if (!RadioPresent) {
      SetLastError(RadioFindError);
      return nullptr;
    }
    *radio = kRadio;
    ++OpenRadios;
    return kRadioFind;
  };
  // Ends the enumeration only. The radio handle it gave stays open and counted until CloseRadio.
  f.FindRadioClose = [](HBLUETOOTH_RADIO_FIND find) { return find == kRadioFind; };
  f.GetRadioInfo = [this](HANDLE radio, BLUETOOTH_RADIO_INFO* info) -> DWORD {
    if (radio != kRadio) return ERROR_INVALID_HANDLE;
    if (RadioInfoResult != ERROR_SUCCESS) return RadioInfoResult;
    info->address = ToAddress(HostAddress);
    wcsncpy(info->szName, RadioName, BLUETOOTH_MAX_NAME_SIZE - 1);
    return ERROR_SUCCESS;
  };
  f.IsConnectable = [this](HANDLE) -> BOOL { return Connectable; };
  f.FindFirstDevice = [this](BLUETOOTH_DEVICE_SEARCH_PARAMS* search,
                             BLUETOOTH_DEVICE_INFO* device) -> HBLUETOOTH_DEVICE_FIND {
    // Keeps a copy, so a test can read the search's parameters after the caller's struct is gone.
    Searches.push_back(*search);
    // Each search starts again at the first device, also when an earlier one stopped halfway.
    FNext = 0;
    if (Devices.empty()) {
      SetLastError(SearchError);
      return nullptr;
    }
    *device = Devices[FNext++];
    ++OpenSearches;
    return kDeviceFind;
  };
  f.FindNextDevice = [this](HBLUETOOTH_DEVICE_FIND, BLUETOOTH_DEVICE_INFO* device) -> BOOL {
    // The end of the list is told as Windows tells it, by FALSE with this code, so a caller can
    // tell it from a failure.
    if (FNext >= Devices.size()) {
      SetLastError(ERROR_NO_MORE_ITEMS);
      return FALSE;
    }
    *device = Devices[FNext++];
    return TRUE;
  };
  f.FindDeviceClose = [this](HBLUETOOTH_DEVICE_FIND) -> BOOL {
    --OpenSearches;
    return TRUE;
  };
  f.EnumerateInstalledServices = [this](HANDLE, BLUETOOTH_DEVICE_INFO*, DWORD* count, GUID* services) -> DWORD {
    if (ServicesResult != ERROR_SUCCESS) return ServicesResult;
    // The count is the room on the way in and the number of services on the way out. With room for
    // 20 and 21 services, it becomes 21 and nothing is copied, so the caller can ask again with
    // enough room.
    if (*count < Services.size()) {
      *count = static_cast<DWORD>(Services.size());
      return ERROR_MORE_DATA;
    }
    for (std::size_t i = 0; i < Services.size(); ++i) services[i] = Services[i];
    *count = static_cast<DWORD>(Services.size());
    return ERROR_SUCCESS;
  };
  f.RemoveDevice = [this](BLUETOOTH_ADDRESS* address) -> DWORD {
    Calls.push_back("remove " + doctor::AddressText(doctor::AddressOf(*address)));
    return RemoveResult;
  };
  f.AuthenticateDevice = [this](HWND, HANDLE radio, BLUETOOTH_DEVICE_INFO* device, PWSTR passkey,
                                ULONG length) -> DWORD {
    if (radio != kRadio) return ERROR_INVALID_HANDLE;
    Calls.push_back("authenticate " + doctor::AddressText(doctor::AddressOf(device->Address)));
    // Takes the length as given and does not look for a terminator, so a null character within the
    // passkey is kept.
    Passkey.assign(passkey, length);
    return AuthenticateResult;
  };
  f.SetServiceState = [this](HANDLE, BLUETOOTH_DEVICE_INFO* device, GUID* service, DWORD flags) -> DWORD {
    const bool hid = IsEqualGUID(*service, doctor::kHidServiceClass) != FALSE;
    // Flags other than kServiceEnable are logged as a disable.
    Calls.push_back(std::string(flags == doctor::kServiceEnable ? "enable " : "disable ") + (hid ? "hid " : "other ") +
                    doctor::AddressText(doctor::AddressOf(device->Address)));
    return ServiceStateResult;
  };
  f.CloseRadio = [this](HANDLE radio) -> BOOL {
    // Only the handle that FindFirstRadio gave lowers the count; a wrong one is logged but leaves
    // the radio open.
    if (radio == kRadio) --OpenRadios;
    Calls.push_back("close radio");
    return TRUE;
  };
  return f;
}

}  // namespace doctortest
