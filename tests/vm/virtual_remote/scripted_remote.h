// The simulated remote's model as both virtual remotes drive it: at rest
// with the options' battery and acceleration, its script started at a time
// the transport picks, its extension plugged and unplugged on the script's
// timeline, its output reports taken in with the motor's changes logged,
// and its due input reports sent. Called from the remote's one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tests/sim/remote_model.h"
#include "tests/vm/virtual_remote/event_log.h"
#include "tests/vm/virtual_remote/remote_options.h"
#include "tests/vm/virtual_remote/remote_script.h"

namespace vremote {

class TScriptedRemote {
 public:
  // A motor off for less than `pulseCut` and on again goes on with its pulse
  // for --notify-rumble; zero counts every start. With `waits` the script
  // holds at each `wait` until Go(); without, it plays as one. Throws
  // TScriptError for a script it cannot read.
  TScriptedRemote(const TRemoteOptions& options, std::chrono::milliseconds pulseCut, bool waits);

  wmsim::TRemoteModel& Model() { return FModel; }

  // Script time 0 is `now`.
  void StartScript(wmsim::TTime now);
  bool ScriptStarted() const { return FScriptStart.has_value(); }

  // The script's vanishing is due by `now`: reported once.
  bool TakeVanish(wmsim::TTime now);

  // Plugs and unplugs what is due, with "plug" and "unplug" lines, unless
  // the script waits; holds at a wait that is due ("wait <script seconds>")
  // and goes on from one when let ("go <script seconds>").
  void Advance(wmsim::TTime now, TEventLog& log);

  // Lets the script go on at its wait: now, or at the next wait when it
  // does not wait yet. A vanishing, a plug or an unplug comes that much later.
  void Go() { ++FGoes; }

  // An output report to the model: "rumble on" and "rumble off" lines as the
  // motor changes, and "rumble N" to --notify-rumble at each start.
  void Output(std::span<const std::uint8_t> report, wmsim::TTime now, TEventLog& log);

  // Sends each input report due by `now`, counting those `send` took, with
  // an "in" line each with --log-inputs.
  void SendDueInputs(wmsim::TTime now, const std::function<bool(std::span<const std::uint8_t>)>& send, TEventLog& log);
  long Inputs() const { return FInputs; }

  // The next time something falls due: an input report (only while
  // `inputsFlow`), a wait, or (unless waiting) the vanishing or an extension
  // event.
  std::optional<wmsim::TTime> NextWake(bool inputsFlow) const;

 private:
  const TRemoteScript FScript;
  const bool FLogInputs;
  const std::string FNotifyPath;
  const std::chrono::milliseconds FPulseCut;
  wmsim::TRemoteModel FModel;
  wmsim::TSample FRest;
  TExtensionTimeline FExtensions;
  std::optional<wmsim::TTime> FScriptStart;
  std::optional<wmsim::TTime> FVanishAt;
  // The end of the part under way, where the next wait is.
  std::optional<wmsim::TTime> WaitDue() const;

  const bool FWaits;
  std::vector<TRemoteScript::TPart> FParts;  // with waits, once started
  std::size_t FPart = 0;
  std::optional<wmsim::TTime> FPartStart;
  std::optional<wmsim::TTime> FWaitingSince;
  int FGoes = 0;
  std::optional<wmsim::TTime> FMotorStopped;
  // Opened at the first start: opening a FIFO waits for its reader.
  std::ofstream FNotice;
  int FRumbles = 0;
  long FInputs = 0;
};

}  // namespace vremote
