// Connects to the remote named on the command line (or to the first one
// found) and prints the stick and the C and Z buttons of the Nunchuk
// plugged into it, a line each time they change, until Ctrl+C.
//
//   nunchuk [/dev/hidrawN]

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <kyrrowen/remote/main_thread_queue.h>
#include <kyrrowen/remote/wiimote.h>
#include <kyrrowen/remote/wm_device_connection.h>
#include <kyrrowen/remote/wm_extension_reports.h>

namespace {

std::string Line(const wm::TwmNunchukState& n) {
  char text[64];
  std::snprintf(text, sizeof text, "stick %+.2f %+.2f  C %s  Z %s", static_cast<double>(n.StickX),
                static_cast<double>(n.StickY), n.C ? "down" : "up", n.Z ? "down" : "up");
  return text;
}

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
  wm::TwmDeviceConnection::EnumerateDevices(&remotes, wm::SystemHidBackend());
  const std::string path = argc > 1 ? argv[1] : (remotes.empty() ? std::string() : remotes.front());
  if (path.empty()) {
    std::cerr << "no remote to connect to" << std::endl;
    return 1;
  }

  // This thread is the main thread of the remote: every event runs here.
  wm::TwmMainThreadQueue mainThread;
  wm::TWiimote remote(mainThread);
  std::string shown;
  remote.OnExtensionChanged = [&](wm::TObject&) {
    std::cout << "extension: " << wm::ExtensionKindName(remote.Extension().Kind()) << std::endl;
    shown.clear();
  };
  remote.OnExtensionError = [](const wm::TwmExtensionError& e) {
    std::cerr << "extension: " << e.Message() << std::endl;
  };
  remote.OnNewReport = [&](const wm::TwmReport&) {
    if (!wm::CarriesNunchukData(remote.Extension().Kind()) || remote.Extension().DataCount() == 0) return;
    const std::string line = Line(remote.Extension().Nunchuk());
    if (line == shown) return;
    shown = line;
    std::cout << line << std::endl;
  };
  if (!remote.Connect(path)) {
    std::cerr << "cannot connect to " << path << std::endl;
    return 1;
  }
  // Buttons and 8 extension bytes, on every change; the status reply's flag
  // tells whether a Nunchuk is plugged in.
  remote.SetReportingMode(wm::ClassOf<wm::TwmInputReportButtonsExt8>(), false);
  remote.RequestStatus();
  std::cout << "connected to " << path << "; plug a Nunchuk in; Ctrl+C ends" << std::endl;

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
