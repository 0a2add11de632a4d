// The queued-call floor of the connected row: the bare window fed by a
// thread that every 10 ms posts a report to the main thread as a queued
// call and does not wait for it; the same one moving box. What a Qt program
// pays for 100 reports a second when the hand-off is not synchronous.
// Prints "connected" at once; runs until it is killed.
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

class TQueuedFeed {
 public:
  explicit TQueuedFeed(QObject& mainThread) : FMainThread(mainThread), FThread([this] { Run(); }) {}
  TQueuedFeed(const TQueuedFeed&) = delete;
  TQueuedFeed& operator=(const TQueuedFeed&) = delete;
  ~TQueuedFeed() {
    {
      const std::lock_guard lock(FMutex);
      FStop = true;
    }
    FStopped.notify_all();
    FThread.join();
  }
  // Main thread: the newest report's number.
  int Newest() const { return FNewest.load(); }

 private:
  void Run() {
    auto next = std::chrono::steady_clock::now();
    for (int report = 0;; ++report) {
      next += 10ms;
      {
        std::unique_lock lock(FMutex);
        if (FStopped.wait_until(lock, next, [this] { return FStop; })) return;
      }
      QMetaObject::invokeMethod(&FMainThread, [this, report] { FNewest.store(report); }, Qt::QueuedConnection);
    }
  }

  QObject& FMainThread;
  std::mutex FMutex;
  std::condition_variable FStopped;
  bool FStop = false;  // guarded by FMutex
  std::atomic<int> FNewest{0};
  std::thread FThread;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const TQueuedFeed feed(application);
  return kybench::RunFloorWindow(application, [&] { return feed.Newest(); });
}
