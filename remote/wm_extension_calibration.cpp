/*
 * Turns a 16-byte calibration block into ranges, and raw readings into scaled values by means of
 * them. Parsing screens the block, unpacks it and then checks the ranges; at any failure it
 * returns the default calibration with Source naming the reason. The scaling functions divide by
 * these ranges without checking them again, so they rely on that last step. Motion Plus speeds use
 * fixed constants instead of a block.
 */
#include <kyrrowen/remote/wm_extension_calibration.h>

#include <algorithm>

namespace wm {
namespace {

constexpr std::uint8_t kChecksumSalt = 0x55;
constexpr int kTriggerFull = 31 * 8;

bool AllBytes(const TwmExtensionCalibrationBlock& block, std::uint8_t value) {
  return std::all_of(block.begin(), block.end(), [value](std::uint8_t b) { return b == value; });
}

// The reason a block cannot be used, or wmcRead when it can.
TwmCalibrationSource Screen(const TwmExtensionCalibrationBlock& block) {
  if (AllBytes(block, 0x00)) return TwmCalibrationSource::wmcAllZero;
  if (AllBytes(block, 0xFF)) return TwmCalibrationSource::wmcAllFF;
  if (!ExtensionChecksumOk(block)) return TwmCalibrationSource::wmcChecksum;
  return TwmCalibrationSource::wmcRead;
}

TwmStickCalibration Stick(const TwmExtensionCalibrationBlock& block, std::size_t first) {
  return {block[first], block[first + 1], block[first + 2]};
}

// The strict order keeps both divisors in StickValue above zero.
bool Usable(const TwmStickCalibration& s) { return s.Min < s.Centre && s.Centre < s.Max; }

// Each side of the centre has its own scale. With Min 32, Centre 128 and Max 224, a value of 176
// gives 48 / 96 = 0.5, and 16 gives -112 / 96, which is clamped to -1.
float StickValue(int value, const TwmStickCalibration& s) {
  const float v = value >= s.Centre ? static_cast<float>(value - s.Centre) / static_cast<float>(s.Max - s.Centre)
                                    : static_cast<float>(value - s.Centre) / static_cast<float>(s.Centre - s.Min);
  return std::clamp(v, -1.0f, 1.0f);
}

float TriggerValue(int value, std::uint8_t zero) {
  // A rest value of 248 or more leaves no range to divide by, so the trigger becomes a switch that
  // is on only at full travel. Otherwise, with a rest value of 24, a reading of 80 gives 56 / 224
  // = 0.25.
  if (zero >= kTriggerFull) return value >= kTriggerFull ? 1.0f : 0.0f;
  return std::clamp(static_cast<float>(value - zero) / static_cast<float>(kTriggerFull - zero), 0.0f, 1.0f);
}

}  // namespace

std::string_view CalibrationSourceName(TwmCalibrationSource source) {
  switch (source) {
    case TwmCalibrationSource::wmcNotRead:
      return "not read";
    case TwmCalibrationSource::wmcRead:
      return "read";
    case TwmCalibrationSource::wmcAllZero:
      return "all 0x00";
    case TwmCalibrationSource::wmcAllFF:
      return "all 0xFF";
    case TwmCalibrationSource::wmcChecksum:
      return "bad checksum";
    case TwmCalibrationSource::wmcDegenerate:
      break;
  }
  return "empty range";
}

// Both sums wrap at 256. If the first 14 bytes add up to 0xC0, the salt makes 0x115, so byte 14
// must be 0x15 and byte 15 must be 0x6A.
bool ExtensionChecksumOk(const TwmExtensionCalibrationBlock& block) {
  unsigned sum = kChecksumSalt;
  for (std::size_t i = 0; i < 14; ++i) sum += block[i];
  const auto first = static_cast<std::uint8_t>(sum);
  return block[14] == first && block[15] == static_cast<std::uint8_t>(first + kChecksumSalt);
}

TwmNunchukCalibration ParseNunchukCalibration(const TwmExtensionCalibrationBlock& block) {
  TwmNunchukCalibration defaults;
  defaults.Source = Screen(block);
  if (defaults.Source != TwmCalibrationSource::wmcRead) return defaults;
  TwmNunchukCalibration c;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const int shift = static_cast<int>(2 + 2 * axis);
    // Ten-bit values: the high eight bits have a byte of their own, and the low two share byte 3,
    // at shifts 2, 4 and 6 for the three axes. Bytes 0x80 and 0x04 give 512 + 1 = 513 for the
    // first axis. The One values are packed alike in bytes 4 to 7.
    c.Zero[axis] = static_cast<std::uint16_t>((block[axis] << 2) | ((block[3] >> shift) & 3u));
    c.One[axis] = static_cast<std::uint16_t>((block[4 + axis] << 2) | ((block[7] >> shift) & 3u));
  }
  c.StickX = Stick(block, 8);
  c.StickY = Stick(block, 11);
  c.Source = TwmCalibrationSource::wmcRead;
  // CalibrateNunchuk divides by One - Zero, so an equal or reversed pair rejects the whole block.
  const bool axesUsable =
      std::ranges::all_of(std::array<std::size_t, 3>{0, 1, 2}, [&](std::size_t a) { return c.One[a] > c.Zero[a]; });
  if (!axesUsable || !Usable(c.StickX) || !Usable(c.StickY)) {
    defaults.Source = TwmCalibrationSource::wmcDegenerate;
    return defaults;
  }
  return c;
}

