#include "tools/doctor/watch.h"

#include <chrono>

#include <kyrrowen/remote/wiimote.h>
#include <kyrrowen/remote/wm_extension_reports.h>
#include "tools/doctor/device_text.h"
#include "tools/doctor/last_error.h"
#include "tools/doctor/live_state.h"
#include "tools/doctor/queue_pump.h"

namespace doctor {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kRefresh{100};
constexpr std::chrono::seconds kStatusEvery{1};
// No report for this long marks the line (a remote streams 100 a second).
constexpr std::chrono::seconds kSilence{2};
constexpr std::uint8_t kIRMode = 1;

}  // namespace

bool Watch(const std::string& node, wm::THidBackend& backend, wm::TwmMainThreadQueue& queue,
           const std::function<bool()>& stopRequested, const TWatchOutput& output) {
  wm::TWiimote remote(queue, backend);
  bool statusSeen = false;
  Clock::time_point lastReport = Clock::now();
  remote.OnStatus = [&statusSeen](wm::TObject&) { statusSeen = true; };
  remote.OnNewReport = [&lastReport](const wm::TwmReport&) { lastReport = Clock::now(); };
  // An extension's bytes come with the buttons, acceleration and basic IR
  // in 0x37; without one, 0x33 as the sword has it.
  remote.OnExtensionChanged = [&remote](wm::TObject&) {
    const wm::TwmExtensionKind kind = remote.Extension().Kind();
    const bool data = kind != wm::TwmExtensionKind::wmeNone && kind != wm::TwmExtensionKind::wmeUnknown &&
                      kind != wm::TwmExtensionKind::wmeMotionPlusInactive;
    remote.SetReportingMode(
        data ? wm::ClassOf<wm::TwmInputReportButtonsAccelIRExt6>() : wm::ClassOf<wm::TwmInputReportButtonsAccelIR>(),
        false);
  };

  if (!remote.Connect(node)) {
    const std::string cause = LastErrorText(remote);
    output.Out << "problem: " << node << ": the library cannot connect"
               << (cause.empty() ? "" : " (" + Printable(cause) + ")") << '\n';
    return false;
  }
  remote.SetIRMode(kIRMode);
  // An inactive Motion Plus raises no flag: look for one, then the status
  // report's flag tells of anything else.
  remote.IdentifyExtension();
  remote.RequestStatus();
  output.Out << "watching " << node << (output.Terminal ? " (Ctrl+C ends)" : "") << '\n' << std::flush;

  std::string shown;
  Clock::time_point nextStatus = Clock::now() + kStatusEvery;
  while (!stopRequested()) {
    PumpUntil(queue, stopRequested, Clock::now() + kRefresh);
    const Clock::time_point now = Clock::now();
    if (now >= nextStatus) {
      remote.RequestStatus();
      nextStatus = now + kStatusEvery;
    }
    TLiveState state = StateOf(remote, statusSeen);
    state.Silent = now - lastReport > kSilence;
    const std::string line = FormatState(state);
    if (line == shown) continue;
    shown = line;
    if (output.Terminal) {
      output.Out << '\r' << line << "\x1b[K" << std::flush;
    } else {
      output.Out << line << '\n' << std::flush;
    }
  }
  if (output.Terminal) output.Out << '\n';
  remote.Disconnect();
  return true;
}

}  // namespace doctor
