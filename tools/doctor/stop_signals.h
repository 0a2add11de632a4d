// Ctrl+C, SIGTERM and SIGHUP as a request to stop, without a signal handler:
// the signals are blocked in every thread and a small thread waits for
// them.
#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

namespace doctor {

class TStopSignals {
 public:
  // Main thread, before any other thread starts, so that they inherit the
  // blocked signals. `onStop` runs on the waiting thread.
  explicit TStopSignals(std::function<void()> onStop);
  // Stops the waiting thread and unblocks the signals again.
  ~TStopSignals();
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

  // Any thread.
  bool Requested() const { return FRequested.load(); }

 private:
  sigset_t FSignals{};
  sigset_t FBefore{};
  std::atomic<bool> FRequested{false};
  std::function<void()> FOnStop;
  std::jthread FWaiter;
};

}  // namespace doctor
