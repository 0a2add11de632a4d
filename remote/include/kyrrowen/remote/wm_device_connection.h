// The component's contact with the device layer (the device watcher is the
// library's other): lists the Wii Remotes, opens and closes one, and reads
// and writes single 22-byte reports.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <kyrrowen/remote/hid_backend.h>
#include <kyrrowen/remote/wm_device_ids.h>
#include <kyrrowen/remote/wm_object.h>
#include <kyrrowen/remote/wm_report.h>

namespace wm {

// Which device a read was made on, and what it found there.
struct TwmReadOrigin {
  // Every device opened gets the next number, from 1; 0: none was open.
  std::uint64_t Generation = 0;
  // The read found that device gone (unplugged, asleep, out of range).
  bool Gone = false;
};

// What the reader thread needs of a connection.
class TwmReportSource {
 public:
  virtual ~TwmReportSource() = default;
  // Both threads; does no I/O.
  virtual bool Connected() const = 0;
  // Reader thread; returns within a bounded time. True: `report` holds a new
  // report. False: nothing was handed over.
  virtual bool ReadReport(std::unique_ptr<TwmReport>& report) = 0;
  // Reader thread, after ReadReport: where that read was made.
  virtual TwmReadOrigin LastRead() const { return {}; }
  // Main thread: the generation of the device open now; 0 when none. A
  // report or notice read on another generation is not this device's.
  virtual std::uint64_t Generation() const { return 0; }

  // Reader thread, while no device is open. Returns once one is, once
  // `stop` holds (after EndWaits), or after a short pause for a source that
  // cannot tell when a device opens.
  virtual void WaitForDevice(const std::atomic<bool>& stop) {
    if (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Any thread, after setting the flag a WaitForDevice watches: ends it.
  virtual void EndWaits() {}
  // Reader thread: a turn of the reader failed outside the device layer
  // (a report that could not be allocated); `error` says why.
  virtual void KeepReadFailure(THidError /*error*/) {}
};

class TwmDeviceConnection : public TObject, public TwmReportSource {
 public:
  static constexpr std::chrono::milliseconds kReadWait{100};

  // Closed. Main thread. `readWait` is the wait of one read; the system's is
  // kReadWait.
  explicit TwmDeviceConnection(THidBackend& backend = SystemHidBackend(),
                               std::chrono::milliseconds readWait = kReadWait);
  // Disconnect, its result ignored: raises OnDisconnect once. What the
  // handler throws goes no further (Disconnect passes it to its caller).
  ~TwmDeviceConnection() override;

  // Main thread. Clears `list` (when given) and fills it with the path of
  // every remote present; returns their number. `skipped` (when given) is
  // cleared and gets each device left out for a failure of the system, with
  // its cause.
  static int EnumerateDevices(std::vector<std::string>* list, THidBackend& backend = SystemHidBackend(),
                              std::vector<THidSkippedDevice>* skipped = nullptr);
  // The same for the remotes of any of `productIds` (kWiimoteProductIds for
  // every kind of remote), in the system's order.
  static int EnumerateDevices(std::vector<std::string>* list, std::span<const std::uint16_t> productIds,
                              THidBackend& backend = SystemHidBackend(),
                              std::vector<THidSkippedDevice>* skipped = nullptr);
  // Main thread. The remotes of any of `productIds`, as EnumerateDevices
  // lists them, each with its product id, name and address where the system
  // gives them.
  static std::vector<THidDeviceInfo> EnumerateDeviceInfo(std::span<const std::uint16_t> productIds,
                                                         THidBackend& backend = SystemHidBackend(),
                                                         std::vector<THidSkippedDevice>* skipped = nullptr);

  // Main thread. Closes an open device first (false if that fails), then
  // opens `path`; true when it opened. Raises OnConnect before returning true.
  bool Connect(const std::string& path);
  // Main thread. True when no device is open afterwards; then raises
  // OnDisconnect, also when none was open. Wakes a read in flight, or one
  // waiting out a failure, and waits for its end before it closes.
  bool Disconnect();

  bool Connected() const override { return FHandle.load() != nullptr; }

  // Reader thread. False at once with no device open; otherwise waits at most
  // the read wait for one report. False on timeout, failure, or an id without
  // a class. A failed read (the device gone) still takes the whole read wait,
  // so that a reader calling again and again does not spin; Disconnect ends
  // that wait early. LastRead then tells whether the device is gone.
  bool ReadReport(std::unique_ptr<TwmReport>& report) override;
  TwmReadOrigin LastRead() const override { return FLastRead; }
  std::uint64_t Generation() const override { return FGeneration; }

  // Reader thread. Sleeps until Connect opens a device or EndWaits is called
  // with `stop` set; at once when a device is open.
  void WaitForDevice(const std::atomic<bool>& stop) override;
  void EndWaits() override;
  // Reader thread. Keeps `error` as the last failure, for LastError.
  void KeepReadFailure(THidError error) override { KeepError(std::move(error)); }

  // Main thread. True when the report's 22 bytes were written; false with no
  // device open or when the write failed. May run during a pending read.
  bool WriteReport(const TwmReport& report);

  // Any thread. Why the most recent call that failed in the device layer
  // failed: an open or close of Connect or Disconnect, a read (or a turn of
  // the reader that could not finish one), or a write.
  // A call that succeeds, or fails before it reaches the device (no device
  // open), leaves it as it was; code 0 until the first failure.
  THidError LastError() const;

  TNotifyEvent OnConnect;
  TNotifyEvent OnDisconnect;

 private:
  void KeepError(THidError error);

  THidBackend& FBackend;
  const std::chrono::milliseconds FReadWait;
  std::unique_ptr<THidDevice> FDevice;        // owned on the main thread
  std::atomic<THidDevice*> FHandle{nullptr};  // the open device, read by both threads

  // Keeps a close from happening under a read in flight, and lets a close
  // end the wait that follows a failed read.
  std::mutex FReadGate;
  std::condition_variable FReadEnded;     // the main thread waits for the reader
  std::condition_variable FReaderWake;    // the reader waits for a close
  std::condition_variable FDeviceOpened;  // the reader in WaitForDevice
  bool FReadInFlight = false;
  bool FClosing = false;
  std::uint64_t FWakes = 0;  // one more for every close request
  // Written on the main thread under FReadGate, with FHandle; the reader
  // takes it with the device it reads.
  std::uint64_t FGeneration = 0;
  std::uint64_t FOpened = 0;  // main thread: devices opened so far
  TwmReadOrigin FLastRead;    // reader thread

  mutable std::mutex FErrorMutex;
  THidError FLastError;  // written by both threads
};

}  // namespace wm
