// kyrrowen-doctor: says why Kyrrowen cannot find or open a Wii Remote.
// Everything runs on the main thread; the library's reader thread hands its
// reports over through the main-thread queue, which the doctor pumps.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string_view>
#include <vector>

#include <kyrrowen/remote/hid_backend.h>
#include <kyrrowen/remote/main_thread_queue.h>
#include "tools/doctor/bluetooth_survey.h"
#include "tools/doctor/findings.h"
#include "tools/doctor/node_access.h"
#include "tools/doctor/options.h"
#include "tools/doctor/pair.h"
#include "tools/doctor/probe.h"
#include "tools/doctor/report.h"
#include "tools/doctor/result.h"
#include "tools/doctor/sound_findings.h"
#include "tools/doctor/sound_survey.h"
#include "tools/doctor/stop_signals.h"
#include "tools/doctor/survey.h"
#include "tools/doctor/watch.h"

#ifndef KYRROWEN_UDEV_RULE_NAME
#error "the build names the udev rule's file"
#endif
#ifndef KYRROWEN_SOUNDS_FROM_BIN
#error "the build names the installed sounds' folder"
#endif

// Returns 2 for a wrong command line and 0 for help; after that the status comes from PairCommand
// or PrintResult. The findings themselves do not change it.
int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const doctor::TOptions options = doctor::ParseOptions(args);
  // Tested before Help, so "--help --bogus" prints the error and returns 2.
  if (!options.Error.empty()) {
    std::cerr << "kyrrowen-doctor: " << options.Error << "\n"
              << "Try kyrrowen-doctor --help.\n";
    return 2;
  }
  if (options.Help) {
    std::cout << doctor::HelpText();
    return 0;
  }

  const std::string ruleName = KYRROWEN_UDEV_RULE_NAME;
  const bool colour = doctor::ColourFor(STDOUT_FILENO);
  const doctor::TRoots roots = options.Root ? doctor::TRoots::Under(*options.Root) : doctor::TRoots{};
  // Runs before the branch for --pair too, because PairCommand needs the survey's radios.
  const doctor::TSurvey survey = doctor::Survey(roots, doctor::SystemNodeAccess(), ruleName);
  // The right-hand path has no leading slash on purpose: joining an absolute path would drop the
  // root. With /tmp/x it gives /tmp/x/etc/bluetooth/input.conf.
  const std::filesystem::path inputConf =
      options.Root ? *options.Root / "etc/bluetooth/input.conf" : std::filesystem::path(doctor::kInputConf);
  if (options.Pair) {
    return doctor::PairCommand(roots, inputConf, survey.BluetoothRadios, options.SearchSeconds, colour, std::cout);
  }
  doctor::PrintFindings(std::cout, doctor::Findings(survey, ruleName), colour);
  doctor::PrintFindings(std::cout, doctor::SystemBluetoothFindings(inputConf), colour);
  const std::vector<std::string> openable = doctor::OpenableNodes(survey);
  // With an error code, a failed read gives an empty path instead of an exception.
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  doctor::PrintFindings(std::cout,
                        doctor::SoundFindings(doctor::SoundServer(),
                                              doctor::SoundFiles(doctor::SoundFolder(self, KYRROWEN_SOUNDS_FROM_BIN))),
                        colour);

  if (options.Probe) {
    for (const std::string& node : openable) {
      doctor::PrintFindings(std::cout, doctor::Probe(node, wm::SystemHidBackend()), colour);
    }
  }

  // Watching takes openable.front(), so an empty list must be caught here. The run still goes on
  // to PrintResult.
  if (options.Watch && openable.empty()) {
    doctor::PrintFindings(
        std::cout,
        {{doctor::TLevel::Note, "--watch has no remote to watch",
          "connect one (the lines above say what is missing), then run kyrrowen-doctor --watch again"}},
        colour);
  } else if (options.Watch) {
    // Declared before the stop object, whose callback holds a reference to it: locals are
    // destroyed in reverse order, so the queue outlives the callback.
    wm::TwmMainThreadQueue queue;
    // Before the library starts its reader thread.
    const doctor::TStopSignals stop([&queue] { queue.Notify(); });
    // Only the first node is watched, while --probe goes through them all.
    doctor::Watch(openable.front(), wm::SystemHidBackend(), queue, [&stop] { return stop.Requested(); },
                  {std::cout, ::isatty(STDOUT_FILENO) == 1});
  }

  // Judges by the list made from the survey; a failed probe does not alter it.
  return doctor::PrintResult(std::cout, openable);
}
