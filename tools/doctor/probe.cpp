/*
 * Connects to one remote through the library, asks for its status, calibration and extension, and
 * turns what came back into findings. The replies arrive as callbacks on the queue, so nothing is
 * known until PumpUntil has run it. The three answers are then judged separately, and one that is
 * missing does not hide the others.
 */
#include "tools/doctor/probe.h"

#include <kyrrowen/remote/main_thread_queue.h>
#include <kyrrowen/remote/wiimote.h>
#include "tools/doctor/extension_text.h"
#include "tools/doctor/last_error.h"
#include "tools/doctor/live_state.h"
#include "tools/doctor/queue_pump.h"

namespace doctor {
namespace {

using Clock = std::chrono::steady_clock;

std::string Axes(const wm::TCustomWiimote::TAxes& axes) {
  return std::to_string(axes[0]) + " " + std::to_string(axes[1]) + " " + std::to_string(axes[2]);
}

// All six values at zero count as no calibration; one other than zero is enough to pass.
bool Calibrated(const wm::TCustomWiimote& remote) {
  const auto nonZero = [](const wm::TCustomWiimote::TAxes& a) { return a[0] != 0 || a[1] != 0 || a[2] != 0; };
  return nonZero(remote.AccelZero()) || nonZero(remote.AccelOne());
}

// Adds nothing when the library recorded no error, so the finding stays free of empty brackets.
std::string Because(const std::string& cause) { return cause.empty() ? std::string() : " (last error: " + cause + ")"; }

}  // namespace

std::vector<TFinding> Probe(const std::string& node, wm::THidBackend& backend, std::chrono::milliseconds wait) {
  std::vector<TFinding> out;
  // Declared before the remote that is built on it, so it is destroyed after the remote.
  wm::TwmMainThreadQueue queue;
  wm::TWiimote remote(queue, backend);
  bool status = false;
  bool memoryReply = false;
  remote.OnStatus = [&status](wm::TObject&) { status = true; };
  // The cast picks memory replies out of all reports. A reply to any read sets the flag, not just
  // the calibration's.
  remote.OnNewReport = [&memoryReply](const wm::TwmReport& report) {
    if (dynamic_cast<const wm::TwmInputReportReadMemory*>(&report) != nullptr) memoryReply = true;
  };

  if (!remote.Connect(node)) {
    out.push_back({TLevel::Problem, node + ": the library cannot connect" + Because(LastErrorText(remote)),
                   "run kyrrowen-doctor without --probe to see why"});
    return out;
  }
  // The calibration read went out with Connect; the status request follows,
  // and its extension flag starts the extension's identification (an
  // inactive Motion Plus, which raises no flag, is looked for first).
  remote.IdentifyExtension();
  remote.RequestStatus();
  // Ends early once all three answers are in. The returned value is not needed, as each condition
  // is looked at again below to name what is missing.
  PumpUntil(
      queue, [&] { return status && memoryReply && !remote.Extension().Identifying(); }, Clock::now() + wait);

  const std::string waited = std::to_string(wait.count()) + " ms";
  const std::string again = "connect the remote again (press 1 and 2), then run kyrrowen-doctor --probe again";
  if (status) {
    out.push_back(
        {TLevel::Ok,
         node + ": status reply: battery " + std::to_string(remote.Battery()) + ", LEDs " + LedText(remote.LEDs()),
         {}});
  } else {
    out.push_back(
        {TLevel::Problem, node + ": no status reply within " + waited + Because(LastErrorText(remote)), again});
  }
  if (Calibrated(remote)) {
    out.push_back({TLevel::Ok,
                   node + ": calibration: zero g " + Axes(remote.AccelZero()) + ", one g " + Axes(remote.AccelOne()),
                   {}});
  } else if (memoryReply) {
    // A reply came but left both calibration points at zero, so connecting again is not advised,
    // unlike in the case without a reply.
    out.push_back({TLevel::Problem, node + ": the calibration reply holds only zeros",
                   "the remote's memory gives no calibration: Kyrrowen cannot show its acceleration"});
  } else {
    out.push_back(
        {TLevel::Problem, node + ": no calibration reply within " + waited + Because(LastErrorText(remote)), again});
  }
  // Still identifying means that the time ran out. The extension's last error is read only after
  // identification has ended.
  if (remote.Extension().Identifying()) {
    out.push_back({TLevel::Problem, node + ": the extension was not identified within " + waited, again});
  } else if (const wm::TwmExtensionError& e = remote.Extension().LastError();
             e.Kind != wm::TwmExtensionError::TKind::wmxNone) {
    out.push_back({TLevel::Problem,
                   node + ": extension: " + ExtensionProbeText(remote.Extension()) + " (" + e.Message() + ")",
                   "plug the extension in again"});
  } else {
    out.push_back({TLevel::Ok, node + ": extension: " + ExtensionProbeText(remote.Extension()), {}});
  }
  remote.Disconnect();
  return out;
}

}  // namespace doctor
