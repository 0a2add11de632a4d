// One virtual HID device made through /dev/uhid: created on construction,
// destroyed (UHID_DESTROY) by Destroy or on destruction.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vremote {

struct TUhidDeviceInfo {
  std::string Name;
  std::string Uniq;  // the device's serial in sysfs (HID_UNIQ), to find its node
  std::uint16_t Bus = 0;
  std::uint32_t Vendor = 0;
  std::uint32_t Product = 0;
  std::vector<std::uint8_t> Descriptor;
};

// What the kernel told the device.
struct TUhidEvent {
  enum class TKind { Start, Stop, Open, Close, Output, GetReport, SetReport, Other };
  TKind Kind = TKind::Other;
  std::vector<std::uint8_t> Data;  // Output: the report as written, id first
  std::uint32_t RequestId = 0;     // GetReport, SetReport
};

class TUhidDevice {
 public:
  // Throws std::system_error when /dev/uhid cannot be opened or refuses the
  // device.
  explicit TUhidDevice(const TUhidDeviceInfo& info, const std::string& uhidPath = "/dev/uhid");
  ~TUhidDevice();
  TUhidDevice(const TUhidDevice&) = delete;
  TUhidDevice& operator=(const TUhidDevice&) = delete;

  // For poll: readable when the kernel has an event.
  int Descriptor() const { return FFd; }

  // One event, or nothing when none is waiting. Throws std::system_error.
  std::optional<TUhidEvent> ReadEvent();
  // UHID_INPUT2 of exactly these bytes. False when the kernel refused it.
  bool SendInput(std::span<const std::uint8_t> report);
  // Answers a GET_REPORT or SET_REPORT request with an I/O error.
  void RefuseRequest(const TUhidEvent& request);
  // The device goes away as if out of range; idempotent.
  void Destroy();
  bool Destroyed() const { return FDestroyed; }

  // The /dev/hidrawN node of the device with this HID_UNIQ, looked up in
  // `sysfsRoot`; empty when there is none (yet).
  static std::string FindHidrawNode(const std::string& uniq, const std::string& sysfsRoot = "/sys");

 private:
  int FFd = -1;
  bool FDestroyed = false;
};

}  // namespace vremote