TwmClassicCalibration ParseClassicCalibration(const TwmExtensionCalibrationBlock& block) {
  TwmClassicCalibration defaults;
  defaults.Source = Screen(block);
  if (defaults.Source != TwmCalibrationSource::wmcRead) return defaults;
  TwmClassicCalibration c;
  c.LeftX = Stick(block, 0);
  c.LeftY = Stick(block, 3);
  c.RightX = Stick(block, 6);
  c.RightY = Stick(block, 9);
  // The trigger bytes are not part of the range check below, because TriggerValue copes with any
  // value.
  c.LeftTriggerZero = block[12];
  c.RightTriggerZero = block[13];
  c.Source = TwmCalibrationSource::wmcRead;
  if (!Usable(c.LeftX) || !Usable(c.LeftY) || !Usable(c.RightX) || !Usable(c.RightY)) {
    defaults.Source = TwmCalibrationSource::wmcDegenerate;
    return defaults;
  }
  return c;
}

TwmNunchukState CalibrateNunchuk(const TwmNunchukRaw& raw, const TwmNunchukCalibration& c) {
  TwmNunchukState s;
  s.Raw = raw;
  s.StickX = StickValue(raw.StickX, c.StickX);
  s.StickY = StickValue(raw.StickY, c.StickY);
  for (std::size_t axis = 0; axis < 3; ++axis) {
    // Not clamped, unlike the sticks: a reading beyond One gives more than 1, and one below Zero
    // is negative.
    s.Accel[axis] = static_cast<float>(raw.Accel[axis] - c.Zero[axis]) / static_cast<float>(c.One[axis] - c.Zero[axis]);
  }
  s.C = raw.C;
  s.Z = raw.Z;
  return s;
}

TwmClassicState CalibrateClassic(const TwmClassicRaw& raw, const TwmClassicCalibration& c) {
  TwmClassicState s;
  s.Raw = raw;
  // The calibration bytes are on an eight-bit scale, so the six-bit left stick is multiplied by 4
  // and the five-bit right stick and triggers by 8. A left reading of 32 becomes 128.
  s.LeftX = StickValue(raw.LeftX * 4, c.LeftX);
  s.LeftY = StickValue(raw.LeftY * 4, c.LeftY);
  s.RightX = StickValue(raw.RightX * 8, c.RightX);
  s.RightY = StickValue(raw.RightY * 8, c.RightY);
  s.LeftTrigger = TriggerValue(raw.LeftTrigger * 8, c.LeftTriggerZero);
  s.RightTrigger = TriggerValue(raw.RightTrigger * 8, c.RightTriggerZero);
  s.Buttons = raw.Buttons;
  return s;
}

TwmMotionPlusState ScaleMotionPlus(const TwmMotionPlusRaw& raw) {
  TwmMotionPlusState s;
  s.Raw = raw;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    // The slow flag is set per axis, so one sample can mix both scales.
    const float units = raw.Slow[axis] ? kMotionPlusSlowUnitsPerDegree : kMotionPlusFastUnitsPerDegree;
    s.DegreesPerSecond[axis] = static_cast<float>(raw.Speed[axis] - kMotionPlusZero) / units;
  }
  return s;
}

}  // namespace wm
