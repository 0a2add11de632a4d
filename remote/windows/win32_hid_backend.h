// The Windows backend of the HID seam: devices listed through SetupAPI and
// the HID class, opened with CreateFileA for shared overlapped reading and
// writing, one report per ReadFile or WriteFile.
#pragma once

#include <memory>

#include "remote/hid_backend.h"
#include "remote/windows/win32_error.h"

namespace wm {

// One open device. Each call also has a form that gives the cause of its
// failure as a TWin32Error; the seam's forms carry the same cause. Every read and every write has its own overlapped record and
// unnamed event, which live only for that call.
//
// Read waits for its report and for the device's wake-up event at once. The
// buffer must hold the device's longest input report: the HID class fails a
// read into a smaller one. A read that times out is cancelled (CancelIo,
// which leaves a write of another thread alone) and has ended before Read
// returns; a report that completed it meanwhile is returned, otherwise the
// cancelled read's error (ERROR_OPERATION_ABORTED) is the timeout's cause. A device that is gone, or closed, gives Error at once.
// Write waits at most 1000 ms for a pending write, then cancels it (failed).
class TWin32HidDevice : public THidDevice {
 public:
  // Reader thread.
  virtual THidReadResult Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout,
                              TWin32Error& cause) = 0;
  // Main thread.
  virtual bool Write(std::span<const std::uint8_t> report, TWin32Error& cause) = 0;
  // Main thread, never under a Read in flight.
  virtual bool Close(TWin32Error& cause) = 0;

  THidReadResult Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override;
  bool Write(std::span<const std::uint8_t> report, THidError& error) override;
  bool Close(THidError& error) override;
};

// Binds setupapi.dll by name when it is made (all four operations or none)
// and releases it when it goes. Main thread.
class TWin32HidBackend : public THidBackend {
 public:
  TWin32HidBackend();
  ~TWin32HidBackend() override;
  TWin32HidBackend(const TWin32HidBackend&) = delete;
  TWin32HidBackend& operator=(const TWin32HidBackend&) = delete;

  // False when setupapi.dll or one of its operations could not be had; then
  // the listing finds nothing and `BindingFailure` says why.
  bool SetupApiBound() const;
  const TWin32Error& BindingFailure() const;

  // Device interface paths (\\?\hid#vid_...) in the order of the interface
  // indices. Skipped, with their cause: a device of these ids that cannot be
  // opened for reading and writing (its ids are asked through a handle
  // without access), an interface whose path cannot be had, and the whole
  // listing when SetupAPI is not bound ("setupapi.dll") or gives no set of
  // HID interfaces ("HID device interfaces"). Devices of other ids that
  // refuse to open (keyboards, mice) are left out without a word.
  std::vector<std::string> ListDevices(std::uint16_t vendorId, std::span<const std::uint16_t> productIds,
                                       std::vector<THidSkippedDevice>& skipped) override;
  // The same, with each device's product string as its name and its serial
  // number string (a Bluetooth device's address) as its address.
  std::vector<THidDeviceInfo> ListDeviceInfo(std::uint16_t vendorId, std::span<const std::uint16_t> productIds,
                                             std::vector<THidSkippedDevice>& skipped) override;
  std::unique_ptr<TWin32HidDevice> Open(const std::string& path, TWin32Error& cause);
  std::unique_ptr<THidDevice> Open(const std::string& path, THidError& error) override;

 private:
  struct TSetupApi;
  std::unique_ptr<TSetupApi> FSetupApi;
};

}  // namespace wm
