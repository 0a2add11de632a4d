// The seam between the connection and the operating system's HID layer:
// list devices by vendor and product id, open one by path, and read and write
// whole reports. The connection is written on this seam alone. A call that
// fails says why in a THidError of its own, so that the two threads that use
// one device never share one.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace wm {

// Why a call failed: the system's error number (errno on Linux) and the
// system's text for it. Code 0 means no failure.
struct THidError {
  int code = 0;
  std::string message;
  friend bool operator==(const THidError&, const THidError&) = default;
};

enum class THidReadStatus {
  Ok,           // one report was read; `size` bytes of it
  Timeout,      // nothing came within the wait
  Interrupted,  // WakeReader ended the wait early
  Gone,         // the device went away (unplugged, asleep, out of range); `error` says how
  Error,        // the read failed otherwise (for example after Close); `error` says why
};

// How long Write waits for a report that the system cannot take at once
// before it gives up.
inline constexpr std::chrono::milliseconds kHidWriteWait{1000};

struct THidReadResult {
  THidReadStatus status = THidReadStatus::Timeout;
  std::size_t size = 0;
  THidError error;
};

// A device that the listing left out although it might have been a remote:
// its ids could not be read, or it could not be opened. `path` is what could
// not be read or opened (the device's path, or the system's record of it).
struct THidSkippedDevice {
  std::string path;
  THidError error;
  friend bool operator==(const THidSkippedDevice&, const THidSkippedDevice&) = default;
};

// One open device. Read is called on the reader thread; Write, WakeReader and
// the destructor on the main thread. Read and Write may run at the same time;
// the owner never destroys the object while a Read is running.
class THidDevice {
 public:
  virtual ~THidDevice() = default;

  // Waits at most `timeout` for one input report and copies it into `buffer`
  // (a longer report is cut to the buffer). Gone at once, with its cause,
  // when the device is gone, once the reports it sent before are read;
  // Error after Close. The caller decides how long to wait before it reads
  // again.
  virtual THidReadResult Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) = 0;

  // Sends one output report; false, with `error` filled, when it was not
  // written within kHidWriteWait, or after Close.
  virtual bool Write(std::span<const std::uint8_t> report, THidError& error) = 0;

  // Makes a Read that is waiting now, or the next one, return Interrupted at
  // once. Safe to call from any thread.
  virtual void WakeReader() = 0;

  // Releases the device; false, with `error` filled, when the system reports
  // the close as failed. After Close (whatever its result) Read and Write
  // fail; no second close happens in the destructor.
  virtual bool Close(THidError& error) = 0;
};

// What the listing tells of one device besides its path; a text is empty
// where the system does not give it.
struct THidDeviceInfo {
  std::string path;
  std::uint16_t productId = 0;
  std::string name;     // the device's own name (Linux: HID_NAME)
  std::string address;  // its Bluetooth address or serial (Linux: HID_UNIQ)
  friend bool operator==(const THidDeviceInfo&, const THidDeviceInfo&) = default;
};

// The paths of `devices`, in their order.
inline std::vector<std::string> PathsOf(std::vector<THidDeviceInfo> devices) {
  std::vector<std::string> paths;
  paths.reserve(devices.size());
  for (THidDeviceInfo& device : devices) paths.push_back(std::move(device.path));
  return paths;
}

class THidBackend {
 public:
  virtual ~THidBackend() = default;

  // Paths of the present HID devices with this vendor id and any of these
  // product ids that can be opened for reading and writing, in the system's
  // order (not grouped by product). Each is opened once and closed again;
  // nothing is read or written. What was left out for a failure of the
  // system is added to `skipped`, with its cause.
  virtual std::vector<std::string> ListDevices(std::uint16_t vendorId, std::span<const std::uint16_t> productIds,
                                               std::vector<THidSkippedDevice>& skipped) = 0;

  // The same devices as ListDevices, each with what the system tells of it.
  // A backend that knows no more than the paths gives those alone.
  virtual std::vector<THidDeviceInfo> ListDeviceInfo(std::uint16_t vendorId, std::span<const std::uint16_t> productIds,
                                                     std::vector<THidSkippedDevice>& skipped) {
    std::vector<THidDeviceInfo> devices;
    for (std::string& path : ListDevices(vendorId, productIds, skipped)) {
      devices.push_back({std::move(path), 0, {}, {}});
    }
    return devices;
  }

  // The device at `path`, opened for reading and writing; nullptr, with
  // `error` filled, when it cannot be opened.
  virtual std::unique_ptr<THidDevice> Open(const std::string& path, THidError& error) = 0;
};

// The backend of the platform built for (on Linux hidraw), one for the whole
// process; defined by the platform's backend file.
THidBackend& SystemHidBackend();

}  // namespace wm
