// The seam between the connection and the operating system's HID layer:
// list devices by vendor and product id, open one by path, and read and write
// whole reports. The connection is written on this seam alone.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace wm {

enum class THidReadStatus {
  Ok,           // one report was read; `size` bytes of it
  Timeout,      // nothing came within the wait
  Interrupted,  // WakeReader ended the wait early
  Error,        // the read failed (for example the device vanished)
};

struct THidReadResult {
  THidReadStatus status = THidReadStatus::Timeout;
  std::size_t size = 0;
};

// One open device. Read is called on the reader thread; Write, WakeReader and
// the destructor on the main thread. Read and Write may run at the same time;
// the owner never destroys the object while a Read is running.
class THidDevice {
 public:
  virtual ~THidDevice() = default;

  // Waits at most `timeout` for one input report and copies it into `buffer`
  // (a longer report is cut to the buffer). Error at once after Close; Error
  // after waiting out the timeout when the device is gone, so that a caller
  // reading in a loop never spins.
  virtual THidReadResult Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) = 0;

  // Sends one output report; false when it was not written within the
  // backend's bounded wait, or after Close.
  virtual bool Write(std::span<const std::uint8_t> report) = 0;

  // Makes a Read that is waiting now, or the next one, return Interrupted at
  // once. Safe to call from any thread.
  virtual void WakeReader() = 0;

  // Releases the device; false when the system reports the close as failed.
  // After Close (whatever its result) Read and Write fail; no second close
  // happens in the destructor.
  virtual bool Close() = 0;
};

class THidBackend {
 public:
  virtual ~THidBackend() = default;

  // Paths of the present HID devices with this vendor and product id that
  // can be opened for reading and writing, in the system's order. Each is
  // opened once and closed again; nothing is read or written.
  virtual std::vector<std::string> ListDevices(std::uint16_t vendorId, std::uint16_t productId) = 0;

  // The device at `path`, opened for reading and writing; nullptr when it
  // cannot be opened.
  virtual std::unique_ptr<THidDevice> Open(const std::string& path) = 0;
};

// The backend of the platform built for (on Linux hidraw), one for the whole
// process; defined by the platform's backend file.
THidBackend& SystemHidBackend();

}  // namespace wm
