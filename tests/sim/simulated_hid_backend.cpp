/*
 * Simulates HID devices in memory, so that code written against the backend interface can run
 * without hardware. Adding a device makes an entry that holds its settings, counters, write
 * records and, for a remote, a model. Opening a path hands out a device object that refers to that
 * entry, so all devices opened there share its state. Writes pass through the optional filter to
 * the model, and reads sleep on the entry's condition variable until the model has input due or
 * the state changes. Paths must be added before the settings, counters or opens can find them.
 */
#include "tests/sim/simulated_hid_backend.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <kyrrowen/remote/wm_device_ids.h>

namespace wmsim {
namespace {

// Pairs an errno value with the generic category's text for it.
wm::THidError Cause(int code) { return {code, std::generic_category().message(code)}; }

}  // namespace

const wm::THidError TSimulatedHidBackend::kNoAccess = Cause(EACCES);
const wm::THidError TSimulatedHidBackend::kNoEntry = Cause(ENOENT);
const wm::THidError TSimulatedHidBackend::kGone = Cause(ENODEV);
const wm::THidError TSimulatedHidBackend::kBadClose = Cause(EIO);
// Equal in value to kBadClose, so only the call that failed tells the two apart.
const wm::THidError TSimulatedHidBackend::kRefused = Cause(EIO);
const wm::THidError TSimulatedHidBackend::kClosed = Cause(EBADF);

// The state of one path. Path, the ids and the Model pointer are set before the entry joins the
// list and do not change afterwards, which is why they are read without Mutex.
struct TSimulatedHidBackend::TEntry {
  std::string Path;
  std::uint16_t VendorId = 0;
  std::uint16_t ProductId = 0;
  std::unique_ptr<TRemoteModel> Model;  // none for another device

  // Everything below is guarded by Mutex; Changed is signalled on every
  // change a waiting Read must look at.
  mutable std::mutex Mutex;
  mutable std::condition_variable Changed;
  bool Openable = true;
  bool Vanished = false;
  std::string Name;
  std::string Address;
  bool CloseFails = false;
  std::function<bool(std::span<const std::uint8_t>)> WriteFails;
  int ReadCalls = 0;
  int Opens = 0;
  int Closes = 0;
  // Raised and lowered under Mutex, which a Read gives up only while it sleeps. Another thread
  // that sees a value above 0 therefore knows that a Read is really blocked.
  int ReadsWaiting = 0;
  std::vector<TWriteAttempt> Writes;
};

namespace {

using TEntry = TSimulatedHidBackend::TEntry;

// One opened handle. The closed and wake flags belong to the handle, while everything else lives
// in the entry and is shared with other handles on the same path.
class TSimulatedDevice : public wm::THidDevice {
 public:
  explicit TSimulatedDevice(TEntry& entry) : FEntry(entry) {}

  wm::THidReadResult Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
    std::unique_lock lock(FEntry.Mutex);
    ++FEntry.ReadCalls;
    // A Read on a closed handle still counts in ReadCalls, but never in ReadsWaiting.
    if (FClosed) return {wm::THidReadStatus::Error, 0, TSimulatedHidBackend::kClosed};
    const TTime deadline = TClock::now() + timeout;
    ++FEntry.ReadsWaiting;
    // Lets WaitForPendingRead look at the new count; it can get the lock only once this Read
    // sleeps or returns.
    FEntry.Changed.notify_all();
    const wm::THidReadResult result = Wait(lock, buffer, deadline);
    --FEntry.ReadsWaiting;
    return result;
  }

  bool Write(std::span<const std::uint8_t> report, wm::THidError& error) override {
    std::function<bool(std::span<const std::uint8_t>)> fails;
    {
      const std::lock_guard lock(FEntry.Mutex);
      if (FClosed || FEntry.Vanished) {
        // A closed or vanished device still records the attempt, as undelivered, and the filter is
        // not asked.
        FEntry.Writes.push_back({TClock::now(), TBytes(report.begin(), report.end()), false});
        error = FClosed ? TSimulatedHidBackend::kClosed : TSimulatedHidBackend::kGone;
        return false;
      }
      // Copied under the lock, so that SetWriteFilter may replace the filter while this call is
      // still running the old one.
      fails = FEntry.WriteFails;
    }
    // The filter and the model run without the entry's lock: the model's
    // change hook takes it.
    const bool delivered = !(fails && fails(report));
    {
      const std::lock_guard lock(FEntry.Mutex);
      FEntry.Writes.push_back({TClock::now(), TBytes(report.begin(), report.end()), delivered});
    }
    // The attempt is recorded before the model acts on it. A device without a model drops the
    // report, and the write still counts as delivered.
    if (delivered && FEntry.Model) FEntry.Model->HandleOutput(report);
    if (!delivered) error = TSimulatedHidBackend::kRefused;
    return delivered;
  }

  void WakeReader() override {
    const std::lock_guard lock(FEntry.Mutex);
    // The flag stays set until a Read consumes it, so a wake that comes before the Read is not
    // lost. Several wakes before one Read merge into a single Interrupted result.
    FWakePending = true;
    FEntry.Changed.notify_all();
  }

