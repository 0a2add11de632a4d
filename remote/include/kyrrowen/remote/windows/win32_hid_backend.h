// The Windows backend of the HID seam: devices listed through SetupAPI and
// the HID class, opened with CreateFileA for shared overlapped reading and
// writing, one report per ReadFile or WriteFile.
#pragma once

#include <memory>

#include <kyrrowen/remote/hid_backend.h>

namespace wm {

// Binds setupapi.dll by name when it is made (all four operations or none)
// and releases it when it goes. Main thread.
//
// Its devices give each read and each write an overlapped record and an
// unnamed event of its own, which live only for that call. Read waits for
// its report and for the device's wake-up event at once. The buffer must
// hold the device's longest input report: the HID class fails a read into a
// smaller one. A read that times out is cancelled (CancelIo, which leaves a
// write of another thread alone) and has ended before Read returns; a report
// that completed it meanwhile is returned. A device that went away gives
// Gone at once (Windows says ERROR_DEVICE_NOT_CONNECTED, wine
// ERROR_ACCESS_DENIED on the handle that was open, a pipe standing in for a
// device ERROR_BROKEN_PIPE); other failures, and reads after Close, give
// Error. Write waits at most kHidWriteWait for a pending write, then cancels
// it (failed). Causes carry GetLastError's code and the system's text.
class TWin32HidBackend : public THidBackend {
 public:
  TWin32HidBackend();
  ~TWin32HidBackend() override;
  TWin32HidBackend(const TWin32HidBackend&) = delete;
  TWin32HidBackend& operator=(const TWin32HidBackend&) = delete;

  // False when setupapi.dll or one of its operations could not be had; then
  // the listing finds nothing and `BindingFailure` says why.
  bool SetupApiBound() const;
  const THidError& BindingFailure() const;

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
  std::unique_ptr<THidDevice> Open(const std::string& path, THidError& error) override;

 private:
  struct TSetupApi;
  std::unique_ptr<TSetupApi> FSetupApi;
};

}  // namespace wm
