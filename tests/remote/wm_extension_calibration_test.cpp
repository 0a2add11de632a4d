/*
 * Checks how raw extension readings become usable values, in two steps. A block of 16 calibration
 * bytes is parsed into zero points, one-g points and stick ranges, and the parsed result then
 * scales raw readings to g and to stick positions from -1 to 1. A block that cannot be used yields
 * fixed defaults and a Source that says why, so the scaling step works either way. Motion Plus
 * readings need no block: their scale follows from a slow flag for each axis.
 */
#include <kyrrowen/remote/wm_extension_calibration.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace wm {
namespace {

// 14 bytes and a checksum made by hand: byte 14 = sum + 0x55, byte 15 = byte 14 + 0x55.
TwmExtensionCalibrationBlock WithChecksum(std::array<std::uint8_t, 14> head) {
  TwmExtensionCalibrationBlock block{};
  // The sum is kept wider than a byte and only the casts drop the carry, so a total of 0x7D6 is
  // stored as 0xD6.
  unsigned sum = 0x55;
  for (std::size_t i = 0; i < 14; ++i) {
    block[i] = head[i];
    sum += head[i];
  }
  block[14] = static_cast<std::uint8_t>(sum);
  block[15] = static_cast<std::uint8_t>(block[14] + 0x55);
  return block;
}

// A genuine Nunchuk's block: zero-g 0x80 (512 with low bits 0), one-g 0xB3
// with low bits 0b01 on X (717), 0b10 on Y (718), 0b11 on Z (719); the
// sticks 0xE0/0x20/0x80 and 0xE4/0x22/0x7E.
const TwmExtensionCalibrationBlock kNunchukBlock =
    WithChecksum({0x80, 0x80, 0x80, 0x00, 0xB3, 0xB3, 0xB3, 0xE4, 0xE0, 0x20, 0x80, 0xE4, 0x22, 0x7E});

TEST(ExtensionCalibrationTest, TheChecksumIsTheSumPlus0x55ThenThatPlus0x55) {
  EXPECT_TRUE(ExtensionChecksumOk(kNunchukBlock));
  // Sum of the head: 0x80*3 + 0xB3*3 + 0xE4*2 + 0xE0 + 0x20 + 0x80 + 0x22 + 0x7E = 0x781.
  EXPECT_EQ(kNunchukBlock[14], 0xD6);  // 0x781 + 0x55 = 0x7D6
  EXPECT_EQ(kNunchukBlock[15], 0x2B);  // 0xD6 + 0x55 = 0x12B
  // Both ends of the head, then each checksum byte. Flipping bit 0 moves the sum by one, which
  // cannot vanish modulo 256, and damage to a stored checksum byte must be noticed too.
  for (std::size_t i : {std::size_t{0}, std::size_t{13}, std::size_t{14}, std::size_t{15}}) {
    SCOPED_TRACE(i);
    TwmExtensionCalibrationBlock broken = kNunchukBlock;
    broken[i] ^= 0x01;
    EXPECT_FALSE(ExtensionChecksumOk(broken));
  }
}

TEST(ExtensionCalibrationTest, AGoodNunchukBlockGivesTenBitPointsAndSticks) {
  const TwmNunchukCalibration c = ParseNunchukCalibration(kNunchukBlock);
  EXPECT_EQ(c.Source, TwmCalibrationSource::wmcRead);
  EXPECT_EQ(c.Zero, (std::array<std::uint16_t, 3>{512, 512, 512}));
  // Byte 7 is 0xE4, in binary 11 10 01 00: bits 3-2 belong to X, 5-4 to Y and 7-6 to Z. X is
  // therefore 0xB3 * 4 + 1 = 717.
  EXPECT_EQ(c.One, (std::array<std::uint16_t, 3>{717, 718, 719}));
  // The order is maximum, minimum, centre, the same as in the block.
  EXPECT_EQ(c.StickX, (TwmStickCalibration{0xE0, 0x20, 0x80}));
  EXPECT_EQ(c.StickY, (TwmStickCalibration{0xE4, 0x22, 0x7E}));
}

TEST(ExtensionCalibrationTest, UnusableBlocksGiveTheStatedDefaultsWithTheirReason) {
  // Zeros and 0xFF bytes would fail the checksum as well: their heads call for 0x55 and 0x47 in
  // byte 14. Their own Source values must win over wmcChecksum.
  TwmExtensionCalibrationBlock zeros{};
  TwmExtensionCalibrationBlock ffs;
  ffs.fill(0xFF);
  TwmExtensionCalibrationBlock badSum = kNunchukBlock;
  // Byte 14 still matches the head, so this block has to be rejected on byte 15 alone.
  badSum[15] ^= 0x80;
  // Checksums right, ranges empty: one-g equal to zero-g; a centre at the maximum.
  const auto flatAxis =
      WithChecksum({0x80, 0x80, 0x80, 0x00, 0x80, 0xB3, 0xB3, 0x00, 0xE0, 0x20, 0x80, 0xE0, 0x20, 0x80});
  // Only the X stick is flat here, as only the X axis is in flatAxis. One empty range discards the
  // whole block: flatAxis has 716 for Y and Z at one g, yet 712 is expected.
  const auto flatStick =
      WithChecksum({0x80, 0x80, 0x80, 0x00, 0xB3, 0xB3, 0xB3, 0x00, 0xE0, 0x20, 0xE0, 0xE0, 0x20, 0x80});
  const struct {
    std::string name;
    TwmExtensionCalibrationBlock block;
    TwmCalibrationSource source;
  } cases[] = {
      {"all 0x00", zeros, TwmCalibrationSource::wmcAllZero},
      {"all 0xFF", ffs, TwmCalibrationSource::wmcAllFF},
      {"bad checksum", badSum, TwmCalibrationSource::wmcChecksum},
      {"one-g at zero-g", flatAxis, TwmCalibrationSource::wmcDegenerate},
      {"stick centre at its maximum", flatStick, TwmCalibrationSource::wmcDegenerate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TwmNunchukCalibration n = ParseNunchukCalibration(c.block);
    EXPECT_EQ(n.Source, c.source);
    EXPECT_EQ(n.Zero, (std::array<std::uint16_t, 3>{512, 512, 512}));
    EXPECT_EQ(n.One, (std::array<std::uint16_t, 3>{712, 712, 712}));
    EXPECT_EQ(n.StickX, (TwmStickCalibration{224, 32, 128}));
    EXPECT_EQ(n.StickY, (TwmStickCalibration{224, 32, 128}));
    // The defaults calibrate without a division by zero.
    const TwmNunchukState s = CalibrateNunchuk({255, 0, {1023, 0, 512}, false, false}, n);
    // 255 lies 127 above the centre, past the span of 224 - 128 = 96, so it is held at 1. Likewise
    // 0 is held at -1.
    EXPECT_FLOAT_EQ(s.StickX, 1.0f);
    EXPECT_FLOAT_EQ(s.StickY, -1.0f);
    // The default one-g distance is 712 - 512 = 200, so 1023 gives 511 / 200 and 0 gives -512 /
    // 200.
    EXPECT_FLOAT_EQ(s.Accel[0], 2.555f);
    EXPECT_FLOAT_EQ(s.Accel[1], -2.56f);
    EXPECT_FLOAT_EQ(s.Accel[2], 0.0f);
  }
  // The checksum does not depend on what the head bytes mean, so the broken Nunchuk block serves
  // for the Classic parser too.
  for (const auto& block : {zeros, ffs, badSum}) {
    const TwmClassicCalibration c = ParseClassicCalibration(block);
    EXPECT_NE(c.Source, TwmCalibrationSource::wmcRead);
    EXPECT_EQ(c.LeftX, (TwmStickCalibration{224, 32, 128}));
    EXPECT_EQ(c.LeftTriggerZero, 0);
  }
}

TEST(ExtensionCalibrationTest, NunchukStateIsInGAndStickWithinMinusOneToOne) {
  // Each half of a stick has its own span from the centre. X at 0xB0 is 48 of the 96 above 0x80,
  // so 0.5; Y at 0x50 is 46 of the 92 below 0x7E, so -0.5. Acceleration is divided by its own
  // axis's one-g distance (205, 206 or 207) and, unlike the sticks, is not held at one.
  const TwmNunchukCalibration c = ParseNunchukCalibration(kNunchukBlock);
  const struct {
    std::string name;
    TwmNunchukRaw raw;
    float stickX, stickY;
    std::array<float, 3> accel;
  } cases[] = {
      {"at rest, face up", {0x80, 0x7E, {512, 512, 719}, false, true}, 0.0f, 0.0f, {0.0f, 0.0f, 1.0f}},
      {"stick at its extremes", {0xE0, 0x22, {717, 306, 512}, false, false}, 1.0f, -1.0f, {1.0f, -1.0f, 0.0f}},
      {"stick half way", {0xB0, 0x50, {512, 512, 512}, false, false}, 0.5f, -0.5f, {0.0f, 0.0f, 0.0f}},
      {"stick beyond the calibration is held",
       {0xFF, 0x00, {1023, 0, 0}, true, false},
       1.0f,
       -1.0f,
       {511.0f / 205.0f, -512.0f / 206.0f, -512.0f / 207.0f}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const TwmNunchukState s = CalibrateNunchuk(k.raw, c);
    EXPECT_FLOAT_EQ(s.StickX, k.stickX);
    EXPECT_FLOAT_EQ(s.StickY, k.stickY);
    for (std::size_t a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(s.Accel[a], k.accel[a]) << a;
    EXPECT_EQ(s.C, k.raw.C);
    EXPECT_EQ(s.Z, k.raw.Z);
  }
}

TEST(ExtensionCalibrationTest, ClassicBlockScalesSticksAndTriggers) {
  // Left sticks 0xFC/0x04/0x80 (6-bit values times 4), right 0xF8/0x08/0x80
  // (5-bit times 8), triggers at rest 0x10 and 0x18.
  const auto block = WithChecksum({0xFC, 0x04, 0x80, 0xFC, 0x04, 0x80, 0xF8, 0x08, 0x80, 0xF8, 0x08, 0x80, 0x10, 0x18});
  const TwmClassicCalibration c = ParseClassicCalibration(block);
  // Stops the test on any other Source, because the default ranges would make the scaled values
  // below misleading.
  ASSERT_EQ(c.Source, TwmCalibrationSource::wmcRead);
  EXPECT_EQ(c.RightY, (TwmStickCalibration{0xF8, 0x08, 0x80}));
  EXPECT_EQ(c.RightTriggerZero, 0x18);
  TwmClassicRaw raw;
  raw.LeftX = 63;         // 252: held at 1
  raw.LeftY = 1;          // 4: the minimum
  raw.RightX = 16;        // 128: centre
  raw.RightY = 24;        // 192: 64 of the 120 above the centre
  raw.LeftTrigger = 2;    // 16: at rest
  raw.RightTrigger = 31;  // 248: full
  raw.Buttons.Include(TwmClassicButton::wmcHome);
  const TwmClassicState s = CalibrateClassic(raw, c);
  EXPECT_FLOAT_EQ(s.LeftX, 1.0f);
  EXPECT_FLOAT_EQ(s.LeftY, -1.0f);
  EXPECT_FLOAT_EQ(s.RightX, 0.0f);
  EXPECT_FLOAT_EQ(s.RightY, 8.0f / 15.0f);
  EXPECT_FLOAT_EQ(s.LeftTrigger, 0.0f);
  // The block gives a trigger only its rest point, so full travel is the largest raw value, 31 * 8
  // = 248.
  EXPECT_FLOAT_EQ(s.RightTrigger, 1.0f);
  // Buttons pass through unscaled. The mask also fixes the set's layout: a button's bit is 1
  // shifted by its enum value.
  EXPECT_EQ(s.Buttons, TwmClassicButtons(1u << static_cast<int>(TwmClassicButton::wmcHome)));
}

TEST(ExtensionCalibrationTest, MotionPlusSpeedsCountFrom8192AtTheirModesScale) {
  // A true flag selects the slow scale, and each axis follows its own flag. The last row mixes
  // them: -8192 / 20 = -409.6 on a slow axis, 8191 / 20 * 4.5 = 1842.975 on a fast one.
  const struct {
    std::string name;
    TwmMotionPlusRaw raw;
    std::array<float, 3> dps;
  } cases[] = {
      {"at rest", {{8192, 8192, 8192}, {true, true, true}, false}, {0.0f, 0.0f, 0.0f}},
      {"slow: 20 units a degree per second", {{8212, 8172, 8392}, {true, true, true}, false}, {1.0f, -1.0f, 10.0f}},
      {"fast: 4.5 times as many degrees", {{8212, 8172, 8392}, {false, false, false}, false}, {4.5f, -4.5f, 45.0f}},
      {"extremes", {{0, 16383, 8192}, {true, false, true}, false}, {-409.6f, 1842.975f, 0.0f}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const TwmMotionPlusState s = ScaleMotionPlus(k.raw);
    for (std::size_t a = 0; a < 3; ++a) EXPECT_NEAR(s.DegreesPerSecond[a], k.dps[a], 1e-3f) << a;
    EXPECT_EQ(s.Raw, k.raw);
  }
}

}  // namespace
}  // namespace wm
