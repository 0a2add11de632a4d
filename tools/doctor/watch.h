// --watch: connects to one remote, switches its IR camera on and prints its
// live state on one line, refreshed, until asked to stop; with an extension
// plugged in, its decoded state too (the remote then reports in mode 0x37).
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include <kyrrowen/remote/hid_backend.h>
#include <kyrrowen/remote/main_thread_queue.h>

namespace doctor {

struct TWatchOutput {
  std::ostream& Out;
  // On a terminal the line is redrawn in place; elsewhere each change is a
  // line of its own.
  bool Terminal = false;
};

// Main thread. Runs until `stopRequested()` holds (tested at least every
// 10 ms; `queue` must be the main thread's and is pumped here). False when
// the remote cannot be connected; the reason is printed.
bool Watch(const std::string& node, wm::THidBackend& backend, wm::TwmMainThreadQueue& queue,
           const std::function<bool()>& stopRequested, const TWatchOutput& output);

}  // namespace doctor
