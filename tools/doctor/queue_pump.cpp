#include "tools/doctor/queue_pump.h"

#include <thread>

namespace doctor {

bool PumpUntil(wm::TwmMainThreadQueue& queue, const std::function<bool()>& done,
               std::chrono::steady_clock::time_point deadline) {
  using Clock = std::chrono::steady_clock;
  // Wakes the queue's wait so that the deadline is seen without a call.
  std::jthread ticker([&queue](const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      queue.Notify();
    }
  });
  queue.RunUntil([&] { return done() || Clock::now() >= deadline; });
  return done();
}

}  // namespace doctor
