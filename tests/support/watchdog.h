// Test support: how long a test waits for what should happen, and a
// watchdog that ends the process when a call hangs instead of hanging the run,
// after printing the stack of every thread.
#pragma once

#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

extern char** environ;

namespace wmtest {

// A guard against hanging only, never a measure of speed.
inline constexpr std::chrono::seconds kGuard{20};

// Prints the stack of every thread of this process to standard error, through
// gdb when it is installed; says so when it is not.
inline void PrintAllStacks() {
  const std::string pid = std::to_string(::getpid());
  std::array<const char*, 10> argv{"gdb",      "-p", pid.c_str(), "-batch", "-nx", "-q",
                                   "-ex", "thread apply all bt", nullptr};
  // Where the kernel lets only ancestors trace a process, let gdb in.
  ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  pid_t child = -1;
  const int failed =
      posix_spawnp(&child, "gdb", &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    std::cerr << "(no stacks: gdb could not be started)" << std::endl;
    return;
  }
  // gdb gets a minute; a gdb that hangs itself is ended.
  for (int waited = 0;; ++waited) {
    int status = 0;
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child || done < 0) return;
    if (waited == 600) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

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
