/*
 * Plays a parsed script on the remote's model, with every time passed in by the caller.
 * StartScript fixes the script's zero; after that the caller loops over Advance, TakeVanish and
 * SendDueInputs and sleeps until NextWake. With waits, the samples go to the model one part at a
 * time, and each hold pushes back the vanishing and the extension events still to come. Output
 * runs beside this and turns the motor's changes into log lines and pulse notices.
 */
#include "tests/vm/virtual_remote/scripted_remote.h"

#include <utility>

namespace vremote {

namespace {

wmsim::TTime After(wmsim::TTime t, double seconds) {
  return t + std::chrono::duration_cast<wmsim::TClock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

TScriptedRemote::TScriptedRemote(const TRemoteOptions& options, std::chrono::milliseconds pulseCut, bool waits)
    : FScript(TRemoteScript::Parse(options.Script)),
      FLogInputs(options.LogInputs),
      FNotifyPath(options.NotifyRumble),
      FPulseCut(pulseCut),
      FWaits(waits) {
  if (options.Battery) FModel.SetBattery(*options.Battery);
  // The resting sample is read from the model and then given the acceleration option. StartScript
  // builds every script sample on it.
  FRest = FModel.SampleAt(wmsim::TClock::now());
  if (options.Accel) FRest.Accel = *options.Accel;
  FModel.SetSample(FRest);
  FModel.SetExtensionInput(ExtensionInput());
}

void TScriptedRemote::StartScript(wmsim::TTime now) {
  FScriptStart = now;
  if (FWaits) {
    FParts = FScript.Parts(FRest, FModel.Calibration());
    FPartStart = now;
    // Only the samples are moved out; the part's From stays valid, and WaitDue still needs it.
    FModel.SetScript(std::move(FParts[0].Samples));
  } else {
    FModel.SetScript(FScript.Samples(FRest, FModel.Calibration()));
  }
  FExtensions.Start(FScript, now);
  if (const auto at = FScript.VanishAt()) FVanishAt = After(now, *at);
}

std::optional<wmsim::TTime> TScriptedRemote::WaitDue() const {
  // No wait is due before the start, during a hold, in the last part, or when the script plays as
  // one, since FPartStart is then never set.
  if (!FPartStart || FWaitingSince || FPart + 1 >= FParts.size()) return std::nullopt;
  // Counting from the part's real start keeps earlier holds in the reckoning: parts from 0 and 2 s
  // put the wait 2 s after FPartStart.
  return After(*FPartStart, FParts[FPart + 1].From - FParts[FPart].From);
}

bool TScriptedRemote::TakeVanish(wmsim::TTime now) {
  if (!FVanishAt || now < *FVanishAt) return false;
  FVanishAt.reset();
  return true;
}

void TScriptedRemote::Advance(wmsim::TTime now, TEventLog& log) {
  if (!FWaitingSince) {
    for (const std::string& done : FExtensions.Apply(FModel, now)) log.Line(now, done);
  }
  if (const auto due = WaitDue(); due && now >= *due) {
    FWaitingSince = now;
    log.Line(now, "wait " + std::to_string(FParts[FPart + 1].From));
  }
  // A Go that came early is still counted in FGoes, so a wait just reached passes in this same
  // call with a hold of zero length.
  if (!FWaitingSince || FGoes == 0) return;
  --FGoes;
  ++FPart;
  log.Line(now, "go " + std::to_string(FParts[FPart].From));
  // The hold's length is needed here and for the extensions, so FWaitingSince may be reset only
  // after both.
  if (FVanishAt) *FVanishAt += now - *FWaitingSince;
  FExtensions.Delay(now - *FWaitingSince);
  FWaitingSince.reset();
  FPartStart = now;
  FModel.SetScript(std::move(FParts[FPart].Samples));
}

void TScriptedRemote::Output(std::span<const std::uint8_t> report, wmsim::TTime now, TEventLog& log) {
  const bool rumbled = FModel.Rumble();
  FModel.HandleOutput(report);
  if (FModel.Rumble() == rumbled) return;
  log.Line(now, FModel.Rumble() ? "rumble on" : "rumble off");
  if (!FModel.Rumble()) {
    FMotorStopped = now;
    return;
  }
  // With a cut of 50 ms, a motor back on after 30 ms continues its pulse and is not counted. With
  // a cut of zero the test never holds, so every start counts.
  if (FMotorStopped && now - *FMotorStopped < FPulseCut) return;
  ++FRumbles;
  if (FNotifyPath.empty()) return;
  if (!FNotice.is_open()) FNotice.open(FNotifyPath, std::ios::app);
  // std::endl flushes, so a reader gets the notice at once.
  FNotice << "rumble " << FRumbles << std::endl;
}

void TScriptedRemote::SendDueInputs(wmsim::TTime now, const std::function<bool(std::span<const std::uint8_t>)>& send,
                                    TEventLog& log) {
  while (auto report = FModel.TakeDueInput(now)) {
    // A report the transport refused is not counted but is still logged.
    if (send(*report)) ++FInputs;
    if (FLogInputs) log.Line(now, "in " + Hex(*report));
  }
}

std::optional<wmsim::TTime> TScriptedRemote::NextWake(bool inputsFlow) const {
  std::optional<wmsim::TTime> wake;
  const auto sooner = [&wake](std::optional<wmsim::TTime> t) {
    if (t && (!wake || *t < *wake)) wake = t;
  };
  if (inputsFlow) sooner(FModel.NextDueTime());
  // During a hold these times are not final, as Advance moves them when the script goes on.
  if (!FWaitingSince) sooner(FVanishAt);
  sooner(WaitDue());
  if (!FWaitingSince) sooner(FExtensions.Next());
  return wake;
}

}  // namespace vremote
