#include "tests/vm/virtual_remote/scripted_remote.h"

namespace vremote {

TScriptedRemote::TScriptedRemote(const TRemoteOptions& options, std::chrono::milliseconds pulseCut)
    : FScript(TRemoteScript::Parse(options.Script)),
      FLogInputs(options.LogInputs),
      FNotifyPath(options.NotifyRumble),
      FPulseCut(pulseCut) {
  if (options.Battery) FModel.SetBattery(*options.Battery);
  FRest = FModel.SampleAt(wmsim::TClock::now());
  if (options.Accel) FRest.Accel = *options.Accel;
  FModel.SetSample(FRest);
  FModel.SetExtensionInput(ExtensionInput());
}

void TScriptedRemote::StartScript(wmsim::TTime now) {
  FScriptStart = now;
  FModel.SetScript(FScript.Samples(FRest, FModel.Calibration()));
  FExtensions.Start(FScript, now);
  if (const auto at = FScript.VanishAt()) {
    FVanishAt = now + std::chrono::duration_cast<wmsim::TClock::duration>(std::chrono::duration<double>(*at));
  }
}

bool TScriptedRemote::TakeVanish(wmsim::TTime now) {
  if (!FVanishAt || now < *FVanishAt) return false;
  FVanishAt.reset();
  return true;
}

void TScriptedRemote::ApplyExtensions(wmsim::TTime now, TEventLog& log) {
  for (const std::string& done : FExtensions.Apply(FModel, now)) log.Line(now, done);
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
  if (FMotorStopped && now - *FMotorStopped < FPulseCut) return;
  ++FRumbles;
  if (FNotifyPath.empty()) return;
  if (!FNotice.is_open()) FNotice.open(FNotifyPath, std::ios::app);
  FNotice << "rumble " << FRumbles << std::endl;
}

void TScriptedRemote::SendDueInputs(wmsim::TTime now,
                                    const std::function<bool(std::span<const std::uint8_t>)>& send,
                                    TEventLog& log) {
  while (auto report = FModel.TakeDueInput(now)) {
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
  sooner(FVanishAt);
  sooner(FExtensions.Next());
  return wake;
}

}  // namespace vremote
