// --watch: the remote's whole held state on one line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <kyrrowen/remote/wiimote.h>

namespace doctor {

struct TLiveState {
  wm::TwmButtons Buttons;
  bool Calibrated = false;
  std::array<float, 3> Accel{};
  std::vector<wm::TwmIRPoint> IRPoints;  // the valid ones
  std::optional<std::uint8_t> Battery;   // nothing before the first status
  std::optional<std::uint8_t> LEDs;      // likewise
  bool Silent = false;                   // no report for a while
  std::string Extension;                 // its decoded state; empty for none
};

// Main thread: what `remote` holds now. `statusSeen` says whether a status
// reply has come, so that battery and LEDs are known.
TLiveState StateOf(const wm::TCustomWiimote& remote, bool statusSeen);

// "1 - 3 -": the lit LEDs of a mask by number, the others as '-'.
std::string LedText(std::uint8_t leds);

// "buttons: A B  accel: x +0.02 y -0.01 z +1.00 g  IR: (512,384)  battery:
// 200  LEDs: 1 - - -", all on one line; "  ext: " and the extension's
// state follow when one is plugged in.
std::string FormatState(const TLiveState& state);

}  // namespace doctor
