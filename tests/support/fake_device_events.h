// Test support: notices of HID devices that come and go, handed in by the
// test instead of the system's.
#pragma once

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include <kyrrowen/remote/hid_device_events.h>

namespace wmtest {

// Notices of devices that come and go, handed in by the test. Waits() counts
// the watcher's calls of WaitNext: once it exceeds the notices fed, each has
// been delivered.
class TFakeDeviceEvents final : public wm::THidDeviceEventSource {
 public:
  wm::THidDeviceWait WaitNext() override {
    std::unique_lock lock(FMutex);
    ++FWaits;
    FChanged.notify_all();
    FChanged.wait(lock, [&] { return !FNotices.empty() || FInterrupted; });
    if (FInterrupted) {
      FInterrupted = false;
      return {wm::THidDeviceWaitStatus::Interrupted, {}, {}};
    }
    const wm::THidDeviceNotice notice = FNotices.front();
    FNotices.erase(FNotices.begin());
    return {wm::THidDeviceWaitStatus::Notice, notice, {}};
  }
  void Interrupt() override {
    const std::lock_guard lock(FMutex);
    FInterrupted = true;
    FChanged.notify_all();
  }
  void Feed(wm::THidDeviceNotice notice) {
    const std::lock_guard lock(FMutex);
    FNotices.push_back(std::move(notice));
    ++FFed;
    FChanged.notify_all();
  }
  bool AllDelivered() {
    const std::lock_guard lock(FMutex);
    return FWaits > FFed;
  }

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::vector<wm::THidDeviceNotice> FNotices;
  bool FInterrupted = false;
  int FWaits = 0;
  int FFed = 0;
};

}  // namespace wmtest
