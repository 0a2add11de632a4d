/*
 * Drives the HID device watcher with a scripted event source instead of the system's. A test
 * pushes waits into a state it shares with the source; the watcher's thread takes them through
 * WaitNext, and the resulting notices reach the callback when the test pumps the main thread's
 * queue, where they are recorded in order. The tests cover delivery, a stop while idle or with a
 * notice still queued, a failing source and a throwing callback. Watchdogs guard them against a
 * watcher that hangs.
 */
#include <kyrrowen/remote/hid_device_watcher.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <kyrrowen/remote/main_thread_queue.h>
#include <kyrrowen/remote/wm_error.h>
#include "tests/support/pump.h"
#include "tests/support/watchdog.h"

namespace wm {
namespace {

using wmtest::PumpUntil;
using wmtest::TWatchdog;
using TChange = THidDeviceChange;

// Hands out what the test pushes, and waits while there is nothing.
class TFakeSource : public THidDeviceEventSource {
 public:
  // Held by both the test and the source. The watcher owns the source, so the counts have to live
  // outside it to be readable after the watcher is destroyed.
  struct TShared {
    std::mutex Mutex;
    std::condition_variable Cv;
    std::deque<THidDeviceWait> Waiting;
    bool Interrupted = false;
    int Waits = 0;   // WaitNext calls begun
    int Handed = 0;  // waits handed out (Interrupted ones too)
  };

  explicit TFakeSource(std::shared_ptr<TShared> shared) : FShared(std::move(shared)) {}

  // Announces the wait before blocking, which is what AwaitWaits looks for. The mutex is given up
  // only inside the condition variable's wait, so a test that sees the new count with nothing
  // pushed knows that this thread is blocked.
  THidDeviceWait WaitNext() override {
    std::unique_lock lock(FShared->Mutex);
    ++FShared->Waits;
    FShared->Cv.notify_all();
    FShared->Cv.wait(lock, [this] { return FShared->Interrupted || !FShared->Waiting.empty(); });
    ++FShared->Handed;
    // An interrupt goes before queued waits and leaves them in place. Clearing the flag makes one
    // Interrupt end one wait.
    if (FShared->Interrupted) {
      FShared->Interrupted = false;
      return {THidDeviceWaitStatus::Interrupted, {}, {}};
    }
    THidDeviceWait next = std::move(FShared->Waiting.front());
    FShared->Waiting.pop_front();
    return next;
  }

  void Interrupt() override {
    const std::lock_guard lock(FShared->Mutex);
    // Kept as a flag, so an interrupt that comes before WaitNext is not lost but ends the next
    // wait.
    FShared->Interrupted = true;
    FShared->Cv.notify_all();
  }

 private:
  std::shared_ptr<TShared> FShared;
};

THidDeviceWait Notice(TChange change, std::string path) {
  return {THidDeviceWaitStatus::Notice, {change, std::move(path)}, {}};
}

class HidDeviceWatcher : public testing::Test {
 protected:
  // Works before the watcher waits as well as during it, since the entry stays queued until it is
  // taken.
  void Push(THidDeviceWait wait) {
    const std::lock_guard lock(FShared->Mutex);
    FShared->Waiting.push_back(std::move(wait));
    FShared->Cv.notify_all();
  }

  // Blocks until the watcher's thread has begun `count` waits.
  void AwaitWaits(int count) {
    std::unique_lock lock(FShared->Mutex);
    FShared->Cv.wait(lock, [&] { return FShared->Waits >= count; });
  }

  // The callback captures the fixture, so a test has to destroy its watcher before the fixture
  // goes; the tests hold it in a local variable.
  std::unique_ptr<THidDeviceWatcher> Start() {
    return std::make_unique<THidDeviceWatcher>(
        FQueue,
        [this](const THidDeviceNotice& notice) {
          // Once false, it stays false, so a single call on the wrong thread shows at the end of
          // the test.
          OnMainThread = OnMainThread && FQueue.IsMainThread();
          // Recorded before the throw below, so a notice whose callback throws still counts in
          // Seen.
          Seen.push_back(notice);
          if (ThrowOn && notice.Path == *ThrowOn) throw std::runtime_error("from the callback");
        },
        std::make_unique<TFakeSource>(FShared));
  }

