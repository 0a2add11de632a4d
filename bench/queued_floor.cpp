// The queued-call floor of the connected row: the bare window fed by a
// thread that every 10 ms posts a report to the main thread as a queued
// call and does not wait for it; the same one moving box. What a Qt program
// pays for 100 reports a second when the hand-off is not synchronous.
// Prints "connected" at once; runs until it is killed.
#include <QApplication>
#include <QMetaObject>

#include <chrono>

#include "bench/floor_window.h"

int main(int argc, char* argv[]) {
  using namespace std::chrono_literals;
  QApplication application(argc, argv);
  auto next = kybench::TFeed::Clock::now();
  int report = 0;
  const kybench::TFeed feed([&](kybench::TFeed& self) {
    next += 10ms;
    if (!self.SleepUntil(next)) return false;
    QMetaObject::invokeMethod(
        &application, [&self, r = report++] { self.Newest.store(r); }, Qt::QueuedConnection);
    return true;
  });
  return kybench::RunFloorWindow(application, feed);
}
