// The library's only contact with the device layer: lists the Wii Remotes,
// opens and closes one, and reads and writes single 22-byte reports.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "remote/hid_backend.h"
#include "remote/wm_events.h"
#include "remote/wm_report.h"

namespace wm {

inline constexpr std::uint16_t kWiimoteVendorId = 0x057E;
inline constexpr std::uint16_t kWiimoteProductId = 0x0306;

// What the reader thread needs of a connection.
class TwmReportSource {
 public:
  virtual ~TwmReportSource() = default;
  // Both threads; does no I/O.
  virtual bool Connected() const = 0;
  // Reader thread; returns within a bounded time. True: `report` holds a new
  // report. False: nothing was handed over.
  virtual bool ReadReport(std::unique_ptr<TwmReport>& report) = 0;

  // Reader thread, while no device is open. Returns once one is, once
  // `stop` holds (after EndWaits), or after a short pause for a source that
  // cannot tell when a device opens.
  virtual void WaitForDevice(const std::atomic<bool>& stop) {
    if (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Any thread, after setting the flag a WaitForDevice watches: ends it.
  virtual void EndWaits() {}
};

class TwmDeviceConnection : public TObject, public TwmReportSource {
 public:
  static constexpr std::chrono::milliseconds kReadWait{100};

  // Closed. Main thread.
  explicit TwmDeviceConnection(THidBackend& backend = SystemHidBackend());
  // Disconnect, its result ignored: raises OnDisconnect once.
  ~TwmDeviceConnection() override;

  // Main thread. Clears `list` (when given) and fills it with the path of
  // every remote present; returns their number.
  static int EnumerateDevices(std::vector<std::string>* list, THidBackend& backend = SystemHidBackend());

  // Main thread. Closes an open device first (false if that fails), then
  // opens `path`; true when it opened. Raises OnConnect before returning true.
  bool Connect(const std::string& path);
  // Main thread. True when no device is open afterwards; then raises
  // OnDisconnect, also when none was open. Waits for (and wakes) a read in
  // flight before it closes.
  bool Disconnect();

  bool Connected() const override { return FHandle.load() != nullptr; }

  // Reader thread. False at once with no device open; otherwise waits at most
  // kReadWait for one report. False on timeout, failure, or an id without a
  // class.
  bool ReadReport(std::unique_ptr<TwmReport>& report) override;

  // Reader thread. Sleeps until Connect opens a device or EndWaits is called
  // with `stop` set; at once when a device is open.
  void WaitForDevice(const std::atomic<bool>& stop) override;
  void EndWaits() override;

  // Main thread. True when the report's 22 bytes were written; false with no
  // device open or when the write failed. May run during a pending read.
  bool WriteReport(const TwmReport& report);

  TNotifyEvent OnConnect;
  TNotifyEvent OnDisconnect;

 private:
  THidBackend& FBackend;
  std::unique_ptr<THidDevice> FDevice;     // owned on the main thread
  std::atomic<THidDevice*> FHandle{nullptr};  // the open device, read by both threads

  // Keeps a close from happening under a read in flight.
  std::mutex FReadGate;
  std::condition_variable FReadEnded;
  std::condition_variable FDeviceOpened;  // the reader in WaitForDevice
  bool FReadInFlight = false;
  bool FClosing = false;
};

}  // namespace wm
