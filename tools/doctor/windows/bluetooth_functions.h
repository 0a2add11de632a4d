// The Bluetooth functions the doctor uses, as a table: bound by name at run
// time from the system's library, or a test's fakes. Each behaves as the
// system's function of that name, SetLastError included.
#pragma once

// clang-format off
#include <windows.h>
// After windows.h, whose types it uses.
#include <bluetoothapis.h>
// clang-format on

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include <kyrrowen/remote/windows/win32_error.h>

namespace doctor {

// BluetoothSetServiceState's flag, where the SDK's header lacks it.
inline constexpr DWORD kServiceEnable = 0x01;

// The signatures of the SDK's header (mingw's: its parameters are not
// const).
struct TBluetoothFunctions {
  std::function<HBLUETOOTH_RADIO_FIND(BLUETOOTH_FIND_RADIO_PARAMS*, HANDLE*)> FindFirstRadio;
  std::function<BOOL(HBLUETOOTH_RADIO_FIND)> FindRadioClose;
  std::function<DWORD(HANDLE, BLUETOOTH_RADIO_INFO*)> GetRadioInfo;
  std::function<BOOL(HANDLE)> IsConnectable;
  std::function<HBLUETOOTH_DEVICE_FIND(BLUETOOTH_DEVICE_SEARCH_PARAMS*, BLUETOOTH_DEVICE_INFO*)> FindFirstDevice;
  std::function<BOOL(HBLUETOOTH_DEVICE_FIND, BLUETOOTH_DEVICE_INFO*)> FindNextDevice;
  std::function<BOOL(HBLUETOOTH_DEVICE_FIND)> FindDeviceClose;
  std::function<DWORD(HANDLE, BLUETOOTH_DEVICE_INFO*, DWORD*, GUID*)> EnumerateInstalledServices;
  std::function<DWORD(BLUETOOTH_ADDRESS*)> RemoveDevice;
  std::function<DWORD(HWND, HANDLE, BLUETOOTH_DEVICE_INFO*, PWSTR, ULONG)> AuthenticateDevice;
  std::function<DWORD(HANDLE, BLUETOOTH_DEVICE_INFO*, GUID*, DWORD)> SetServiceState;
  // CloseHandle, for a radio's handle.
  std::function<BOOL(HANDLE)> CloseRadio;
};

// The libraries that hold the functions, in the order they are tried:
// bthprops.cpl has them all; BluetoothApis.dll, where newer Windows keeps
// most of them, lacks BluetoothAuthenticateDevice.
inline constexpr std::array<const char*, 2> kBluetoothLibraries{"bthprops.cpl", "BluetoothApis.dll"};

// The functions bound by name from the first of `libraries` that loads from
// the system's folder: all of them or none. Holds the library until it goes. Main thread.
class TBluetoothLibrary {
 public:
  explicit TBluetoothLibrary(std::span<const char* const> libraries = kBluetoothLibraries);
  ~TBluetoothLibrary();
  TBluetoothLibrary(const TBluetoothLibrary&) = delete;
  TBluetoothLibrary& operator=(const TBluetoothLibrary&) = delete;

  bool Bound() const { return FFailure.empty(); }
  // Every member set when Bound(), none otherwise.
  const TBluetoothFunctions& Functions() const { return FFunctions; }
  // The library the functions came from.
  const std::string& Library() const { return FLibrary; }
  // Why they are not bound: what could not be had and the system's code and
  // text ("BluetoothAuthenticateDevice in BluetoothApis.dll: error 127: The
  // specified procedure could not be found.").
  const std::string& Failure() const { return FFailure; }

 private:
  struct TFree {
    void operator()(HMODULE library) const { FreeLibrary(library); }
  };
  std::unique_ptr<std::remove_pointer_t<HMODULE>, TFree> FModule;
  TBluetoothFunctions FFunctions;
  std::string FLibrary;
  std::string FFailure;
};

// "error 5: Access is denied." for a system's error code.
std::string ErrorText(unsigned long code);

}  // namespace doctor
