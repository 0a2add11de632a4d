// The baseline of the connected row: the bare window fed by a minimal
// reader thread. Every 10 ms a report is handed to the main thread, which
// the reader waits for through a mutex and condition variable, then pauses
// 1 ms; the first box shows the newest value at most every 33 ms, each a
// new text. What a Qt program pays for the report path and its one moving
// box alone. Prints "connected" at once; runs until it is killed.
#include <QApplication>
#include <QMetaObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "bench/bare_controls.h"

namespace {

using namespace std::chrono_literals;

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
    auto next = std::chrono::steady_clock::now();
    for (int report = 0;; ++report) {
      next += 10ms;
      std::unique_lock lock(FMutex);
      if (FChanged.wait_until(lock, next, [this] { return FStop; })) return;
      FHandled = false;
      QMetaObject::invokeMethod(
          &FMainThread,
          [this, report] {
            FNewest.store(report);
            const std::lock_guard handled(FMutex);
            FHandled = true;
            FChanged.notify_all();
          },
          Qt::QueuedConnection);
      FChanged.wait(lock, [this] { return FHandled || FStop; });
      if (FStop) return;
      lock.unlock();
      std::this_thread::sleep_for(1ms);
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
  kybench::TBareWindow window;
  window.Show();
  const TMinimalReader reader(application);
  // A hand that moves a little: eight values in turn, as the probe's remote.
  QTimer pace;
  QObject::connect(&pace, &QTimer::timeout, [&] {
    window.FirstBox().setText(QString::number(0.5 + (reader.Newest() % 8) / 26.0, 'g', 15));
  });
  pace.start(33);
  std::puts("connected");
  std::fflush(stdout);
  return application.exec();
}
