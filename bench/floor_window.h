// What the two floors of the connected row share: the thread that feeds
// them, and the bare window, whose first box shows the newest report at
// most every 33 ms, each a new text.
#pragma once

#include <QApplication>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

#include "bench/bare_controls.h"

namespace kybench {

// The thread that feeds a floor: runs `turn` again and again until the
// destructor stops it. The main thread reads Newest.
class TFeed {
 public:
  using Clock = std::chrono::steady_clock;
  // `turn` returns false to end the thread (after a stop).
  explicit TFeed(std::function<bool(TFeed&)> turn) : FTurn(std::move(turn)), FThread([this] { Run(); }) {}
  TFeed(const TFeed&) = delete;
  TFeed& operator=(const TFeed&) = delete;
  ~TFeed() {
    Signal([this] { FStop = true; });
    FThread.join();
  }

  // Feed thread: waits until `time`; false when stopped.
  bool SleepUntil(Clock::time_point time) {
    std::unique_lock lock(FMutex);
    return !FChanged.wait_until(lock, time, [this] { return FStop; });
  }
  // Feed thread: waits until `done()` holds under the lock; false when stopped.
  template <class TDone>
  bool WaitUntil(const TDone& done) {
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [&] { return FStop || done(); });
    return !FStop;
  }
  // Any thread: runs `change` under the lock, then wakes the feed thread
  // (never while holding the lock: no wake-up only to wait for it).
  template <class TChange>
  void Signal(const TChange& change) {
    {
      const std::lock_guard lock(FMutex);
      change();
    }
    FChanged.notify_all();
  }

  std::atomic<int> Newest{0};  // the newest report's number

 private:
  void Run() {
    while (FTurn(*this)) {
    }
  }

  const std::function<bool(TFeed&)> FTurn;
  std::mutex FMutex;
  std::condition_variable FChanged;
  bool FStop = false;   // guarded by FMutex
  std::thread FThread;  // last: starts once everything above is set
};

// Main thread. Shows the window, prints "connected" and runs the event loop
// until the process is killed, the first box following `feed`.
inline int RunFloorWindow(QApplication& application, const TFeed& feed) {
  const auto newest = [&] { return feed.Newest.load(); };
  TBareWindow window;
  window.Show();
  // A hand that moves a little: eight values in turn, as the probe's remote.
  QTimer pace;
  QObject::connect(&pace, &QTimer::timeout,
                   [&] { window.FirstBox().setText(QString::number(0.5 + (newest() % 8) / 26.0, 'g', 15)); });
  pace.start(33);
  std::puts("connected");
  std::fflush(stdout);
  return application.exec();
}

}  // namespace kybench
