// kyrrowen-doctor.exe: says why Kyrrowen cannot find or open a Wii Remote on
// Windows, and pairs one with --pair. Everything runs on the main thread;
// the library's reader thread hands its reports over through the main-thread
// queue, which the doctor pumps.
#include <io.h>
#include <windows.h>

#include <chrono>
#include <iostream>
#include <string_view>
#include <vector>

#include <kyrrowen/remote/hid_backend.h>
#include <kyrrowen/remote/main_thread_queue.h>
#include "tools/doctor/probe.h"
#include "tools/doctor/report.h"
#include "tools/doctor/result.h"
#include "tools/doctor/watch.h"
#include "tools/doctor/windows/bluetooth_functions.h"
#include "tools/doctor/windows/bluetooth_survey.h"
#include "tools/doctor/windows/console_stop.h"
#include "tools/doctor/windows/hid_listing.h"
#include "tools/doctor/windows/pairing.h"
#include "tools/doctor/windows/windows_findings.h"
#include "tools/doctor/windows/windows_options.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long --pair waits for the remote's HID interface, and how often it
// looks.
constexpr std::chrono::seconds kInterfaceWait{30};
constexpr DWORD kListingEveryMs = 500;

// A console that redraws a line in place: the terminal sequences switched on.
bool RedrawingConsole() {
  // Descriptor 1 is standard output: redirected to a file or pipe, it gets no terminal sequences.
  if (_isatty(1) == 0) return false;
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // Adds the flag to the mode already set. A console that does not know it refuses the call, and
  // the answer is then false.
  return GetConsoleMode(out, &mode) && SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

// Returns the process's exit code: 1 when the functions are not bound or the pairing fails,
// otherwise what PrintResult gives for the one new interface.
int PairRemote(const doctor::TBluetoothLibrary& library, const doctor::TWindowsOptions& options, bool colour) {
  // Flushed after each finding, because the next step can block for seconds and the user has to
  // read the prompt before it does.
  const auto print = [colour](const doctor::TFinding& finding) {
    std::cout << doctor::FormatFinding(finding, colour) << '\n' << std::flush;
  };
  if (!library.Bound()) {
    print({doctor::TLevel::Problem, "the Bluetooth functions cannot be had: " + library.Failure(),
           "Windows' Bluetooth support is missing or damaged: install the adapter's driver"});
    std::cout << "result: no remote was paired\n";
    return 1;
  }
  wm::THidBackend& backend = wm::SystemHidBackend();
  const Clock::time_point deadline = Clock::now() + kInterfaceWait;
  const doctor::TPairingSystem system{library.Functions(),
                                      [&backend] {
                                        // Pairing needs only the paths, so the devices the backend
                                        // skipped are dropped here.
                                        std::vector<wm::THidSkippedDevice> skipped;
                                        return doctor::ListRemotes(backend, skipped);
                                      },
                                      [&backend](const std::string& path, std::string& error) {
                                        wm::THidError cause;
                                        // Only whether it opens counts here; the code and message
                                        // of a refusal become the text that Pair puts into its
                                        // finding.
                                        if (backend.Open(path, cause)) return true;
                                        error = "error " + std::to_string(cause.code) + ": " + cause.message;
                                        return false;
                                      },
                                      [deadline] {
                                        // The deadline is tested before the sleep, so the sleep
                                        // that ends last is still followed by one more reading of
                                        // the list.
                                        if (Clock::now() >= deadline) return false;
                                        Sleep(kListingEveryMs);
                                        return true;
                                      }};
  const doctor::TPairingResult paired = doctor::Pair(system, options.Button, print, options.SearchSeconds);
  if (!paired.Paired) {
    std::cout << "result: no remote was paired\n";
    return 1;
  }
  return doctor::PrintResult(std::cout, {paired.Interface});
}

}  // namespace

int main(int argc, char** argv) {
  // Leaves out the program's name. The views point into argv, which lasts as long as main.
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const doctor::TWindowsOptions options = doctor::ParseWindowsOptions(args);
  if (!options.Common.Error.empty()) {
    std::cerr << "kyrrowen-doctor: " << options.Common.Error << "\n"
              << "Try kyrrowen-doctor --help.\n";
    // Wrong usage exits with 2, which keeps it apart from the 1 of a pairing that failed.
    return 2;
  }
  if (options.Common.Help) {
    std::cout << doctor::WindowsHelpText();
    return 0;
  }
  // Device names come in UTF-8.
  SetConsoleOutputCP(CP_UTF8);
  const bool colour = doctor::ColourFor(1);
  // Has to outlive every call through Functions(), since its destructor lets the library go; here
  // it lasts until main returns.
  const doctor::TBluetoothLibrary library;
  // --pair ends here: the survey, --probe and --watch do not run with it.
  if (options.Pair) return PairRemote(library, options, colour);

  // When nothing is bound, Failure() is not empty and the survey returns before it calls any of
  // the unset functions.
  const doctor::TBluetoothFacts bluetooth = doctor::SurveyBluetooth(library.Functions(), library.Failure());
  const doctor::THidListing hid = doctor::ListHid(wm::SystemHidBackend());
  doctor::PrintFindings(std::cout, doctor::WindowsFindings(bluetooth, hid), colour);
  const std::vector<std::string>& openable = hid.Remotes;

  // Probes each remote in the listing, one after the other, before --watch starts.
  if (options.Common.Probe) {
    for (const std::string& path : openable) {
      doctor::PrintFindings(std::cout, doctor::Probe(path, wm::SystemHidBackend()), colour);
    }
  }
  if (options.Common.Watch && openable.empty()) {
    doctor::PrintFindings(
        std::cout,
        {{doctor::TLevel::Note, "--watch has no remote to watch",
          "connect one (the lines above say what is missing), then run kyrrowen-doctor --watch again"}},
        colour);
  } else if (options.Common.Watch) {
    // Declared before `stop`, so it is destroyed after it: the handler is unregistered while the
    // queue it notifies still exists.
    wm::TwmMainThreadQueue queue;
    // The callback runs on the system's handler thread, so it only notifies the queue; the watch
    // itself learns of the stop through Requested().
    const doctor::TConsoleStop stop([&queue] { queue.Notify(); });
    // Only the first remote listed is watched, even when several open.
    doctor::Watch(openable.front(), wm::SystemHidBackend(), queue, [&stop] { return stop.Requested(); },
                  {std::cout, RedrawingConsole()});
  }
  // Uses the listing made at the start, so a remote that went away during --probe or --watch is
  // still in the result.
  return doctor::PrintResult(std::cout, openable);
}
