// Test support: where each of the eleven buttons sits in bytes 1 and 2 of an
// input report, and the bit it has in a button set; by ordinal.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <kyrrowen/remote/wm_input_reports.h>

namespace wmtest {

struct TButtonBit {
  wm::TwmButton button;
  const char* name;
  int byte;
  std::uint8_t mask;
  std::uint16_t bit;  // in TwmButtons
};

inline constexpr std::array<TButtonBit, wm::kButtonCount> kButtonBits{{
    {wm::TwmButton::wmbA, "A", 2, 0x08, 0x0001},
    {wm::TwmButton::wmbB, "B", 2, 0x04, 0x0002},
    {wm::TwmButton::wmbPlus, "Plus", 1, 0x10, 0x0004},
    {wm::TwmButton::wmbMinus, "Minus", 2, 0x10, 0x0008},
    {wm::TwmButton::wmbHome, "Home", 2, 0x80, 0x0010},
    {wm::TwmButton::wmbOne, "One", 2, 0x02, 0x0020},
    {wm::TwmButton::wmbTwo, "Two", 2, 0x01, 0x0040},
    {wm::TwmButton::wmbUp, "Up", 1, 0x08, 0x0080},
    {wm::TwmButton::wmbDown, "Down", 1, 0x04, 0x0100},
    {wm::TwmButton::wmbLeft, "Left", 1, 0x01, 0x0200},
    {wm::TwmButton::wmbRight, "Right", 1, 0x02, 0x0400},
}};

inline const TButtonBit& ButtonBit(wm::TwmButton b) { return kButtonBits[static_cast<std::size_t>(b)]; }
inline std::string ButtonName(wm::TwmButton b) { return ButtonBit(b).name; }

}  // namespace wmtest
