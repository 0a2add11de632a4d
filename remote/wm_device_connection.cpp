#include "remote/wm_device_connection.h"

namespace wm {

TwmDeviceConnection::TwmDeviceConnection(THidBackend& backend) : FBackend(backend) {}

TwmDeviceConnection::~TwmDeviceConnection() { Disconnect(); }

int TwmDeviceConnection::EnumerateDevices(std::vector<std::string>* list, THidBackend& backend) {
  if (list != nullptr) list->clear();
  std::vector<std::string> found = backend.ListDevices(kWiimoteVendorId, kWiimoteProductId);
  const int count = static_cast<int>(found.size());
  if (list != nullptr) *list = std::move(found);
  return count;
}

bool TwmDeviceConnection::Connect(const std::string& path) {
  if (Connected() && !Disconnect()) return false;
  std::unique_ptr<THidDevice> device = FBackend.Open(path);
  if (!device) return false;
  FDevice = std::move(device);
  {
    const std::lock_guard lock(FReadGate);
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
      if (FReadInFlight) FDevice->WakeReader();
      FReadEnded.wait(lock, [this] { return !FReadInFlight; });
    }
    const bool closed = FDevice->Close();
    if (closed) {
      FHandle.store(nullptr);
      FDevice.reset();
    }
    {
      const std::lock_guard lock(FReadGate);
      FClosing = false;
    }
    if (!closed) return false;
  }
  if (OnDisconnect) OnDisconnect(*this);
  return true;
}

bool TwmDeviceConnection::ReadReport(std::unique_ptr<TwmReport>& report) {
  report.reset();
  THidDevice* device = nullptr;
  {
    const std::lock_guard lock(FReadGate);
    device = FHandle.load();
    if (device == nullptr || FClosing) return false;
    FReadInFlight = true;
  }
  // Cleared for every read: a short report is followed by zeros, never by
  // bytes of an earlier one.
  TwmReportData buffer{};
  const THidReadResult result = device->Read(buffer, kReadWait);
  {
    const std::lock_guard lock(FReadGate);
    FReadInFlight = false;
  }
  FReadEnded.notify_all();
  if (result.status != THidReadStatus::Ok) return false;
  return TwmReport::TryCreateFromData(buffer, report);
}

void TwmDeviceConnection::WaitForDevice(const std::atomic<bool>& stop) {
  std::unique_lock lock(FReadGate);
  FDeviceOpened.wait(lock, [&] { return FHandle.load() != nullptr || stop.load(); });
}

void TwmDeviceConnection::EndWaits() {
  { const std::lock_guard lock(FReadGate); }
  FDeviceOpened.notify_all();
}

bool TwmDeviceConnection::WriteReport(const TwmReport& report) {
  THidDevice* const device = FHandle.load();
  if (device == nullptr) return false;
  return device->Write(report.Bytes());
}

}  // namespace wm
