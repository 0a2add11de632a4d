// An extension's calibration, read as 16 bytes at 0xA40020, and the decoded
// data made calibrated state with it. Pure functions; none fails, and none
// divides by zero: a block that is all 0x00 or all 0xFF (as clones give),
// whose checksum fails, or whose ranges are empty gives the defaults below,
// with the reason kept in Source.
//
// The checksum: byte 14 = (sum of bytes 0..13) + 0x55, byte 15 = byte 14 +
// 0x55, both modulo 256 (the form the public protocol notes give most often;
// they differ in it, and the simulated remote writes this form).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include <kyrrowen/remote/wm_extension_decode.h>

namespace wm {

using TwmExtensionCalibrationBlock = std::array<std::uint8_t, 16>;

enum class TwmCalibrationSource : std::uint8_t {
  wmcNotRead,     // defaults: nothing read yet
  wmcRead,        // from the extension's memory
  wmcAllZero,     // defaults: the block read as all 0x00
  wmcAllFF,       // defaults: the block read as all 0xFF
  wmcChecksum,    // defaults: the checksum failed
  wmcDegenerate,  // defaults: a range in the block was empty or reversed
};
// "not read", "read", "all 0x00", "all 0xFF", "bad checksum", "empty range".
std::string_view CalibrationSourceName(TwmCalibrationSource source);

// A stick axis in 8 bits: Min < Centre < Max once checked.
struct TwmStickCalibration {
  std::uint8_t Max = 224;
  std::uint8_t Min = 32;
  std::uint8_t Centre = 128;
  friend bool operator==(const TwmStickCalibration&, const TwmStickCalibration&) = default;
};

// The Nunchuk's block:
//   bytes 0..2   zero-g X, Y, Z bits 9..2; byte 3 their bits 1..0 (bits 3-2
//                X, 5-4 Y, 7-6 Z, as in the data's byte 5)
//   bytes 4..6   one-g X, Y, Z bits 9..2; byte 7 their bits 1..0
//   bytes 8..10  stick X maximum, minimum, centre; bytes 11..13 stick Y
// Defaults: zero-g 512 and one-g 712 on every axis (10 bits), the sticks as
// TwmStickCalibration's defaults (centre 128, 96 either side).
struct TwmNunchukCalibration {
  std::array<std::uint16_t, 3> Zero{512, 512, 512};
  std::array<std::uint16_t, 3> One{712, 712, 712};
  TwmStickCalibration StickX;
  TwmStickCalibration StickY;
  TwmCalibrationSource Source = TwmCalibrationSource::wmcNotRead;
  friend bool operator==(const TwmNunchukCalibration&, const TwmNunchukCalibration&) = default;
};

// The Classic Controller's block (and the Pro's), every value in 8 bits (a
// 6-bit left stick value is compared times 4, a 5-bit right stick or
// trigger value times 8):
//   bytes 0..2 left X max, min, centre; 3..5 left Y; 6..8 right X; 9..11 right Y
//   byte 12, 13  left and right trigger at rest
// Defaults: every stick as TwmStickCalibration's defaults, triggers at 0.
struct TwmClassicCalibration {
  TwmStickCalibration LeftX;
  TwmStickCalibration LeftY;
  TwmStickCalibration RightX;
  TwmStickCalibration RightY;
  std::uint8_t LeftTriggerZero = 0;
  std::uint8_t RightTriggerZero = 0;
  TwmCalibrationSource Source = TwmCalibrationSource::wmcNotRead;
  friend bool operator==(const TwmClassicCalibration&, const TwmClassicCalibration&) = default;
};

bool ExtensionChecksumOk(const TwmExtensionCalibrationBlock& block);
TwmNunchukCalibration ParseNunchukCalibration(const TwmExtensionCalibrationBlock& block);
TwmClassicCalibration ParseClassicCalibration(const TwmExtensionCalibrationBlock& block);

// Calibrated states. A stick axis is -1 (minimum) .. 0 (centre) .. 1
// (maximum), held within -1..1; a trigger 0 (at rest) .. 1 (full press).
struct TwmNunchukState {
  TwmNunchukRaw Raw;
  float StickX = 0.0f;
  float StickY = 0.0f;
  std::array<float, 3> Accel{};  // in g
  bool C = false;                // pressed
  bool Z = false;
};

struct TwmClassicState {
  TwmClassicRaw Raw;
  float LeftX = 0.0f;
  float LeftY = 0.0f;
  float RightX = 0.0f;
  float RightY = 0.0f;
  float LeftTrigger = 0.0f;
  float RightTrigger = 0.0f;
  TwmClassicButtons Buttons;
};

// The Motion Plus carries no calibration this library reads: speeds count
// from 8192, with one scale per mode. The public protocol notes give slow
// mode as about 20 units per degree per second (their digits differ) and
// fast mode as about 4.5 times the range of slow; so 20 and 20 / 4.5 here.
inline constexpr std::uint16_t kMotionPlusZero = 8192;
inline constexpr float kMotionPlusSlowUnitsPerDegree = 20.0f;
inline constexpr float kMotionPlusFastUnitsPerDegree = 20.0f / 4.5f;

struct TwmMotionPlusState {
  TwmMotionPlusRaw Raw;
  std::array<float, 3> DegreesPerSecond{};  // yaw, roll, pitch
};

TwmNunchukState CalibrateNunchuk(const TwmNunchukRaw& raw, const TwmNunchukCalibration& calibration);
TwmClassicState CalibrateClassic(const TwmClassicRaw& raw, const TwmClassicCalibration& calibration);
TwmMotionPlusState ScaleMotionPlus(const TwmMotionPlusRaw& raw);

}  // namespace wm
