// What Windows' Bluetooth side holds for a Wii Remote: the radio, present
// and on, and the remotes Windows remembers, each authenticated, connected
// and with its HID service enabled or not. Facts only; windows_findings.h
// says what they mean.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/doctor/windows/bluetooth_functions.h"

namespace doctor {

// A Bluetooth address in BLUETOOTH_ADDRESS.rgBytes order: the lowest byte
// first.
using TBluetoothAddress = std::array<std::uint8_t, 6>;

// "00:1F:32:AB:CD:EF": the highest byte first, as Windows shows it.
std::string AddressText(const TBluetoothAddress& address);
TBluetoothAddress AddressOf(const BLUETOOTH_ADDRESS& address);

// The names the two remotes give on an inquiry.
bool IsRemoteName(const std::string& name);

// A device's name, from Windows' UTF-16, in UTF-8.
std::string NameOf(const BLUETOOTH_DEVICE_INFO& device);

// The HID service class, {00001124-0000-1000-8000-00805F9B34FB}.
inline constexpr GUID kHidServiceClass{0x00001124, 0x0000, 0x1000, {0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB}};

struct TRadioFacts {
  std::string Name;
  TBluetoothAddress Address{};
  bool Connectable = false;  // on: it takes connections
};

struct TRememberedRemote {
  std::string Name;
  TBluetoothAddress Address{};
  bool Authenticated = false;  // paired with a PIN
  bool Connected = false;
  bool HidEnabled = false;
  std::string ServicesFailure;  // not empty: its services could not be read
};

struct TBluetoothFacts {
  std::string BindingFailure;  // not empty: nothing below was asked
  std::optional<TRadioFacts> Radio;
  std::string RadioFailure;  // why there is none, beyond "no radio"
  std::vector<TRememberedRemote> Remotes;
  std::string RemotesFailure;  // not empty: the remembered devices could not be read
};

// The first radio, opened; closed with the object. Main thread.
class TOpenRadio {
 public:
  // `failure` says why there is none: empty when the system has no radio.
  TOpenRadio(const TBluetoothFunctions& bluetooth, std::string& failure);
  ~TOpenRadio();
  TOpenRadio(const TOpenRadio&) = delete;
  TOpenRadio& operator=(const TOpenRadio&) = delete;

  HANDLE Handle() const { return FHandle; }
  // Name, address and whether it is on; nullopt (with `failure`) when its
  // information cannot be had.
  std::optional<TRadioFacts> Facts(std::string& failure) const;

 private:
  const TBluetoothFunctions& FBluetooth;
  HANDLE FHandle = nullptr;
};

// Reads the radio and the remembered Wii Remotes (by name) through
// `bluetooth`; `bindingFailure` not empty: the functions are not bound.
TBluetoothFacts SurveyBluetooth(const TBluetoothFunctions& bluetooth, const std::string& bindingFailure);

}  // namespace doctor
