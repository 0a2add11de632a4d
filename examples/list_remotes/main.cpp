// Lists the Wii Remotes present, connects to the one named on the command
// line (or to the first one found) and prints its buttons going down and up
// until Ctrl+C.
//
//   list_remotes [/dev/hidrawN]

#include <pthread.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <kyrrowen/remote/main_thread_queue.h>
#include <kyrrowen/remote/wiimote.h>
#include <kyrrowen/remote/wm_device_connection.h>

namespace {

constexpr std::array<const char*, wm::kButtonCount> kButtonNames = {
    "A", "B", "Plus", "Minus", "Home", "One", "Two", "Up", "Down", "Left", "Right",
};

const char* Name(wm::TwmButton button) { return kButtonNames[static_cast<std::size_t>(button)]; }

}  // namespace

int main(int argc, char** argv) {
  // Ctrl+C and TERM go to a thread of their own (sigwait), so they are
  // blocked before any thread starts, the library's reader among them.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);

  std::vector<std::string> remotes;
  std::vector<wm::THidSkippedDevice> skipped;
  const int count = wm::TwmDeviceConnection::EnumerateDevices(&remotes, wm::SystemHidBackend(), &skipped);
  std::cout << count << (count == 1 ? " remote" : " remotes") << std::endl;
  for (const std::string& path : remotes) std::cout << "  " << path << std::endl;
  for (const wm::THidSkippedDevice& s : skipped) {
    std::cout << "  skipped " << s.path << ": " << s.error.message << std::endl;
  }

  const std::string path = argc > 1 ? argv[1] : (remotes.empty() ? std::string() : remotes.front());
  if (path.empty()) {
    std::cerr << "no remote to connect to" << std::endl;
    return 1;
  }

  // This thread is the main thread of the remote: every event runs here.
  wm::TwmMainThreadQueue mainThread;
  wm::TWiimote remote(mainThread);
  remote.OnButtonDown = [](wm::TwmButton b) { std::cout << "down " << Name(b) << std::endl; };
  remote.OnButtonUp = [](wm::TwmButton b) { std::cout << "up " << Name(b) << std::endl; };
  if (!remote.Connect(path)) {
    std::cerr << "cannot connect to " << path << std::endl;
    return 1;
  }
  std::cout << "connected to " << path << "; Ctrl+C ends" << std::endl;

  std::atomic<bool> stop{false};
  std::thread waiter([&] {
    int signal = 0;
    sigwait(&stops, &signal);
    stop.store(true);
    mainThread.Notify();
  });
  mainThread.RunUntil([&] { return stop.load(); });
  waiter.join();
  remote.Disconnect();
  return 0;
}
