// Ctrl+C, Ctrl+Break and the console's close as a request to stop --watch.
// The system calls the handler on a thread of its own.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>

namespace doctor {

// One at a time: the system's handler has no room for a context, so the
// live object is found through one process-wide pointer.
class TConsoleStop {
 public:
  // Main thread. `onStop` runs on the system's handler thread.
  explicit TConsoleStop(std::function<void()> onStop);
  ~TConsoleStop();
  TConsoleStop(const TConsoleStop&) = delete;
  TConsoleStop& operator=(const TConsoleStop&) = delete;

  // Any thread.
  bool Requested() const { return FRequested.load(); }

 private:
  static BOOL WINAPI Handler(DWORD event);
  std::atomic<bool> FRequested{false};
  std::function<void()> FOnStop;
};

}  // namespace doctor
