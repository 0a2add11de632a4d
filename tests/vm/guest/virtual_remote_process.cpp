/*
 * Runs the remote as a child process with a temporary folder of its own. The constructor spawns
 * it, polls for the ready file and takes the device nodes from that file's lines; the destructor
 * ends the child, waits for those nodes to go and deletes the folder. FPid is positive only while
 * there is a child still to be reaped.
 */
#include "tests/vm/guest/virtual_remote_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace vmtest {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using TSteady = std::chrono::steady_clock;

constexpr milliseconds kStartGuard{20000};
constexpr milliseconds kPoll{5};

fs::path RemoteProgram() { return fs::read_symlink("/proc/self/exe").parent_path() / "uhid_wiimote"; }

std::vector<std::string> ReadLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TVirtualRemoteProcess::TVirtualRemoteProcess(const TVirtualRemoteOptions& options) {
  // mkdtemp writes the final name over the X's in place, so it needs a writable buffer.
  std::string pattern = (fs::temp_directory_path() / "virtual-remote-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  FDirectory = pattern;
  FLogPath = FDirectory + "/device.log";
  const std::string ready = FDirectory + "/ready";

  std::vector<std::string> args{RemoteProgram().string()};
  const std::vector<std::string> options_args = RemoteArguments(options, FLogPath.string(), ready);
  args.insert(args.end(), options_args.begin(), options_args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must stay unchanged until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (const int error = ::posix_spawn(&FPid, argv[0], nullptr, nullptr, argv.data(), environ); error != 0) {
    throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(error));
  }

  const auto deadline = TSteady::now() + kStartGuard;
  while (!fs::exists(ready)) {
    int status = 0;
    if (::waitpid(FPid, &status, WNOHANG) == FPid) {
      // waitpid has just reaped the child; its id may be reused, so nothing may signal it any
      // more.
      FPid = -1;
      throw std::runtime_error("uhid_wiimote ended before its device was ready (is /dev/uhid there?)");
    }
    if (TSteady::now() > deadline) {
      // No destructor runs when a constructor throws, so the child has to be ended here.
      Stop();
      throw std::runtime_error("uhid_wiimote's hidraw node did not appear");
    }
    std::this_thread::sleep_for(kPoll);
  }
  FNodes = ReadLines(ready);
}

TVirtualRemoteProcess::~TVirtualRemoteProcess() {
  Stop();
  // The nodes go away with the devices; the next test must not see them.
  const auto deadline = TSteady::now() + kStartGuard;
  for (const auto& node : FNodes) {
    while (fs::exists(node) && TSteady::now() < deadline) std::this_thread::sleep_for(kPoll);
  }
  std::error_code ignored;
  fs::remove_all(FDirectory, ignored);
}

void TVirtualRemoteProcess::Stop() {
  // Without this check, kill with -1 would signal every process it is allowed to reach.
  if (FPid <= 0) return;
  ::kill(FPid, SIGTERM);
  int status = 0;
  ::waitpid(FPid, &status, 0);
  FPid = -1;
}

}  // namespace vmtest
