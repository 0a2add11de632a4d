/*
 * Runs the Linux program from a process under wine by way of a Unix shell, with files in a folder
 * shared by both sides as the only link. The constructor starts the shell and waits for the ready
 * file, then reads the process id from the pid file. The destructor sends a kill through a second
 * shell and waits for the ended file, which the first shell writes last.
 */
#include "tests/vm/guest/wine_virtual_remote.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace vmtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Bounds each wait separately: the destructor has two, so it can take about 40 s.
constexpr std::chrono::milliseconds kStartGuard = 20s;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') throw std::runtime_error(std::string(name) + " is not set");
  return value;
}

// Wine shows the Unix root as drive Z:.
fs::path WinePath(const std::string& unixPath) { return fs::path("Z:" + unixPath); }

// A word ends up in single quotes inside the double-quoted command of StartShell, so either kind
// of quote would break out of its place and is refused.
std::string ShellQuoted(const std::string& word) {
  if (word.find_first_of("'\"") != std::string::npos) throw std::runtime_error("cannot quote: " + word);
  return "'" + word + "'";
}

// Starts /bin/sh with `command` and does not wait for it.
void StartShell(const std::string& command) {
  std::string line = "Z:\\bin\\sh -c \"" + command + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    throw std::runtime_error("cannot start /bin/sh: error " + std::to_string(GetLastError()));
  }
  // Closing the handles does not end the process; it only gives up this side's hold on it.
  if (process.hThread != nullptr) CloseHandle(process.hThread);
  if (process.hProcess != nullptr) CloseHandle(process.hProcess);
}

bool WaitForFile(const fs::path& path, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

}  // namespace

TWineVirtualRemote::TWineVirtualRemote(const TVirtualRemoteOptions& options) {
  // Keeps the folders of one process apart: in process 40 the first remote gets remote-40-0, the
  // second remote-40-1.
  static std::atomic<int> serial{0};
  FUnixFolder = Environment("KYRROWEN_GUEST_WORK") + "/remote-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(serial.fetch_add(1));
  fs::create_directories(WinePath(FUnixFolder));
  FLogPath = WinePath(FUnixFolder + "/device.log");

  std::string command = ShellQuoted(Environment("KYRROWEN_UHID_WIIMOTE"));
  for (const auto& arg : RemoteArguments(options, FUnixFolder + "/device.log", FUnixFolder + "/ready")) {
    command += " " + ShellQuoted(arg);
  }
  const std::string folder = ShellQuoted(FUnixFolder);
  // The program runs in the background so that $! gives its id; wait then holds the shell until
  // the program exits, so ended cannot appear earlier.
  command += " & echo $! > " + folder + "/pid; wait; echo ended > " + folder + "/ended";
  StartShell(command);
  if (!WaitForFile(WinePath(FUnixFolder + "/ready"), kStartGuard)) {
    throw std::runtime_error("uhid_wiimote's hidraw node did not appear (is /dev/uhid there?)");
  }
  // The shell wrote the process id before the program could get ready.
  std::ifstream pid(WinePath(FUnixFolder + "/pid"));
  std::string number;
  if (!std::getline(pid, number) || number.empty()) throw std::runtime_error("no process id of uhid_wiimote");
  FUniq = "kyrrowen-" + number;
}

TWineVirtualRemote::~TWineVirtualRemote() {
  const std::string folder = ShellQuoted(FUnixFolder);
  // An exception must not leave a destructor. If the kill cannot be started, waiting for the end
  // would be pointless, hence the return.
  try {
    if (WaitForFile(WinePath(FUnixFolder + "/pid"), kStartGuard))
      StartShell("kill $(cat " + folder + "/pid) 2>/dev/null");
  } catch (const std::exception&) {
    return;
  }
  // The result is dropped: after the guard time the destructor returns even if the program has not
  // ended.
  WaitForFile(WinePath(FUnixFolder + "/ended"), kStartGuard);
}

}  // namespace vmtest
