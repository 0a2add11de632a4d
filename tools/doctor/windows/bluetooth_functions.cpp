/*
 * Finds the Bluetooth functions of Windows at run time and offers them as a table of callables.
 * The constructor takes the first library in the list that loads, then binds all functions or
 * none. On failure the table is empty and FFailure holds the reason. The callables point into the
 * loaded library, so they must not be used after FModule lets it go.
 */
#include "tools/doctor/windows/bluetooth_functions.h"

namespace doctor {
namespace {

// Not declared by every SDK's header; bthprops.cpl has it.
using TAuthenticateDevice = DWORD(WINAPI*)(HWND, HANDLE, BLUETOOTH_DEVICE_INFO*, PWSTR, ULONG);

// TPointer is the function's real type, which GetProcAddress does not check. On failure `function`
// stays untouched and `missing` gets the name.
template <typename TPointer, typename TSignature>
bool Bind(HMODULE library, const char* name, std::function<TSignature>& function, std::string& missing) {
  const FARPROC found = GetProcAddress(library, name);
  if (found == nullptr) {
    missing = name;
    return false;
  }
  // Through the generic function type, as GetProcAddress is meant to be used.
  function = reinterpret_cast<TPointer>(reinterpret_cast<void (*)()>(found));
  return true;
}

}  // namespace

std::string ErrorText(unsigned long code) {
  const std::string text = wm::Win32Error(code).message;
  const std::string number = "error " + std::to_string(code);
  // When the message is only the number, it is not repeated: "error 5", not "error 5: error 5".
  return text == number ? number : number + ": " + text;
}

TBluetoothLibrary::TBluetoothLibrary(std::span<const char* const> libraries) {
  std::string tried;
  for (const char* name : libraries) {
    // From the system's folder only: never a planted copy beside the doctor
    // or in the current folder.
    FModule.reset(LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (FModule) {
      FLibrary = name;
      break;
    }
    // Collects the reason for each library; the text is used only when none of them loads.
    tried += (tried.empty() ? "" : "; ") + std::string(name) + ": " + ErrorText(GetLastError());
  }
  if (!FModule) {
    FFailure = tried.empty() ? "no library to load" : tried;
    return;
  }
  const HMODULE m = FModule.get();
  TBluetoothFunctions& f = FFunctions;
  std::string missing;
  // The chain stops at the first function not found, so `missing` names that one.
  const bool all =
      Bind<decltype(&BluetoothFindFirstRadio)>(m, "BluetoothFindFirstRadio", f.FindFirstRadio, missing) &&
      Bind<decltype(&BluetoothFindRadioClose)>(m, "BluetoothFindRadioClose", f.FindRadioClose, missing) &&
      Bind<decltype(&BluetoothGetRadioInfo)>(m, "BluetoothGetRadioInfo", f.GetRadioInfo, missing) &&
      Bind<decltype(&BluetoothIsConnectable)>(m, "BluetoothIsConnectable", f.IsConnectable, missing) &&
      Bind<decltype(&BluetoothFindFirstDevice)>(m, "BluetoothFindFirstDevice", f.FindFirstDevice, missing) &&
      Bind<decltype(&BluetoothFindNextDevice)>(m, "BluetoothFindNextDevice", f.FindNextDevice, missing) &&
      Bind<decltype(&BluetoothFindDeviceClose)>(m, "BluetoothFindDeviceClose", f.FindDeviceClose, missing) &&
      Bind<decltype(&BluetoothEnumerateInstalledServices)>(m, "BluetoothEnumerateInstalledServices",
                                                           f.EnumerateInstalledServices, missing) &&
      Bind<decltype(&BluetoothRemoveDevice)>(m, "BluetoothRemoveDevice", f.RemoveDevice, missing) &&
      Bind<TAuthenticateDevice>(m, "BluetoothAuthenticateDevice", f.AuthenticateDevice, missing) &&
      Bind<decltype(&BluetoothSetServiceState)>(m, "BluetoothSetServiceState", f.SetServiceState, missing);
  if (!all) {
    FFailure = missing + " in " + FLibrary + ": " + ErrorText(GetLastError());
    // Emptied before the library is released, so that no callable is left pointing into unloaded
    // code.
    FFunctions = {};
    FModule.reset();
    return;
  }
  // A radio's handle is closed by the general CloseHandle, which needs no lookup in the library.
  f.CloseRadio = [](HANDLE radio) { return CloseHandle(radio); };
}

TBluetoothLibrary::~TBluetoothLibrary() = default;

}  // namespace doctor
