/*
 * Unpacks the six extension bytes into raw fields, without calibration or state. Each controller
 * has a direct form and a form passed through a Motion Plus, where some low bits give way to other
 * data. Pass-through values keep the scale of the direct form, so the same calibration serves
 * both.
 */
#include <kyrrowen/remote/wm_extension_decode.h>

namespace wm {
namespace {

// True for a pressed button, as these bits are 0 while held.
bool Low(std::uint8_t byte, int bit) { return ((byte >> bit) & 1u) == 0; }

struct ClassicBit {
  std::size_t byte;
  int bit;
  TwmClassicButton button;
};

// The button bits both forms share (pressed when 0).
constexpr ClassicBit kClassicBits[] = {
    {4, 7, TwmClassicButton::wmcRight}, {4, 6, TwmClassicButton::wmcDown}, {4, 5, TwmClassicButton::wmcL},
    {4, 4, TwmClassicButton::wmcMinus}, {4, 3, TwmClassicButton::wmcHome}, {4, 2, TwmClassicButton::wmcPlus},
    {4, 1, TwmClassicButton::wmcR},     {5, 7, TwmClassicButton::wmcZL},   {5, 6, TwmClassicButton::wmcB},
    {5, 5, TwmClassicButton::wmcY},     {5, 4, TwmClassicButton::wmcA},    {5, 3, TwmClassicButton::wmcX},
    {5, 2, TwmClassicButton::wmcZR},
};

// Right stick and triggers, in the same bits in both forms.
void DecodeClassicCommon(TwmExtensionData d, TwmClassicRaw& raw) {
  // Five bits from three bytes: two from d[0], two from d[1], one from d[2]. With 0x80, 0x40 and
  // 0x80 that is 16 + 2 + 1 = 19.
  raw.RightX = static_cast<std::uint8_t>(((d[0] >> 6) << 3) | ((d[1] >> 6) << 1) | (d[2] >> 7));
  raw.RightY = d[2] & 0x1F;
  raw.LeftTrigger = static_cast<std::uint8_t>((((d[2] >> 5) & 3u) << 3) | (d[3] >> 5));
  raw.RightTrigger = d[3] & 0x1F;
  for (const auto& b : kClassicBits) {
    if (Low(d[b.byte], b.bit)) raw.Buttons.Include(b.button);
  }
}

}  // namespace

TwmNunchukRaw DecodeNunchuk(TwmExtensionData d) {
  TwmNunchukRaw raw;
  raw.StickX = d[0];
  raw.StickY = d[1];
  for (std::size_t axis = 0; axis < 3; ++axis) {
    raw.Accel[axis] = static_cast<std::uint16_t>((d[2 + axis] << 2) | ((d[5] >> (2 + 2 * axis)) & 3u));
  }
  raw.Z = Low(d[5], 0);
  raw.C = Low(d[5], 1);
  return raw;
}

TwmClassicRaw DecodeClassic(TwmExtensionData d) {
  TwmClassicRaw raw;
  raw.LeftX = d[0] & 0x3F;
  raw.LeftY = d[1] & 0x3F;
  DecodeClassicCommon(d, raw);
  // Left and Up are missing from the shared table because the pass-through form keeps them in bit
  // 0 of d[1] and d[0].
  if (Low(d[5], 1)) raw.Buttons.Include(TwmClassicButton::wmcLeft);
  if (Low(d[5], 0)) raw.Buttons.Include(TwmClassicButton::wmcUp);
  return raw;
}

TwmMotionPlusRaw DecodeMotionPlus(TwmExtensionData d) {
  TwmMotionPlusRaw raw;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    // Fourteen bits, six of them above the low byte; the shift drops the flag bits read below.
    // 0x7C and 0x40 give 7936 + 64 = 8000.
    raw.Speed[axis] = static_cast<std::uint16_t>(((d[3 + axis] >> 2) << 8) | d[axis]);
  }
  raw.Slow[kYaw] = (d[3] & 0x02) != 0;
  raw.Slow[kPitch] = (d[3] & 0x01) != 0;
  raw.Slow[kRoll] = (d[4] & 0x02) != 0;
  raw.ExtensionPlugged = (d[4] & 0x01) != 0;
  return raw;
}

// Meaningful just for the combined kinds: in a direct Classic report the same bit is the Left
// button.
bool IsMotionPlusData(TwmExtensionData d) { return (d[5] & 0x02) != 0; }

TwmNunchukRaw DecodeNunchukPassThrough(TwmExtensionData d) {
  TwmNunchukRaw raw;
  raw.StickX = d[0];
  raw.StickY = d[1];
  raw.Accel[0] = static_cast<std::uint16_t>((d[2] << 2) | (((d[5] >> 4) & 1u) << 1));
  raw.Accel[1] = static_cast<std::uint16_t>((d[3] << 2) | (((d[5] >> 5) & 1u) << 1));
  // The lowest bit is not sent and stays 0. For this axis d[4] gives seven bits and d[5] two: 0x81
  // and 0xC0 make 512 + 6 = 518.
  raw.Accel[2] = static_cast<std::uint16_t>(((d[4] >> 1) << 3) | (((d[5] >> 6) & 3u) << 1));
  raw.Z = Low(d[5], 2);
  raw.C = Low(d[5], 3);
  return raw;
}

TwmClassicRaw DecodeClassicPassThrough(TwmExtensionData d) {
  TwmClassicRaw raw;
  // Bit 0 holds a button here, so it is masked out of the stick value.
  raw.LeftX = d[0] & 0x3E;
  raw.LeftY = d[1] & 0x3E;
  DecodeClassicCommon(d, raw);
  if (Low(d[1], 0)) raw.Buttons.Include(TwmClassicButton::wmcLeft);
  if (Low(d[0], 0)) raw.Buttons.Include(TwmClassicButton::wmcUp);
  return raw;
}

}  // namespace wm
