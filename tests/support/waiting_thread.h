// Test support (Linux): a call on a thread of its own, and whether that
// thread waits in poll, as the kernel tells it (/proc/self/task/TID/syscall),
// so that a test acts once a wait has begun instead of after a sleep.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "tests/support/watchdog.h"

namespace wmtest {

// The calling thread's id in the kernel.
inline pid_t ThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// True while thread `tid` of this process is blocked in poll or ppoll.
inline bool InPoll(pid_t tid) {
  std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;  // the file says "running" while the thread runs
  return static_cast<bool>(file >> number) && (number == SYS_poll || number == SYS_ppoll);
}

// Waits, at most kGuard, until the thread whose id `tid` will hold waits in
// poll.
inline bool WaitInPoll(const std::atomic<pid_t>& tid) {
  const auto deadline = std::chrono::steady_clock::now() + kGuard;
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t id = tid.load();
    if (id != 0 && InPoll(id)) return true;
    std::this_thread::yield();
  }
  return false;
}

// Runs `call` on a thread of its own and returns its future once that thread
// waits in poll; `waiting` is false when it did not within kGuard.
template <class TCall>
auto StartWaiting(TCall call, bool& waiting) {
  auto tid = std::make_shared<std::atomic<pid_t>>(0);
  auto future = std::async(std::launch::async, [tid, call = std::move(call)]() mutable {
    tid->store(ThreadId());
    return call();
  });
  waiting = WaitInPoll(*tid);
  return future;
}

}  // namespace wmtest
