// Runs the library's main-thread queue on the doctor's only thread of its
// own, the main thread, until a condition holds or a time has passed.
#pragma once

#include <chrono>
#include <functional>

#include <kyrrowen/remote/main_thread_queue.h>

namespace doctor {

// Main thread. Runs `queue`'s calls until `done()` holds or `deadline`
// passes; `done` is tested after every call and at least every 10 ms.
// True when `done()` held.
bool PumpUntil(wm::TwmMainThreadQueue& queue, const std::function<bool()>& done,
               std::chrono::steady_clock::time_point deadline);

}  // namespace doctor
