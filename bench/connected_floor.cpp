// The synchronous floor of the connected row: the bare window fed by a
// minimal reader thread with the library's hand-off. Every 10 ms a report is
// handed to the main thread, which the reader waits for through a mutex and
// condition variable; a turn lasts at least 1 ms, so it sleeps only for what
// remains of that (at 100 reports a second, nothing). What a Qt program pays
// for the synchronous report path and its one moving box alone. Prints
// "connected" at once; runs until it is killed.
#include <QApplication>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "bench/floor_window.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The reader thread: one report every 10 ms, each run on the main thread
// before the next is read.
class TMinimalReader {
 public:
  explicit TMinimalReader(QObject& mainThread) : FMainThread(mainThread), FThread([this] { Run(); }) {}
  TMinimalReader(const TMinimalReader&) = delete;
  TMinimalReader& operator=(const TMinimalReader&) = delete;
  ~TMinimalReader() {
    {
      const std::lock_guard lock(FMutex);
      FStop = true;
    }
    FChanged.notify_all();
    FThread.join();
  }
  // Main thread: the newest report's number.
  int Newest() const { return FNewest.load(); }

 private:
  void Run() {
    auto next = Clock::now();
    for (int report = 0;; ++report) {
      const auto start = Clock::now();
      next += 10ms;
      {
        std::unique_lock lock(FMutex);
        if (FChanged.wait_until(lock, next, [this] { return FStop; })) return;
        FHandled = false;
      }
      // Neither side holds the lock while the other is woken: no wake-up
      // only to wait for it.
      QMetaObject::invokeMethod(
          &FMainThread,
          [this, report] {
            FNewest.store(report);
            { const std::lock_guard handled(FMutex); FHandled = true; }
            FChanged.notify_all();
          },
          Qt::QueuedConnection);
      {
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [this] { return FHandled || FStop; });
        if (FStop) return;
      }
      if (const auto left = start + 1ms - Clock::now(); left > Clock::duration::zero()) std::this_thread::sleep_for(left);
    }
  }

  QObject& FMainThread;
  std::mutex FMutex;
  std::condition_variable FChanged;
  bool FStop = false;     // guarded by FMutex
  bool FHandled = false;  // guarded by FMutex
  std::atomic<int> FNewest{0};
  std::thread FThread;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const TMinimalReader reader(application);
  return kybench::RunFloorWindow(application, [&] { return reader.Newest(); });
}