  bool Close(wm::THidError& error) override {
    const std::lock_guard lock(FEntry.Mutex);
    // Set even when the close is made to fail, and the notification lets a sleeping Read end with
    // kClosed.
    FClosed = true;
    ++FEntry.Closes;
    FEntry.Changed.notify_all();
    if (FEntry.CloseFails) error = TSimulatedHidBackend::kBadClose;
    return !FEntry.CloseFails;
  }

 private:
  // Expects the entry's lock to be held and returns with it held. The order of the checks sets the
  // priority: wake, closed, vanished, due input, then timeout.
  wm::THidReadResult Wait(std::unique_lock<std::mutex>& lock, std::span<std::uint8_t> buffer, TTime deadline) {
    for (;;) {
      if (FWakePending) {
        FWakePending = false;
        return {wm::THidReadStatus::Interrupted, 0, {}};
      }
      if (FClosed) return {wm::THidReadStatus::Error, 0, TSimulatedHidBackend::kClosed};
      if (FEntry.Vanished) return {wm::THidReadStatus::Gone, 0, TSimulatedHidBackend::kGone};
      const TTime now = TClock::now();
      std::optional<TTime> next;
      if (FEntry.Model) {
        // Tested before the deadline, so a Read with a zero timeout still gets a report that is
        // already due.
        if (const std::optional<TBytes> report = FEntry.Model->TakeDueInput(now)) {
          // A report longer than the buffer is cut: 22 bytes into a buffer of 8 give a size of 8.
          const std::size_t size = std::min(report->size(), buffer.size());
          std::copy_n(report->begin(), size, buffer.begin());
          return {wm::THidReadStatus::Ok, size, {}};
        }
        next = FEntry.Model->NextDueTime();
      }
      if (now >= deadline) return {wm::THidReadStatus::Timeout, 0, {}};
      // Sleeps until the earlier of the two times. With a timeout of 100 ms and input due in 30
      // ms, it wakes after 30 ms and takes the report on the next pass. A spurious wake-up only
      // repeats the checks.
      FEntry.Changed.wait_until(lock, next ? std::min(*next, deadline) : deadline);
    }
  }

  TEntry& FEntry;
  bool FClosed = false;       // guarded by FEntry.Mutex
  bool FWakePending = false;  // guarded by FEntry.Mutex
};

}  // namespace

TSimulatedHidBackend::TSimulatedHidBackend() = default;
TSimulatedHidBackend::~TSimulatedHidBackend() = default;

TSimulatedHidBackend::TEntry& TSimulatedHidBackend::Add(std::string path, std::uint16_t vendorId,
                                                        std::uint16_t productId, bool remote) {
  const std::lock_guard lock(FMutex);
  // With two devices added, an empty path becomes "/dev/hidraw2". If that path was already given
  // explicitly, the duplicate check below throws.
  if (path.empty()) path = "/dev/hidraw" + std::to_string(FEntries.size());
  for (const auto& e : FEntries) {
    if (e->Path == path) throw std::invalid_argument("device already added: " + path);
  }
  auto entry = std::make_unique<TEntry>();
  entry->Path = std::move(path);
  entry->VendorId = vendorId;
  entry->ProductId = productId;
  if (remote) {
    entry->Model = std::make_unique<TRemoteModel>();
    TEntry* const e = entry.get();
    // The raw pointer stays good as the list grows, because the entry is held by unique_ptr.
    // Taking the lock keeps a change from slipping in between Wait's checks and its sleep. The
    // mutex is not recursive, so anything that fires this hook must run without the entry's lock.
    entry->Model->SetChangeHook([e] {
      const std::lock_guard entryLock(e->Mutex);
      e->Changed.notify_all();
    });
  }
  FEntries.push_back(std::move(entry));
  return *FEntries.back();
}

TRemoteModel& TSimulatedHidBackend::AddRemote(std::string path, std::uint16_t productId) {
  return *Add(std::move(path), wm::kWiimoteVendorId, productId, true).Model;
}

void TSimulatedHidBackend::AddOtherDevice(const std::string& path, std::uint16_t vendorId, std::uint16_t productId) {
  Add(path, vendorId, productId, false);
}

// The reference outlives the lock because entries are never removed before the backend is
// destroyed.
TSimulatedHidBackend::TEntry& TSimulatedHidBackend::Find(const std::string& path) const {
  const std::lock_guard lock(FMutex);
  for (const auto& e : FEntries) {
    if (e->Path == path) return *e;
  }
  throw std::out_of_range("no simulated device at " + path);
}

TRemoteModel& TSimulatedHidBackend::Remote(const std::string& path) {
  TEntry& e = Find(path);
  if (!e.Model) throw std::out_of_range("not a simulated remote: " + path);
  return *e.Model;
}

void TSimulatedHidBackend::SetOpenable(const std::string& path, bool openable) {
  TEntry& e = Find(path);
  const std::lock_guard lock(e.Mutex);
  // Looked at only by listing and opening; handles already open keep working.
  e.Openable = openable;
}

