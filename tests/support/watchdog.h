// Test support: how long a test waits for what should happen, and a
// watchdog that ends the process when a call hangs instead of hanging the run,
// after printing the stack of every thread.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/all_stacks.h"

namespace wmtest {

// A guard against hanging only, never a measure of speed.
inline constexpr std::chrono::seconds kGuard{20};

class TWatchdog {
 public:
  explicit TWatchdog(const char* what, std::chrono::milliseconds limit = kGuard * 2)
      : FWhat(what), FLimit(limit), FThread([this] { Watch(); }) {}
  ~TWatchdog() {
    {
      const std::lock_guard lock(FMutex);
      FDone = true;
    }
    FCv.notify_all();
    FThread.join();
  }
  TWatchdog(const TWatchdog&) = delete;
  TWatchdog& operator=(const TWatchdog&) = delete;

 private:
  void Watch() {
    std::unique_lock lock(FMutex);
    if (!FCv.wait_for(lock, FLimit, [this] { return FDone; })) {
      std::cerr << "deadlock: " << FWhat << " did not return" << std::endl;
      PrintAllStacks();
      std::abort();
    }
  }
  const char* FWhat;
  const std::chrono::milliseconds FLimit;
  std::mutex FMutex;
  std::condition_variable FCv;
  bool FDone = false;
  std::thread FThread;
};

}  // namespace wmtest
