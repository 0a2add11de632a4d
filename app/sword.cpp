/*
 * Turns button presses and acceleration reports into sounds and rumble, all through FPorts.
 * toggleblade flips FBladeOn, without which NewReport announces the values but detects no swing.
 * FSwinging keeps one swing from sounding again at each report.
 */
#include "app/sword.h"

#include "app/number_format.h"

namespace kyrrowen {

TSword::TSword(TSwordPorts ports, std::string decimalSeparator)
    : FPorts(std::move(ports)), FDecimalSeparator(std::move(decimalSeparator)) {}

void TSword::ButtonDown(wm::TwmButton AButton) {
  if (AButton == wm::TwmButton::wmbA) toggleblade();
}

void TSword::toggleblade() {
  if (!FBladeOn) {
    FPorts.playSound(kIgniteSound);
    FBladeOn = true;
  } else {
    FPorts.playSound(kRetractSound);
    FBladeOn = false;
  }
}

void TSword::NewReport() {
  const float x = FPorts.accel(0);
  const float y = FPorts.accel(1);
  const float z = FPorts.accel(2);
  FPorts.accelReported();

  if (!FBladeOn) return;
  // Two thresholds hold a swing together: 2.3 g on one axis starts it, 1.5 g keeps it going, and
  // it ends once all three are below 1 g.
  if (!FSwinging) {
    if (!(x > kSwingThreshold || y > kSwingThreshold || z > kSwingThreshold)) return;
    const char* const sound = kSwingSounds.at(static_cast<std::size_t>(FPorts.drawSwing()));
    // Set before rumble, whose pulseStep handles pending messages: a report that comes in there
    // finds the swing already begun.
    FSwinging = true;
    FPorts.playSound(sound);
    if (FPorts.rumbleOnSwing()) rumble();
  } else if (!(x >= kRestThreshold || y >= kRestThreshold || z >= kRestThreshold)) {
    FSwinging = false;
  }
}

void TSword::ShowAcceleration() {
  for (int axis = 0; axis < 3; ++axis) FPorts.showAxis(axis, FormatGeneral(FPorts.accel(axis), FDecimalSeparator));
}

void TSword::rumble() {
  FPorts.setRumble(true);
  for (int step = 0; step < kPulseSteps; ++step) FPorts.pulseStep();
  FPorts.setRumble(false);
}

}  // namespace kyrrowen
