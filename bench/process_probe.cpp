/*
 * Starts programs and observes them from outside, through pipes, the X server and /proc. A TChild
 * owns its process from construction until its destructor has ended and reaped it, so its pid can
 * be sampled for that long. TMapWatch hears of windows on the whole screen, so a caller drains it
 * before starting the program it wants to time. ReadTasks() takes running totals per thread, and
 * Growth() turns two such snapshots into the amount spent between them.
 */
#include "bench/process_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kybench {

TChild::TChild(const std::vector<std::string>& argv, const std::string& folder, bool capture) {
  int pipeFds[2] = {-1, -1};
  // Close-on-exec keeps the pipe's ends out of started programs. The copy dup2 makes on standard
  // output lacks the flag and so survives execv.
  if (capture && pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  FPid = fork();
  if (FPid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(capture ? pipeFds[1] : null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    // The folder changes before execv, so a relative program path would be resolved from `folder`.
    // _exit skips the exit handlers and stdio buffers copied from the parent.
    if (chdir(folder.c_str()) != 0) _exit(126);
    execv(args[0], args.data());
    _exit(127);
  }
  if (capture) {
    // While the parent held a write end, reading would never report end of file after the child
    // exits.
    close(pipeFds[1]);
    FOutput = pipeFds[0];
  }
  if (FPid < 0) throw std::runtime_error("fork");
}

TChild::~TChild() {
  if (FOutput >= 0) close(FOutput);
  kill(FPid, SIGTERM);
  // Up to 200 waits of 10 ms, about two seconds, to end on SIGTERM before SIGKILL. waitpid also
  // reaps the child, so no zombie stays.
  for (int i = 0; i < 200; ++i) {
    if (waitpid(FPid, nullptr, WNOHANG) == FPid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(FPid, SIGKILL);
  waitpid(FPid, nullptr, 0);
}

std::optional<std::string> TChild::ReadLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto newline = FPending.find('\n');
    // One read may bring several lines; what follows the first newline stays in FPending for the
    // next call.
    if (newline != std::string::npos) {
      std::string line = FPending.substr(0, newline);
      FPending.erase(0, newline + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (FOutput < 0 || left.count() <= 0) return std::nullopt;
    pollfd waiting{FOutput, POLLIN, 0};
    // Time-out and interruption both go back to the deadline check above.
    if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[256];
    const ssize_t got = read(FOutput, buffer, sizeof buffer);
    if (got <= 0) return std::nullopt;
    FPending.append(buffer, static_cast<std::size_t>(got));
  }
}

struct TMapWatch::TImpl {
  xcb_connection_t* connection = nullptr;
};

TMapWatch::TMapWatch() : FImpl(std::make_unique<TImpl>()) {
  FImpl->connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(FImpl->connection)) throw std::runtime_error("no X server on DISPLAY");
  const xcb_screen_t* const screen = xcb_setup_roots_iterator(xcb_get_setup(FImpl->connection)).data;
  // On the root window this mask reports the mapping of its direct children, the top-level
  // windows. The request sits in a buffer until the flush.
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(FImpl->connection, screen->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(FImpl->connection);
}

TMapWatch::~TMapWatch() { xcb_disconnect(FImpl->connection); }

void TMapWatch::Drain() {
  while (xcb_generic_event_t* event = xcb_poll_for_event(FImpl->connection)) std::free(event);
}

bool TMapWatch::WaitForMap(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The queue is emptied before poll, because events xcb has already read no longer make the
    // descriptor readable.
    while (xcb_generic_event_t* event = xcb_poll_for_event(FImpl->connection)) {
      // The top bit only marks events sent by another client, so it is masked off.
      const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
      std::free(event);
      if (mapped) return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd waiting{xcb_get_file_descriptor(FImpl->connection), POLLIN, 0};
    poll(&waiting, 1, static_cast<int>(left.count()));
  }
}

std::map<int, TTaskCounts> ReadTasks(pid_t pid) {
  std::map<int, TTaskCounts> tasks;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    TTaskCounts counts;
    std::ifstream schedstat(entry.path() / "schedstat");
    // The first field is the time spent on the CPU in nanoseconds. A thread that ended since the
    // listing can't be read and is left out.
    if (!(schedstat >> counts.cpuNs)) continue;
    std::ifstream status(entry.path() / "status");
    for (std::string line; std::getline(status, line);) {
      // Matches both the voluntary and the nonvoluntary line, so 120 and 5 add up to 125.
      if (line.find("ctxt_switches:") == std::string::npos) continue;
      std::istringstream fields(line.substr(line.find(':') + 1));
      double value = 0;
      fields >> value;
      counts.switches += value;
    }
    tasks[std::stoi(entry.path().filename().string())] = counts;
  }
  return tasks;
}

TTaskCounts Growth(const std::map<int, TTaskCounts>& before, const std::map<int, TTaskCounts>& after) {
  TTaskCounts growth;
  for (const auto& [tid, now] : after) {
    const auto then = before.find(tid);
    // A thread born between the snapshots counts from zero; one that ended in between adds
    // nothing.
    const TTaskCounts start = then == before.end() ? TTaskCounts{} : then->second;
    growth.cpuNs += now.cpuNs - start.cpuNs;
    growth.switches += now.switches - start.switches;
  }
  return growth;
}

double PssKb(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    // The colon keeps out longer names such as Pss_Anon. stod skips the padding and stops at the
    // unit.
    if (line.rfind("Pss:", 0) == 0) return std::stod(line.substr(4));
  }
  return 0;
}

}  // namespace kybench
