// A HID backend in process: simulated remotes (each a TRemoteModel) and
// other HID devices, with switches that make opens, writes and closes fail
// and a remote vanish, and counters for tests.
//
// Every method is thread-safe: reads run on a reader thread while writes and
// settings come from the main thread. The backend must outlive every device
// opened from it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <kyrrowen/remote/hid_backend.h>
#include <kyrrowen/remote/wm_device_ids.h>
#include "tests/sim/remote_model.h"

namespace wmsim {

// One call of Write on a device of the backend.
struct TWriteAttempt {
  TTime Time;
  TBytes Bytes;
  bool Delivered = false;  // false: the write failed and the device never saw it
};

class TSimulatedHidBackend : public wm::THidBackend {
 public:
  TSimulatedHidBackend();
  ~TSimulatedHidBackend() override;
  TSimulatedHidBackend(const TSimulatedHidBackend&) = delete;
  TSimulatedHidBackend& operator=(const TSimulatedHidBackend&) = delete;

  // A remote (kWiimoteVendorId, `productId`). An empty path gives
  // "/dev/hidrawN", N the number of devices added before. Throws
  // std::invalid_argument for a path already added. The model lives as long
  // as the backend.
  TRemoteModel& AddRemote(std::string path = {}, std::uint16_t productId = wm::kWiimoteProductId);
  // Another HID device: listed only for its own ids; it sends nothing and
  // takes every write.
  void AddOtherDevice(const std::string& path, std::uint16_t vendorId, std::uint16_t productId);
  // The model of the remote at `path`; throws std::out_of_range.
  TRemoteModel& Remote(const std::string& path);

  // The settings below throw std::out_of_range for an unknown path.

  // The causes the backend gives, as hidraw would.
  static const wm::THidError kNoAccess;  // EACCES: an unopenable device
  static const wm::THidError kNoEntry;   // ENOENT: a path not added, or vanished
  static const wm::THidError kGone;      // ENODEV: a vanished device
  static const wm::THidError kBadClose;  // EIO: a close set to fail
  static const wm::THidError kRefused;   // EIO: a write the filter fails
  static const wm::THidError kClosed;    // EBADF: a call after Close

  // An unopenable device is left out of ListDevices (skipped with kNoAccess)
  // and Open gives nullptr with kNoAccess.
  void SetOpenable(const std::string& path, bool openable);
  // What the listing tells of the device besides its path: its name and
  // address (both empty until set).
  void SetIdentity(const std::string& path, std::string name, std::string address);
  // Gone out of range: a waiting Read and every later one gives Gone at
  // once, every Write gives false, both with kGone; no longer listed, and
  // opening it fails with kNoEntry.
  void Vanish(const std::string& path);
  // Writes for which `fails` returns true give false (with kRefused) and do
  // not reach the device; they are recorded as not delivered. Empty to let
  // all through.
  void SetWriteFilter(const std::string& path, std::function<bool(std::span<const std::uint8_t>)> fails);
  // Close reports failure with kBadClose (the device still stops reading and
  // writing).
  void SetCloseFails(const std::string& path, bool fails);

  // Counters and records of the devices opened at `path`.
  int ReadCalls(const std::string& path) const;
  int Opens(const std::string& path) const;
  int Closes(const std::string& path) const;
  std::vector<TWriteAttempt> WriteAttempts(const std::string& path) const;
  // Forgets the write records at `path`, so that a long run keeps none.
  void ClearWriteAttempts(const std::string& path);
  // Waits up to `timeout` until a Read is waiting on a device at `path`.
  bool WaitForPendingRead(const std::string& path, std::chrono::milliseconds timeout) const;

  // In the order of adding.
  std::vector<std::string> ListDevices(std::uint16_t vendorId, std::span<const std::uint16_t> productIds,
                                       std::vector<wm::THidSkippedDevice>& skipped) override;
  std::vector<wm::THidDeviceInfo> ListDeviceInfo(std::uint16_t vendorId, std::span<const std::uint16_t> productIds,
                                                 std::vector<wm::THidSkippedDevice>& skipped) override;
  std::unique_ptr<wm::THidDevice> Open(const std::string& path, wm::THidError& error) override;

  struct TEntry;

 private:
  TEntry& Find(const std::string& path) const;
  TEntry& Add(std::string path, std::uint16_t vendorId, std::uint16_t productId, bool remote);

  mutable std::mutex FMutex;
  std::vector<std::unique_ptr<TEntry>> FEntries;
};

}  // namespace wmsim
