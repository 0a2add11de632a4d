// Programs started and watched from outside: started in a folder of their
// own, their window's mapping seen on the X server, and what their threads
// cost read from /proc.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kybench {

// A started program, ended (SIGTERM, then SIGKILL) and reaped with the object.
class TChild {
 public:
  // Runs `argv` in `folder`; with `capture`, its standard output comes
  // through ReadLine, otherwise it goes to /dev/null like its errors.
  TChild(const std::vector<std::string>& argv, const std::string& folder, bool capture = false);
  ~TChild();
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;

  pid_t Pid() const { return FPid; }
  // The next line of its output, waiting at most `timeout`.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);

 private:
  pid_t FPid = -1;
  int FOutput = -1;
  std::string FPending;
};

// Watches the X server of DISPLAY for a window mapped at the top level.
class TMapWatch {
 public:
  TMapWatch();
  ~TMapWatch();
  TMapWatch(const TMapWatch&) = delete;
  TMapWatch& operator=(const TMapWatch&) = delete;

  // Forgets what was mapped so far.
  void Drain();
  // Waits at most `timeout` for the next top-level window to be mapped.
  bool WaitForMap(std::chrono::milliseconds timeout);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// What every thread of a process has cost so far.
struct TTaskCounts {
  double cpuNs = 0;
  double switches = 0;  // voluntary and involuntary context switches
};
std::map<int, TTaskCounts> ReadTasks(pid_t pid);
// The growth from `before` to `after`, over the threads present in `after`
// (a thread that ended in between is left out).
TTaskCounts Growth(const std::map<int, TTaskCounts>& before, const std::map<int, TTaskCounts>& after);
// Proportional set size in kB, 0 when it cannot be read.
double PssKb(pid_t pid);

}  // namespace kybench
