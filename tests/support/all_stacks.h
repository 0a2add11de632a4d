// Test support: the stack of every thread of this process on standard
// error, for a test that hangs.
#pragma once

#include <iostream>

#ifndef _WIN32
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

extern char** environ;
#endif

namespace wmtest {

#ifdef _WIN32
// Under wine a hang is shown by the watchdog's message alone.
inline void PrintAllStacks() { std::cerr << "(no stacks on this platform)" << std::endl; }
#else
// Prints the stack of every thread of this process to standard error, through
// gdb when it is installed; says so when it is not.
inline void PrintAllStacks() {
  const std::string pid = std::to_string(::getpid());
  std::array<const char*, 10> argv{"gdb", "-p",  pid.c_str(),           "-batch", "-nx",
                                   "-q",  "-ex", "thread apply all bt", nullptr};
  // Where the kernel lets only ancestors trace a process, let gdb in.
  ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  pid_t child = -1;
  const int failed = posix_spawnp(&child, "gdb", &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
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
#endif

}  // namespace wmtest
