// The 6 data bytes of each extension, decoded as they come (uncalibrated):
// the Nunchuk, the Classic Controller and the Motion Plus, and the packed
// forms that a Motion Plus passes through for the extension plugged into it.
// Pure functions; none fails. Every button here is active-low on the wire
// (a 0 bit is pressed) and decoded as true = pressed.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace wm {

using TwmExtensionData = std::span<const std::uint8_t, 6>;

// A Nunchuk: the stick in 8 bits a side, the acceleration in 10 bits.
//   byte 0, 1   stick X, Y
//   byte 2..4   acceleration X, Y, Z bits 9..2
//   byte 5      bit 0 Z, bit 1 C; bits 3-2, 5-4, 7-6: X, Y, Z bits 1..0
struct TwmNunchukRaw {
  std::uint8_t StickX = 0;
  std::uint8_t StickY = 0;
  std::array<std::uint16_t, 3> Accel{};  // 0..1023
  bool C = false;
  bool Z = false;
  friend bool operator==(const TwmNunchukRaw&, const TwmNunchukRaw&) = default;
};

enum class TwmClassicButton : std::uint8_t {
  wmcA,
  wmcB,
  wmcX,
  wmcY,
  wmcL,
  wmcR,
  wmcZL,
  wmcZR,
  wmcPlus,
  wmcMinus,
  wmcHome,
  wmcUp,
  wmcDown,
  wmcLeft,
  wmcRight,
};
inline constexpr int kClassicButtonCount = 15;

// A set of Classic Controller buttons: bit n for the button of ordinal n.
class TwmClassicButtons {
 public:
  constexpr TwmClassicButtons() = default;
  constexpr explicit TwmClassicButtons(std::uint16_t bits) : FBits(bits & 0x7FFF) {}
  constexpr bool Contains(TwmClassicButton b) const { return (FBits >> static_cast<int>(b)) & 1u; }
  constexpr void Include(TwmClassicButton b) { FBits |= static_cast<std::uint16_t>(1u << static_cast<int>(b)); }
  constexpr std::uint16_t Value() const { return FBits; }
  constexpr bool Empty() const { return FBits == 0; }
  friend constexpr bool operator==(TwmClassicButtons, TwmClassicButtons) = default;

 private:
  std::uint16_t FBits = 0;
};

// A Classic Controller (and the Pro):
//   byte 0  bits 7-6 right X bits 4-3; bits 5-0 left X
//   byte 1  bits 7-6 right X bits 2-1; bits 5-0 left Y
//   byte 2  bit 7 right X bit 0; bits 6-5 left trigger bits 4-3; bits 4-0 right Y
//   byte 3  bits 7-5 left trigger bits 2-0; bits 4-0 right trigger
//   byte 4  bit 7..1: right, down, L, minus, home, plus, R (bit 0 is 1)
//   byte 5  bit 7..0: ZL, B, Y, A, X, ZR, left, up
struct TwmClassicRaw {
  std::uint8_t LeftX = 0;         // 0..63
  std::uint8_t LeftY = 0;         // 0..63
  std::uint8_t RightX = 0;        // 0..31
  std::uint8_t RightY = 0;        // 0..31
  std::uint8_t LeftTrigger = 0;   // 0..31
  std::uint8_t RightTrigger = 0;  // 0..31
  TwmClassicButtons Buttons;
  friend bool operator==(const TwmClassicRaw&, const TwmClassicRaw&) = default;
};

// A Motion Plus: the angular speeds in 14 bits, near 8192 at rest.
//   byte 0..2  yaw, roll, pitch bits 7..0
//   byte 3     bits 7-2 yaw bits 13..8; bit 1 yaw slow; bit 0 pitch slow
//   byte 4     bits 7-2 roll bits 13..8; bit 1 roll slow; bit 0 an extension
//              is plugged into the Motion Plus
//   byte 5     bits 7-2 pitch bits 13..8; bit 1 is 1 (Motion Plus data)
struct TwmMotionPlusRaw {
  std::array<std::uint16_t, 3> Speed{};  // yaw, roll, pitch: 0..16383
  std::array<bool, 3> Slow{};            // yaw, roll, pitch in slow mode
  bool ExtensionPlugged = false;
  friend bool operator==(const TwmMotionPlusRaw&, const TwmMotionPlusRaw&) = default;
};
inline constexpr std::size_t kYaw = 0;
inline constexpr std::size_t kRoll = 1;
inline constexpr std::size_t kPitch = 2;

TwmNunchukRaw DecodeNunchuk(TwmExtensionData data);
TwmClassicRaw DecodeClassic(TwmExtensionData data);
TwmMotionPlusRaw DecodeMotionPlus(TwmExtensionData data);

// With an extension in its pass-through, an active Motion Plus sends its own
// data and the extension's by turns, told apart by bit 1 of byte 5: 1 for
// Motion Plus data, 0 for the extension's.
bool IsMotionPlusData(TwmExtensionData data);

// The extension's data in the pass-through form, each value losing its
// lowest bit to make room (so the decoded value's bit 0 is 0):
// Nunchuk:
//   byte 0, 1   stick X, Y
//   byte 2, 3   acceleration X, Y bits 9..2
//   byte 4      bits 7-1 acceleration Z bits 9..3; bit 0 extension plugged
//   byte 5      bits 7-6 Z bits 2..1; bit 5 Y bit 1; bit 4 X bit 1; bit 3 C;
//               bit 2 Z; bits 1-0 are 0
// Classic Controller:
//   byte 0      bits 7-6 right X bits 4-3; bits 5-1 left X bits 5..1; bit 0 up
//   byte 1      bits 7-6 right X bits 2-1; bits 5-1 left Y bits 5..1; bit 0 left
//   byte 2, 3   as in the plain form
//   byte 4      bits 7-1 as in the plain form; bit 0 extension plugged
//   byte 5      bits 7-2 ZL, B, Y, A, X, ZR; bits 1-0 are 0
TwmNunchukRaw DecodeNunchukPassThrough(TwmExtensionData data);
TwmClassicRaw DecodeClassicPassThrough(TwmExtensionData data);

}  // namespace wm
