// Test support: a HID backend whose devices are scripted by the test: each
// read gives the next scripted outcome, and every call is recorded for the
// test to look at, even after the connection has destroyed the device.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <kyrrowen/remote/hid_backend.h>
#include <kyrrowen/remote/wm_device_ids.h>
#include "tests/support/watchdog.h"

namespace wmtest {

using Bytes = std::vector<std::uint8_t>;

// The causes the fakes give, each its own, so that a mix-up shows.
inline const wm::THidError kOpenCause{13, "Permission denied"};
inline const wm::THidError kMissingCause{2, "No such file or directory"};
inline const wm::THidError kReadCause{19, "No such device"};
inline const wm::THidError kWriteCause{32, "Broken pipe"};
inline const wm::THidError kCloseCause{5, "Input/output error"};

// One scripted outcome of a Read: a status, and bytes that the device copies
// into the buffer as far as they fit (any length).
struct TReadOutcome {
  wm::THidReadStatus status = wm::THidReadStatus::Ok;
  Bytes bytes;
};

inline TReadOutcome Report(Bytes bytes) { return {wm::THidReadStatus::Ok, std::move(bytes)}; }
inline TReadOutcome Status(wm::THidReadStatus status, Bytes bytes = {}) { return {status, std::move(bytes)}; }

// What happens on one fake device, kept apart from the device object so the
// test can look at it after the connection has destroyed the device. Every
// member is guarded by `mutex`.
struct TFakeDeviceState {
  std::mutex mutex;
  std::condition_variable changed;

  // Configuration.
  bool holdReads = false;  // a read with nothing scripted waits for input or a wake
  bool honourWake = true;  // WakeReader ends a waiting read
  bool closeFails = false;
  bool writeFails = false;
  std::deque<TReadOutcome> inputs;

  // What happened.
  int reads = 0;
  int readsInFlight = 0;
  int wakes = 0;
  bool wakePending = false;
  int closeCalls = 0;
  bool closed = false;  // closed successfully
  bool alive = false;   // a device object exists
  std::vector<std::chrono::milliseconds> readTimeouts;
  std::vector<Bytes> writes;
  std::vector<std::string> events;      // "read", "read end", "wake", "write", "close"
  std::vector<std::string> violations;  // misuse of the device seen by the fake

  void Push(TReadOutcome outcome) {
    {
      const std::lock_guard lock(mutex);
      inputs.push_back(std::move(outcome));
    }
    changed.notify_all();
  }
  bool WaitUntil(const std::function<bool()>& condition) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kGuard, condition);
  }
  template <class T>
  T Get(T TFakeDeviceState::*member) {
    const std::lock_guard lock(mutex);
    return this->*member;
  }
};

class TFakeDevice : public wm::THidDevice {
 public:
  explicit TFakeDevice(std::shared_ptr<TFakeDeviceState> state) : FState(std::move(state)) {
    const std::lock_guard lock(FState->mutex);
    FState->alive = true;
    FState->closed = false;
    FState->wakePending = false;
  }
  ~TFakeDevice() override {
    {
      const std::lock_guard lock(FState->mutex);
      if (FState->readsInFlight > 0) FState->violations.push_back("device destroyed under a read");
      FState->alive = false;
    }
    FState->changed.notify_all();
  }

