/*
 * Shares one HID device between a main thread, which opens, closes and writes, and a reader
 * thread, which waits for a device and reads. Connect keeps the owning pointer in FDevice and
 * publishes a raw one in FHandle, which the reading, writing and waiting calls consult. FReadGate
 * guards that hand-over: a close first turns new reads away, wakes the pending one and waits for
 * it to end. Device errors are kept for LastError, while the calls themselves just return false.
 */
#include <kyrrowen/remote/wm_device_connection.h>

#include <utility>

#include <kyrrowen/remote/wm_report_factory.h>

namespace wm {

TwmDeviceConnection::TwmDeviceConnection(THidBackend& backend, std::chrono::milliseconds readWait)
    : FBackend(backend), FReadWait(readWait) {}

TwmDeviceConnection::~TwmDeviceConnection() {
  try {
    Disconnect();
  } catch (...) {
    // OnDisconnect's error has no caller here to go to.
  }
}

int TwmDeviceConnection::EnumerateDevices(std::vector<std::string>* list, THidBackend& backend,
                                          std::vector<THidSkippedDevice>* skipped) {
  return EnumerateDevices(list, std::span(&kWiimoteProductId, 1), backend, skipped);
}

int TwmDeviceConnection::EnumerateDevices(std::vector<std::string>* list, std::span<const std::uint16_t> productIds,
                                          THidBackend& backend, std::vector<THidSkippedDevice>* skipped) {
  if (list != nullptr) list->clear();
  // The backend needs a place for the skipped devices even when the caller asks for none.
  std::vector<THidSkippedDevice> left;
  std::vector<std::string> found = backend.ListDevices(kWiimoteVendorId, productIds, left);
  const int count = static_cast<int>(found.size());
  if (list != nullptr) *list = std::move(found);
  if (skipped != nullptr) *skipped = std::move(left);
  return count;
}

std::vector<THidDeviceInfo> TwmDeviceConnection::EnumerateDeviceInfo(std::span<const std::uint16_t> productIds,
                                                                     THidBackend& backend,
                                                                     std::vector<THidSkippedDevice>* skipped) {
  std::vector<THidSkippedDevice> left;
  std::vector<THidDeviceInfo> found = backend.ListDeviceInfo(kWiimoteVendorId, productIds, left);
  if (skipped != nullptr) *skipped = std::move(left);
  return found;
}

bool TwmDeviceConnection::Connect(const std::string& path) {
  // If the old device fails to close it stays the current one, and `path` is not tried.
  if (Connected() && !Disconnect()) return false;
  THidError error;
  std::unique_ptr<THidDevice> device = FBackend.Open(path, error);
  if (!device) {
    KeepError(std::move(error));
    return false;
  }
  FDevice = std::move(device);
  {
    // Generation and handle change under one lock, so a read cannot pair a new device with an old
    // number. WaitForDevice tests its condition under the same lock, so the notification below
    // cannot fall between its test and its sleep.
    const std::lock_guard lock(FReadGate);
    FGeneration = ++FOpened;
    FHandle.store(FDevice.get());
  }
  FDeviceOpened.notify_all();
  if (OnConnect) OnConnect(*this);
  return true;
}

bool TwmDeviceConnection::Disconnect() {
  if (FDevice) {
    {
      std::unique_lock lock(FReadGate);
      FClosing = true;
      // Counted rather than flagged: a read that fails just now finds the number changed and skips
      // its pause, even if this close came before the pause began.
      ++FWakes;
      if (FReadInFlight) FDevice->WakeReader();
      FReaderWake.notify_all();
      // The wait releases the gate, which the reader needs to clear FReadInFlight.
      FReadEnded.wait(lock, [this] { return !FReadInFlight; });
    }
    THidError error;
    const bool closed = FDevice->Close(error);
    {
      const std::lock_guard lock(FReadGate);
      // After a failed close the handle and generation stay, and clearing FClosing lets reads of
      // the still open device resume.
      if (closed) {
        FHandle.store(nullptr);
        FGeneration = 0;
      }
      FClosing = false;
    }
    if (closed) FDevice.reset();
    if (!closed) {
      KeepError(std::move(error));
      return false;
    }
  }
  if (OnDisconnect) OnDisconnect(*this);
  return true;
}

bool TwmDeviceConnection::ReadReport(std::unique_ptr<TwmReport>& report) {
  report.reset();
  FLastRead = {};
  THidDevice* device = nullptr;
  std::uint64_t wakes = 0;
  {
    const std::lock_guard lock(FReadGate);
    device = FHandle.load();
    if (device == nullptr || FClosing) return false;
    FReadInFlight = true;
    wakes = FWakes;
    FLastRead.Generation = FGeneration;
  }
  const auto deadline = std::chrono::steady_clock::now() + FReadWait;
  // Cleared for every read: a short report is followed by zeros, never by
  // bytes of an earlier one.
  TwmReportData buffer{};
  // Runs outside the gate; holding it here would keep Disconnect from reaching WakeReader until
  // the read ended by itself.
  THidReadResult result = device->Read(buffer, FReadWait);
  const bool failed = result.status == THidReadStatus::Error || result.status == THidReadStatus::Gone;
  FLastRead.Gone = result.status == THidReadStatus::Gone;
  if (failed) KeepError(std::move(result.error));
  {
    std::unique_lock lock(FReadGate);
    // Cleared before the pause below, so a close need not wait that out. The device is not touched
    // after this point.
    FReadInFlight = false;
    FReadEnded.notify_all();
    // A device that is gone fails every read at once: the rest of the
    // read's wait is spent here, unless a close comes first.
    if (failed) FReaderWake.wait_until(lock, deadline, [&] { return FWakes != wakes; });
  }
  if (result.status != THidReadStatus::Ok) return false;
  return TryCreateFromData(buffer, report);
}

void TwmDeviceConnection::WaitForDevice(const std::atomic<bool>& stop) {
  std::unique_lock lock(FReadGate);
  FDeviceOpened.wait(lock, [&] { return FHandle.load() != nullptr || stop.load(); });
}

// Passing through the gate makes sure that a waiter which tested `stop` before it was set is
// asleep by now and gets the notification.
void TwmDeviceConnection::EndWaits() {
  { const std::lock_guard lock(FReadGate); }
  FDeviceOpened.notify_all();
}

bool TwmDeviceConnection::WriteReport(const TwmReport& report) {
  THidDevice* const device = FHandle.load();
  if (device == nullptr) return false;
  THidError error;
  if (device->Write(report.Bytes(), error)) return true;
  KeepError(std::move(error));
  return false;
}

// Returns a copy, since the other thread may replace the error as soon as the lock is released.
THidError TwmDeviceConnection::LastError() const {
  const std::lock_guard lock(FErrorMutex);
  return FLastError;
}

void TwmDeviceConnection::KeepError(THidError error) {
  const std::lock_guard lock(FErrorMutex);
  FLastError = std::move(error);
}

}  // namespace wm
