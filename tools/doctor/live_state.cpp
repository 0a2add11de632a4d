/*
 * Takes a snapshot of what the remote holds and writes it as one line. StateOf fills a TLiveState,
 * and FormatState works from that alone, without asking the remote again. What is not known yet
 * stays marked as such, so the line shows "?" or "no calibration yet" instead of a false zero.
 */
#include "tools/doctor/live_state.h"

#include <cstdio>
#include <string_view>

#include "tools/doctor/extension_text.h"

namespace doctor {
namespace {

// Indexed by the value of TwmButton, so the order must follow that enumeration.
constexpr std::array<std::string_view, wm::kButtonCount> kButtonNames{"A", "B",  "+",    "-",    "Home", "1",
                                                                      "2", "Up", "Down", "Left", "Right"};

std::string Signed(float value) {
  char text[16];
  std::snprintf(text, sizeof text, "%+.2f", static_cast<double>(value));
  return text;
}

}  // namespace

std::string LedText(std::uint8_t leds) {
  std::string text;
  for (int led = 0; led < 4; ++led) {
    if (led > 0) text += ' ';
    // Bit 0 is the first LED: a mask of 5 gives "1 - 3 -".
    text += ((leds >> led) & 1) != 0 ? static_cast<char>('1' + led) : '-';
  }
  return text;
}

TLiveState StateOf(const wm::TCustomWiimote& remote, bool statusSeen) {
  TLiveState state;
  state.Buttons = remote.Buttons();
  const auto& zero = remote.AccelZero();
  const auto& one = remote.AccelOne();
  for (int axis = 0; axis < 3; ++axis) {
    // One value other than zero on any axis is enough to count as calibrated.
    state.Calibrated = state.Calibrated || zero[axis] != 0 || one[axis] != 0;
    state.Accel[axis] = remote.Accel(axis);
  }
  for (int i = 0; i < remote.IRCount() && i < 4; ++i) state.IRPoints.push_back(remote.IRPoints()[i]);
  // Without a status reply both stay empty, which FormatState shows as "?".
  if (statusSeen) {
    state.Battery = remote.Battery();
    state.LEDs = remote.LEDs();
  }
  state.Extension = ExtensionStateText(remote.Extension());
  return state;
}

std::string FormatState(const TLiveState& state) {
  std::string line = "buttons:";
  if (state.Buttons.Empty()) line += " none";
  for (int b = 0; b < wm::kButtonCount; ++b) {
    if (state.Buttons.Contains(static_cast<wm::TwmButton>(b))) line += ' ' + std::string(kButtonNames[b]);
  }
  line += "  accel:";
  if (state.Calibrated) {
    line += " x " + Signed(state.Accel[0]) + " y " + Signed(state.Accel[1]) + " z " + Signed(state.Accel[2]) + " g";
  } else {
    line += " no calibration yet";
  }
  line += "  IR:";
  if (state.IRPoints.empty()) line += " none";
  for (const wm::TwmIRPoint& p : state.IRPoints) line += " (" + std::to_string(p.X) + "," + std::to_string(p.Y) + ")";
  line += "  battery: " + (state.Battery ? std::to_string(*state.Battery) : std::string("?"));
  line += "  LEDs: " + (state.LEDs ? LedText(*state.LEDs) : std::string("?"));
  if (!state.Extension.empty()) line += "  ext: " + state.Extension;
  // StateOf leaves Silent false; its caller has to set it.
  if (state.Silent) line += "  (no reports)";
  return line;
}

}  // namespace doctor