void TSimulatedHidBackend::SetIdentity(const std::string& path, std::string name, std::string address) {
  TEntry& e = Find(path);
  const std::lock_guard lock(e.Mutex);
  e.Name = std::move(name);
  e.Address = std::move(address);
}

void TSimulatedHidBackend::Vanish(const std::string& path) {
  TEntry& e = Find(path);
  const std::lock_guard lock(e.Mutex);
  e.Vanished = true;
  // Wakes a sleeping Read, which then finds Vanished set and returns Gone.
  e.Changed.notify_all();
}

void TSimulatedHidBackend::SetWriteFilter(const std::string& path,
                                          std::function<bool(std::span<const std::uint8_t>)> fails) {
  TEntry& e = Find(path);
  const std::lock_guard lock(e.Mutex);
  e.WriteFails = std::move(fails);
}

void TSimulatedHidBackend::SetCloseFails(const std::string& path, bool fails) {
  TEntry& e = Find(path);
  const std::lock_guard lock(e.Mutex);
  e.CloseFails = fails;
}

int TSimulatedHidBackend::ReadCalls(const std::string& path) const {
  const TEntry& e = Find(path);
  const std::lock_guard lock(e.Mutex);
  return e.ReadCalls;
}

int TSimulatedHidBackend::Opens(const std::string& path) const {
  const TEntry& e = Find(path);
  const std::lock_guard lock(e.Mutex);
  // Counts successful opens only.
  return e.Opens;
}

int TSimulatedHidBackend::Closes(const std::string& path) const {
  const TEntry& e = Find(path);
  const std::lock_guard lock(e.Mutex);
  return e.Closes;
}

std::vector<TWriteAttempt> TSimulatedHidBackend::WriteAttempts(const std::string& path) const {
  const TEntry& e = Find(path);
  const std::lock_guard lock(e.Mutex);
  // Returns a copy, so the caller can go through it while writes continue.
  return e.Writes;
}

void TSimulatedHidBackend::ClearWriteAttempts(const std::string& path) {
  TEntry& e = Find(path);
  const std::lock_guard lock(e.Mutex);
  e.Writes.clear();
}

bool TSimulatedHidBackend::WaitForPendingRead(const std::string& path, std::chrono::milliseconds timeout) const {
  const TEntry& e = Find(path);
  std::unique_lock lock(e.Mutex);
  // Returns at once if a Read is already asleep, and false if none is by the end of the timeout.
  return e.Changed.wait_for(lock, timeout, [&e] { return e.ReadsWaiting > 0; });
}

std::vector<std::string> TSimulatedHidBackend::ListDevices(std::uint16_t vendorId,
                                                           std::span<const std::uint16_t> productIds,
                                                           std::vector<wm::THidSkippedDevice>& skipped) {
  return wm::PathsOf(ListDeviceInfo(vendorId, productIds, skipped));
}

std::vector<wm::THidDeviceInfo> TSimulatedHidBackend::ListDeviceInfo(std::uint16_t vendorId,
                                                                     std::span<const std::uint16_t> productIds,
                                                                     std::vector<wm::THidSkippedDevice>& skipped) {
  // Pointers are gathered first so that FMutex is not held while the entries' own locks are taken.
  std::vector<TEntry*> entries;
  {
    const std::lock_guard lock(FMutex);
    for (const auto& e : FEntries) entries.push_back(e.get());
  }
  std::vector<wm::THidDeviceInfo> devices;
  for (TEntry* e : entries) {
    const std::lock_guard lock(e->Mutex);
    // Devices with other ids and vanished ones are passed over silently; only a matching device
    // that can't be opened is reported in skipped.
    if (e->VendorId != vendorId || std::ranges::find(productIds, e->ProductId) == productIds.end() || e->Vanished) {
      continue;
    }
    if (e->Openable) {
      devices.push_back({e->Path, e->ProductId, e->Name, e->Address});
    } else {
      skipped.push_back({e->Path, kNoAccess});
    }
  }
  return devices;
}

std::unique_ptr<wm::THidDevice> TSimulatedHidBackend::Open(const std::string& path, wm::THidError& error) {
  TEntry* entry = nullptr;
  {
    const std::lock_guard lock(FMutex);
    for (const auto& e : FEntries) {
      if (e->Path == path) entry = e.get();
    }
  }
  if (entry == nullptr) {
    error = kNoEntry;
    return nullptr;
  }
  {
    const std::lock_guard lock(entry->Mutex);
    if (entry->Vanished || !entry->Openable) {
      // Vanished wins when both apply: a vanished device that is also unopenable gives kNoEntry.
      error = entry->Vanished ? kNoEntry : kNoAccess;
      return nullptr;
    }
    ++entry->Opens;
  }
  // A newly opened device starts with nothing waiting, as a hidraw node does.
  if (entry->Model) entry->Model->DiscardDue(TClock::now());
  return std::make_unique<TSimulatedDevice>(*entry);
}

}  // namespace wmsim