  TwmMainThreadQueue FQueue;
  std::shared_ptr<TFakeSource::TShared> FShared = std::make_shared<TFakeSource::TShared>();
  std::vector<THidDeviceNotice> Seen;
  bool OnMainThread = true;
  std::optional<std::string> ThrowOn;
};

TEST_F(HidDeviceWatcher, HandsEachNoticeToTheMainThreadInOrder) {
  TWatchdog watchdog("the watcher");
  const auto watcher = Start();
  Push(Notice(TChange::Added, "/dev/hidraw3"));
  Push(Notice(TChange::Changed, "/dev/hidraw3"));
  Push(Notice(TChange::Missed, ""));
  Push(Notice(TChange::Removed, "/dev/hidraw3"));
  ASSERT_TRUE(PumpUntil(FQueue, [&] { return Seen.size() == 4; }));

  const std::vector<std::pair<TChange, std::string>> expected{{TChange::Added, "/dev/hidraw3"},
                                                              {TChange::Changed, "/dev/hidraw3"},
                                                              {TChange::Missed, ""},
                                                              {TChange::Removed, "/dev/hidraw3"}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(Seen[i].Change, expected[i].first) << "notice " << i;
    EXPECT_EQ(Seen[i].Path, expected[i].second) << "notice " << i;
  }
  EXPECT_TRUE(OnMainThread);
  EXPECT_TRUE(watcher->Failure().empty());
}

TEST_F(HidDeviceWatcher, StopsWhileIdleWithoutACall) {
  TWatchdog watchdog("stopping an idle watcher");
  auto watcher = Start();
  // Without this the stop could come before the thread's first wait, and the idle case would go
  // untested.
  AwaitWaits(1);
  watcher.reset();
  EXPECT_TRUE(Seen.empty());
  const std::lock_guard lock(FShared->Mutex);
  EXPECT_EQ(FShared->Handed, 1) << "the one wait ended by the stop, and no other";
}

TEST_F(HidDeviceWatcher, DropsANoticeQueuedForTheMainThreadWhenDestroyed) {
  TWatchdog watchdog("destroying a watcher with a queued notice");
  std::atomic<bool> queued{false};
  // Set before the watcher starts, so the first queued notice cannot slip by. The flag is atomic
  // because the hook may run on the watcher's thread while this one spins on it.
  FQueue.SetWakeHook([&] { queued.store(true); });
  auto watcher = Start();
  Push(Notice(TChange::Added, "/dev/hidraw0"));
  // The watcher's thread now waits for the main thread, which does not pump.
  while (!queued.load()) std::this_thread::yield();
  watcher.reset();
  EXPECT_TRUE(Seen.empty()) << "a callback ran during the destruction";
}

TEST_F(HidDeviceWatcher, StopsOnTheSourcesFailureAndKeepsItsCause) {
  TWatchdog watchdog("the watcher");
  auto watcher = Start();
  Push(Notice(TChange::Added, "/dev/hidraw1"));
  Push({THidDeviceWaitStatus::Failed, {}, "udev is not running"});
  // Must never be taken: the watcher has to stop at the failure before it.
  Push(Notice(TChange::Added, "/dev/hidraw2"));
  ASSERT_TRUE(PumpUntil(FQueue, [&] { return Seen.size() == 2; }));
  EXPECT_EQ(Seen[1].Change, TChange::Stopped);
  EXPECT_EQ(Seen[1].Path, "");
  EXPECT_EQ(watcher->Failure(), "udev is not running");
  watcher.reset();
  EXPECT_EQ(Seen.size(), 2u) << "a notice after the failure";
  const std::lock_guard lock(FShared->Mutex);
  // One wait gave the added device and one the failure.
  EXPECT_EQ(FShared->Waits, 2) << "waited again after the failure";
}

TEST_F(HidDeviceWatcher, AFailureWithoutACauseStillSaysSomething) {
  TWatchdog watchdog("the watcher");
  const auto watcher = Start();
  Push({THidDeviceWaitStatus::Failed, {}, ""});
  ASSERT_TRUE(PumpUntil(FQueue, [&] { return Seen.size() == 1; }));
  // Only asks for some text and leaves the wording open.
  EXPECT_FALSE(watcher->Failure().empty());
}

TEST_F(HidDeviceWatcher, GoesOnAfterTheCallbackThrows) {
  TWatchdog watchdog("the watcher");
  ThrowOn = "/dev/hidraw4";
  const auto watcher = Start();
  Push(Notice(TChange::Added, "/dev/hidraw4"));
  Push(Notice(TChange::Added, "/dev/hidraw5"));
  ASSERT_TRUE(PumpUntil(FQueue, [&] { return Seen.size() == 2; }));
  EXPECT_EQ(Seen[1].Path, "/dev/hidraw5");
}

// Destroyed from inside its own callback, the watcher would wait for ever
// for the delivery that runs it: it ends the process with a clear error.
TEST(HidDeviceWatcherDestroyedInItsCallback, EndsTheProcessWithTheErrorInsteadOfHanging) {
  // Runs the child by starting the test program afresh instead of only forking, which suits a test
  // that creates threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        // A regression hangs: the watchdog then ends the process with other
        // words than the ones expected.
        TWatchdog watchdog("destroying the watcher inside its own callback");
        TwmMainThreadQueue queue;
        const auto shared = std::make_shared<TFakeSource::TShared>();
        std::unique_ptr<THidDeviceWatcher> watcher;
        watcher = std::make_unique<THidDeviceWatcher>(
            queue, [&](const THidDeviceNotice&) { watcher.reset(); }, std::make_unique<TFakeSource>(shared));
        {
          const std::lock_guard lock(shared->Mutex);
          shared->Waiting.push_back(Notice(TChange::Added, "/dev/hidraw0"));
          shared->Cv.notify_all();
        }
        PumpUntil(queue, [] { return false; });
      },
      kMsgWatcherDestroyedInCallback);
}

}  // namespace
}  // namespace wm
