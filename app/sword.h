// The sword: button A ignites or retracts the blade, a swing while the blade
// is on plays one of the swing sounds and may pulse the rumble motor. Runs
// on the main thread inside the remote's events; reaches the world only
// through TSwordPorts, so it runs without a window.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include <kyrrowen/remote/wm_input_reports.h>
#include "app/program_facts.h"

namespace kyrrowen {

struct TSwordPorts {
  // The remote's calibrated acceleration of axis 0, 1 or 2, in g.
  std::function<float(int axis)> accel;
  // Stores the rumble state and sends it to a connected remote.
  std::function<void(bool on)> setRumble;
  // Starts a sound file by its relative name; returns at once.
  std::function<void(const std::string& fileName)> playSound;
  // Shows `text` as the value of axis 0, 1 or 2.
  std::function<void(int axis, const std::string& text)> showAxis;
  // A report brought new values: ShowAcceleration is due soon.
  std::function<void()> accelReported;
  // The "Rumble on swing" option as it stands now.
  std::function<bool()> rumbleOnSwing;
  // One draw of an index into kSwingSounds.
  std::function<int()> drawSwing;
  // One step of a rumble pulse: wait kPulseStepLength, then handle pending
  // messages.
  std::function<void()> pulseStep;
};

// In g: an axis above kSwingThreshold swings; the detector re-arms once all
// three are below kRestThreshold.
inline constexpr float kSwingThreshold = 2.0f;
inline constexpr float kRestThreshold = 1.0f;
// A rumble pulse: kPulseSteps steps of kPulseStepLength.
inline constexpr int kPulseSteps = 21;
inline constexpr std::chrono::milliseconds kPulseStepLength{10};

class TSword {
 public:
  explicit TSword(TSwordPorts ports, std::string decimalSeparator = ".");

  // Acts on wmbA only.
  void ButtonDown(wm::TwmButton AButton);
  void toggleblade();
  // For every input report: announces the new acceleration through
  // accelReported and runs the swing detector. Returns after the rumble
  // pulse, when one runs.
  void NewReport();
  // Shows the acceleration as it stands now, axis by axis.
  void ShowAcceleration();
  // Rumble on, one pulse, rumble off.
  void rumble();

  bool FBladeOn = false;
  bool FSwinging = false;

 private:
  TSwordPorts FPorts;
  std::string FDecimalSeparator;
};

}  // namespace kyrrowen
