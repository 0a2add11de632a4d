// The synchronous floor of the connected row: the bare window fed by a
// minimal reader thread with the library's hand-off. Every 10 ms a report is
// handed to the main thread, which the reader waits for through a mutex and
// condition variable; a turn lasts at least 1 ms, so it sleeps only for what
// remains of that (at 100 reports a second, nothing). What a Qt program pays
// for the synchronous report path and its one moving box alone. Prints
// "connected" at once; runs until it is killed.
#include <QApplication>
#include <QMetaObject>

#include <chrono>
#include <thread>

#include "bench/floor_window.h"

int main(int argc, char* argv[]) {
  using namespace std::chrono_literals;
  using Clock = kybench::TFeed::Clock;
  QApplication application(argc, argv);
  auto next = Clock::now();
  int report = 0;
  bool handled = false;  // guarded by the feed's lock
  const kybench::TFeed feed([&](kybench::TFeed& self) {
    const auto start = Clock::now();
    next += 10ms;
    if (!self.SleepUntil(next)) return false;
    self.Signal([&] { handled = false; });
    QMetaObject::invokeMethod(
        &application,
        [&self, &handled, r = report++] {
          self.Newest.store(r);
          self.Signal([&] { handled = true; });
        },
        Qt::QueuedConnection);
    if (!self.WaitUntil([&] { return handled; })) return false;
    if (const auto left = start + 1ms - Clock::now(); left > Clock::duration::zero()) std::this_thread::sleep_for(left);
    return true;
  });
  return kybench::RunFloorWindow(application, feed);
}