  wm::THidReadResult Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
    std::unique_lock lock(FState->mutex);
    auto& s = *FState;
    if (s.closed) s.violations.push_back("Read after Close");
    ++s.reads;
    ++s.readsInFlight;
    s.readTimeouts.push_back(timeout);
    s.events.push_back("read");
    s.changed.notify_all();
    if (s.holdReads) {
      s.changed.wait(lock, [&] { return !s.inputs.empty() || (s.honourWake && s.wakePending); });
    }
    wm::THidReadResult result{wm::THidReadStatus::Timeout, 0, {}};
    if (s.honourWake && s.wakePending) {
      s.wakePending = false;
      result.status = wm::THidReadStatus::Interrupted;
    } else if (!s.inputs.empty()) {
      const TReadOutcome outcome = std::move(s.inputs.front());
      s.inputs.pop_front();
      result.status = outcome.status;
      // Bytes may land in the buffer whatever the status says (a read that
      // completed just as its wait ran out).
      const std::size_t size = std::min(outcome.bytes.size(), buffer.size());
      std::copy_n(outcome.bytes.begin(), size, buffer.begin());
      if (outcome.status == wm::THidReadStatus::Ok) result.size = size;
      if (outcome.status == wm::THidReadStatus::Error) result.error = kReadCause;
    }
    // With nothing scripted and no hold, the wait has simply run out.
    if (s.closed) s.violations.push_back("device closed under a read");
    --s.readsInFlight;
    s.events.push_back("read end");
    s.changed.notify_all();
    return result;
  }

  bool Write(std::span<const std::uint8_t> report, wm::THidError& error) override {
    const std::lock_guard lock(FState->mutex);
    auto& s = *FState;
    if (s.closed) s.violations.push_back("Write after Close");
    s.events.push_back("write");
    if (s.writeFails) {
      error = kWriteCause;
      return false;
    }
    s.writes.emplace_back(report.begin(), report.end());
    return true;
  }

  void WakeReader() override {
    {
      const std::lock_guard lock(FState->mutex);
      ++FState->wakes;
      FState->wakePending = true;
      FState->events.push_back("wake");
    }
    FState->changed.notify_all();
  }

  bool Close(wm::THidError& error) override {
    const std::lock_guard lock(FState->mutex);
    auto& s = *FState;
    ++s.closeCalls;
    s.events.push_back("close");
    if (s.readsInFlight > 0) s.violations.push_back("Close under a read in flight");
    if (s.closeFails) {
      error = kCloseCause;
      return false;
    }
    s.closed = true;
    return true;
  }

 private:
  std::shared_ptr<TFakeDeviceState> FState;
};

// HID devices by path. ListDevices keeps the seam's promise: only devices of
// the asked ids that can be opened, in the order they were added; those of
// the asked ids that cannot be opened are skipped with kOpenCause.
class TFakeBackend : public wm::THidBackend {
 public:
  struct TEntry {
    std::string path;
    std::uint16_t vendorId;
    std::uint16_t productId;
    bool openable;
    std::shared_ptr<TFakeDeviceState> state;
  };

  std::shared_ptr<TFakeDeviceState> Add(const std::string& path, std::uint16_t vendorId = wm::kWiimoteVendorId,
                                        std::uint16_t productId = wm::kWiimoteProductId, bool openable = true) {
    auto state = std::make_shared<TFakeDeviceState>();
    FEntries.push_back({path, vendorId, productId, openable, state});
    return state;
  }

  std::vector<std::string> ListDevices(std::uint16_t vendorId, std::span<const std::uint16_t> productIds,
                                       std::vector<wm::THidSkippedDevice>& skipped) override {
    ++ListCalls;
    std::vector<std::string> paths;
    for (const auto& e : FEntries) {
      if (e.vendorId != vendorId || std::ranges::find(productIds, e.productId) == productIds.end()) continue;
      if (e.openable) {
        paths.push_back(e.path);
      } else {
        skipped.push_back({e.path, kOpenCause});
      }
    }
    return paths;
  }

  std::unique_ptr<wm::THidDevice> Open(const std::string& path, wm::THidError& error) override {
    Log.push_back("open " + path);
    for (const auto& e : FEntries) {
      if (e.path != path) continue;
      if (e.openable) return std::make_unique<TFakeDevice>(e.state);
      error = kOpenCause;
      return nullptr;
    }
    error = kMissingCause;
    return nullptr;
  }

  // Every violation recorded by every device.
  std::vector<std::string> Violations() {
    std::vector<std::string> all;
    for (const auto& e : FEntries) {
      const std::lock_guard lock(e.state->mutex);
      for (const auto& v : e.state->violations) all.push_back(e.path + ": " + v);
    }
    return all;
  }

  int ListCalls = 0;
  std::vector<std::string> Log;  // "open <path>", main thread only

 private:
  std::vector<TEntry> FEntries;
};

}  // namespace wmtest
