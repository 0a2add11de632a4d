/*
 * Turns the answers of the bound Bluetooth functions into plain facts. SurveyBluetooth opens the
 * first radio, reads its details, then walks the devices Windows already knows and asks those with
 * a remote's name for their services. TOpenRadio keeps the radio's handle open for the whole walk,
 * because the search and the service queries both need it. Failures are kept beside the facts as
 * text, so a caller can tell "none there" from "could not be asked".
 */
#include "tools/doctor/windows/bluetooth_survey.h"

#include <cstdio>
#include <vector>

namespace doctor {
namespace {

// Takes `device` by value because the system's function wants a pointer it may write through; the
// caller's copy stays as it was.
bool HasHidService(const TBluetoothFunctions& bluetooth, HANDLE radio, BLUETOOTH_DEVICE_INFO device,
                   std::string& failure) {
  std::vector<GUID> services(16);
  DWORD count = static_cast<DWORD>(services.size());
  DWORD result = bluetooth.EnumerateInstalledServices(radio, &device, &count, services.data());
  // Sixteen is only a first guess. With 20 services the call answers ERROR_MORE_DATA and sets
  // count to 20, so the second call has room for all of them.
  if (result == ERROR_MORE_DATA) {
    services.resize(count);
    result = bluetooth.EnumerateInstalledServices(radio, &device, &count, services.data());
  }
  if (result != ERROR_SUCCESS) {
    failure = ErrorText(result);
    return false;
  }
  // Both bounds matter: count says how many entries are filled, size() keeps the index inside the
  // buffer should count be larger.
  for (DWORD i = 0; i < count && i < services.size(); ++i) {
    if (IsEqualGUID(services[i], kHidServiceClass)) return true;
  }
  return false;
}

}  // namespace

std::string AddressText(const TBluetoothAddress& address) {
  // Six pairs of digits, five colons and the terminating zero make 18.
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", address[5], address[4], address[3], address[2],
                address[1], address[0]);
  return text;
}

TBluetoothAddress AddressOf(const BLUETOOTH_ADDRESS& address) {
  TBluetoothAddress bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = address.rgBytes[i];
  return bytes;
}

bool IsRemoteName(const std::string& name) { return name == "Nintendo RVL-CNT-01" || name == "Nintendo RVL-CNT-01-TR"; }

std::string NameOf(const BLUETOOTH_DEVICE_INFO& device) {
  // The explicit length keeps the read inside szName and leaves the terminator out of the
  // converted size, so the string gets no trailing zero character.
  const int wide = static_cast<int>(wcsnlen(device.szName, BLUETOOTH_MAX_NAME_SIZE));
  if (wide == 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, device.szName, wide, nullptr, 0, nullptr, nullptr);
  std::string name(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, device.szName, wide, name.data(), size, nullptr, nullptr);
  return name;
}

TOpenRadio::TOpenRadio(const TBluetoothFunctions& bluetooth, std::string& failure) : FBluetooth(bluetooth) {
  BLUETOOTH_FIND_RADIO_PARAMS params{};
  params.dwSize = sizeof params;
  HANDLE radio = nullptr;
  const HBLUETOOTH_RADIO_FIND find = FBluetooth.FindFirstRadio(&params, &radio);
  if (find == nullptr) {
    // Read before any other call can overwrite the thread's last error.
    const DWORD code = GetLastError();
    // No radio is no failure of the system's.
    if (code != ERROR_NO_MORE_ITEMS) failure = ErrorText(code);
    return;
  }
  // The search handle and the radio's handle are separate: closing the search leaves the radio
  // open for the destructor to close.
  FBluetooth.FindRadioClose(find);
  FHandle = radio;
}

TOpenRadio::~TOpenRadio() {
  if (FHandle != nullptr) FBluetooth.CloseRadio(FHandle);
}

std::optional<TRadioFacts> TOpenRadio::Facts(std::string& failure) const {
  if (FHandle == nullptr) return std::nullopt;
  BLUETOOTH_RADIO_INFO info{};
  info.dwSize = sizeof info;
  const DWORD result = FBluetooth.GetRadioInfo(FHandle, &info);
  if (result != ERROR_SUCCESS) {
    failure = ErrorText(result);
    return std::nullopt;
  }
  // NameOf takes a device record, so the radio's name is carried over in an empty one; copying one
  // character less than the array holds keeps its terminator.
  BLUETOOTH_DEVICE_INFO named{};
  wcsncpy(named.szName, info.szName, BLUETOOTH_MAX_NAME_SIZE - 1);
  return TRadioFacts{NameOf(named), AddressOf(info.address), FBluetooth.IsConnectable(FHandle) != FALSE};
}

TBluetoothFacts SurveyBluetooth(const TBluetoothFunctions& bluetooth, const std::string& bindingFailure) {
  TBluetoothFacts facts;
  facts.BindingFailure = bindingFailure;
  if (!bindingFailure.empty()) return facts;
  const TOpenRadio radio(bluetooth, facts.RadioFailure);
  if (radio.Handle() == nullptr) return facts;
  // When this fails Radio stays empty and RadioFailure says why, but the walk below still runs,
  // since it needs only the handle.
  facts.Radio = radio.Facts(facts.RadioFailure);

  // fIssueInquiry stays off, so this lists what Windows holds without searching the air.
  BLUETOOTH_DEVICE_SEARCH_PARAMS search{};
  search.dwSize = sizeof search;
  search.fReturnAuthenticated = TRUE;
  search.fReturnRemembered = TRUE;
  search.fReturnConnected = TRUE;
  search.hRadio = radio.Handle();
  BLUETOOTH_DEVICE_INFO device{};
  device.dwSize = sizeof device;
  const HBLUETOOTH_DEVICE_FIND find = bluetooth.FindFirstDevice(&search, &device);
  if (find == nullptr) {
    const DWORD code = GetLastError();
    if (code != ERROR_NO_MORE_ITEMS) facts.RemotesFailure = ErrorText(code);
    return facts;
  }
  do {
    const std::string name = NameOf(device);
    if (IsRemoteName(name)) {
      TRememberedRemote remote{
          name, AddressOf(device.Address), device.fAuthenticated != FALSE, device.fConnected != FALSE, false, {}};
      remote.HidEnabled = HasHidService(bluetooth, radio.Handle(), device, remote.ServicesFailure);
      facts.Remotes.push_back(std::move(remote));
    }
    // Clears the last device's data; dwSize has to be set again before each call.
    device = {};
    device.dwSize = sizeof device;
  } while (bluetooth.FindNextDevice(find, &device));
  bluetooth.FindDeviceClose(find);
  return facts;
}

}  // namespace doctor
