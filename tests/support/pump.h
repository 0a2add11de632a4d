// Test support: runs a main-thread queue until a condition holds.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <kyrrowen/remote/main_thread_queue.h>
#include "tests/support/watchdog.h"

namespace wmtest {

// Runs `queue`'s calls until `done` holds or the guard runs out; true when
// `done` holds. `done` is tested at least every 2 ms.
inline bool PumpUntil(wm::TwmMainThreadQueue& queue, const std::function<bool()>& done) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + kGuard;
  std::atomic<bool> stop{false};
  std::thread ticker([&] {
    while (!stop.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      queue.Notify();
    }
  });
  queue.RunUntil([&] { return done() || Clock::now() > deadline; });
  stop.store(true);
  ticker.join();
  return done();
}

}  // namespace wmtest
