// A scripted stand-in for Windows' Bluetooth functions: one radio (or none),
// the devices a search finds, each call's result, and a log of the calls
// that change something, in order.
#pragma once

#include <string>
#include <vector>

#include "tools/doctor/windows/bluetooth_functions.h"
#include "tools/doctor/windows/bluetooth_survey.h"

namespace doctortest {

// "error N: " and the system's own text for N (wine's differ from
// Windows').
std::string Cause(DWORD code);

// A device as a search gives it.
BLUETOOTH_DEVICE_INFO Device(const wchar_t* name, doctor::TBluetoothAddress address, bool remembered = false,
                             bool authenticated = false, bool connected = false);

class TFakeBluetooth {
 public:
  // The functions, on this object's script; it must outlive them.
  doctor::TBluetoothFunctions Functions();

  // The script.
  bool RadioPresent = true;
  DWORD RadioFindError = ERROR_NO_MORE_ITEMS;  // set with no radio
  DWORD RadioInfoResult = ERROR_SUCCESS;
  doctor::TBluetoothAddress HostAddress{0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  const wchar_t* RadioName = L"host";
  bool Connectable = true;
  std::vector<BLUETOOTH_DEVICE_INFO> Devices;
  DWORD SearchError = ERROR_NO_MORE_ITEMS;  // set when no device is found
  std::vector<GUID> Services;               // of every device
  DWORD ServicesResult = ERROR_SUCCESS;
  DWORD RemoveResult = ERROR_SUCCESS;
  DWORD AuthenticateResult = ERROR_SUCCESS;
  DWORD ServiceStateResult = ERROR_SUCCESS;

  // What happened.
  std::vector<std::string> Calls;  // "remove 00:..", "authenticate 00:..", "enable hid 00:..", "close radio"
  std::wstring Passkey;            // the passkey's characters, as many as its length said
  std::vector<BLUETOOTH_DEVICE_SEARCH_PARAMS> Searches;
  int OpenRadios = 0;    // radio handles not closed
  int OpenSearches = 0;  // device searches not closed

 private:
  std::size_t FNext = 0;
};

}  // namespace doctortest
