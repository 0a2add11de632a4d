/*
 * Feeds hand-made six-byte reports to the decoders and compares the whole raw struct, so a bit
 * that leaks into a neighbouring field fails the case. Many rows set or clear a single group of
 * bits, which pins down where a field lies. Nunchuk and Classic data each have a plain form and a
 * pass-through form, in which some bits move or are lost. Buttons are active low in both forms,
 * while the Motion Plus flags are active high. A marker bit in the last byte tells Motion Plus
 * data from the rest.
 */
#include <kyrrowen/remote/wm_extension_decode.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace wm {
namespace {

using TData6 = std::array<std::uint8_t, 6>;

// Fixes the length of a braced byte list at six before it becomes the decoders' argument type.
TwmExtensionData View(const TData6& d) { return TwmExtensionData(d); }

// Names the expected buttons, so these rows do not depend on bit positions; the row with all
// fifteen uses a mask instead.
TwmClassicButtons Set(std::initializer_list<TwmClassicButton> buttons) {
  TwmClassicButtons set;
  for (TwmClassicButton b : buttons) set.Include(b);
  return set;
}

// --- Nunchuk ---------------------------------------------------------------

struct TNunchukCase {
  std::string name;
  TData6 bytes;
  // Field order: stick X, stick Y, the three accelerations, the C button, the Z button.
  TwmNunchukRaw expected;
};

TEST(ExtensionDecodeTest, NunchukBytesGiveStickTenBitAccelerationAndActiveLowButtons) {
  // Bytes 2 to 4 are the upper eight bits of the X, Y and Z acceleration, and byte 5 adds two low
  // bits for each in bits 3-2, 5-4 and 7-6. So 0xB4 gives 180 * 4 = 720. The low-bit rows keep
  // bits 1-0 set so that no button reads as pressed: 0x33 is 0x30 for Y plus 0x03.
  const TNunchukCase cases[] = {
      {"at rest, nothing pressed", {0x80, 0x80, 0x80, 0x80, 0xB4, 0x03}, {0x80, 0x80, {512, 512, 720}, false, false}},
      {"both pressed", {0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, {0x80, 0x80, {512, 512, 512}, true, true}},
      {"Z alone (bit 0 low)", {0, 0, 0, 0, 0, 0x02}, {0, 0, {0, 0, 0}, false, true}},
      {"C alone (bit 1 low)", {0, 0, 0, 0, 0, 0x01}, {0, 0, {0, 0, 0}, true, false}},
      {"every bit set: maxima, nothing pressed",
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       {255, 255, {1023, 1023, 1023}, false, false}},
      {"low bits of X only", {0, 0, 0, 0, 0, 0x0F}, {0, 0, {3, 0, 0}, false, false}},
      {"low bits of Y only", {0, 0, 0, 0, 0, 0x33}, {0, 0, {0, 3, 0}, false, false}},
      {"low bits of Z only", {0, 0, 0, 0, 0, 0xC3}, {0, 0, {0, 0, 3}, false, false}},
      {"high bits alone", {0x01, 0xFE, 0x01, 0x40, 0xFF, 0x03}, {0x01, 0xFE, {4, 256, 1020}, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeNunchuk(View(c.bytes)), c.expected);
  }
}

TEST(ExtensionDecodeTest, NunchukPassThroughMovesButtonsAndDropsEachAxisLowestBit) {
  // In byte 5 the Z button is now bit 2 and the C button bit 3; bits 4 and 5 add 2 to X and Y, and
  // bits 7-6 are bits 2-1 of the Z acceleration. Byte 4 gives that axis only seven bits: 0xB4
  // shifted right once is 90, and 90 * 8 = 720. Byte 5 bit 1 stays clear in these rows, since a
  // set bit there marks Motion Plus data.
  const TNunchukCase cases[] = {
      {"nothing pressed, low bits clear",
       {0x80, 0x7F, 0x80, 0x80, 0xB4, 0x0C},
       {0x80, 0x7F, {512, 512, 720}, false, false}},
      {"both pressed", {0, 0, 0, 0, 0, 0x00}, {0, 0, {0, 0, 0}, true, true}},
      {"Z alone (bit 2 low)", {0, 0, 0, 0, 0, 0x08}, {0, 0, {0, 0, 0}, false, true}},
      {"C alone (bit 3 low)", {0, 0, 0, 0, 0, 0x04}, {0, 0, {0, 0, 0}, true, false}},
      {"X bit 1", {0, 0, 0, 0, 0, 0x1C}, {0, 0, {2, 0, 0}, false, false}},
      {"Y bit 1", {0, 0, 0, 0, 0, 0x2C}, {0, 0, {0, 2, 0}, false, false}},
      {"Z bits 2-1", {0, 0, 0, 0, 0, 0xCC}, {0, 0, {0, 0, 6}, false, false}},
      {"Z bits 9-3 and the plugged bit (ignored)", {0, 0, 0, 0, 0xFF, 0x0C}, {0, 0, {0, 0, 1016}, false, false}},
      {"every bit set: maxima, bit 0 lost",
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFC},
       {255, 255, {1022, 1022, 1022}, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeNunchukPassThrough(View(c.bytes)), c.expected);
  }
}

// --- Classic Controller ----------------------------------------------------

struct TClassicCase {
  std::string name;
  TData6 bytes;
  // Field order: left X, left Y, right X, right Y, left trigger, right trigger, buttons.
  TwmClassicRaw expected;
};

// Bytes 4 and 5 with no button pressed.
constexpr std::uint8_t kNone4 = 0xFF;
constexpr std::uint8_t kNone5 = 0xFF;

TEST(ExtensionDecodeTest, ClassicBytesGiveBothSticksTriggersAndFifteenActiveLowButtons) {
  using B = TwmClassicButton;
  // Right X is spread over three bytes: the top two bits of byte 0 give 3 * 8 = 24, those of byte
  // 1 give 3 * 2 = 6, and bit 7 of byte 2 gives 1, together 31. The left trigger is 24 from byte 2
  // plus 7 from byte 3. Each single-button row clears one bit, so two swapped buttons would fail.
  // In the last row byte 4 bit 0 is low as well, yet adds no sixteenth button.
  const TClassicCase cases[] = {
      {"all zero axes, nothing pressed", {0, 0, 0, 0, kNone4, kNone5}, {0, 0, 0, 0, 0, 0, {}}},
      {"left stick maxima", {0x3F, 0x3F, 0, 0, kNone4, kNone5}, {63, 63, 0, 0, 0, 0, {}}},
      {"right X bits 4-3", {0xC0, 0, 0, 0, kNone4, kNone5}, {0, 0, 24, 0, 0, 0, {}}},
      {"right X bits 2-1", {0, 0xC0, 0, 0, kNone4, kNone5}, {0, 0, 6, 0, 0, 0, {}}},
      {"right X bit 0", {0, 0, 0x80, 0, kNone4, kNone5}, {0, 0, 1, 0, 0, 0, {}}},
      {"right Y maximum", {0, 0, 0x1F, 0, kNone4, kNone5}, {0, 0, 0, 31, 0, 0, {}}},
      {"left trigger bits 4-3", {0, 0, 0x60, 0, kNone4, kNone5}, {0, 0, 0, 0, 24, 0, {}}},
      {"left trigger bits 2-0", {0, 0, 0, 0xE0, kNone4, kNone5}, {0, 0, 0, 0, 7, 0, {}}},
      {"right trigger maximum", {0, 0, 0, 0x1F, kNone4, kNone5}, {0, 0, 0, 0, 0, 31, {}}},
      {"every axis at its maximum", {0xFF, 0xFF, 0xFF, 0xFF, kNone4, kNone5}, {63, 63, 31, 31, 31, 31, {}}},
      {"right", {0, 0, 0, 0, 0x7F, kNone5}, {0, 0, 0, 0, 0, 0, Set({B::wmcRight})}},
      {"down", {0, 0, 0, 0, 0xBF, kNone5}, {0, 0, 0, 0, 0, 0, Set({B::wmcDown})}},
      {"L", {0, 0, 0, 0, 0xDF, kNone5}, {0, 0, 0, 0, 0, 0, Set({B::wmcL})}},
      {"minus", {0, 0, 0, 0, 0xEF, kNone5}, {0, 0, 0, 0, 0, 0, Set({B::wmcMinus})}},
      {"home", {0, 0, 0, 0, 0xF7, kNone5}, {0, 0, 0, 0, 0, 0, Set({B::wmcHome})}},
      {"plus", {0, 0, 0, 0, 0xFB, kNone5}, {0, 0, 0, 0, 0, 0, Set({B::wmcPlus})}},
      {"R", {0, 0, 0, 0, 0xFD, kNone5}, {0, 0, 0, 0, 0, 0, Set({B::wmcR})}},
      {"byte 4 bit 0 is no button", {0, 0, 0, 0, 0xFE, kNone5}, {0, 0, 0, 0, 0, 0, {}}},
      {"ZL", {0, 0, 0, 0, kNone4, 0x7F}, {0, 0, 0, 0, 0, 0, Set({B::wmcZL})}},
      {"B", {0, 0, 0, 0, kNone4, 0xBF}, {0, 0, 0, 0, 0, 0, Set({B::wmcB})}},
      {"Y", {0, 0, 0, 0, kNone4, 0xDF}, {0, 0, 0, 0, 0, 0, Set({B::wmcY})}},
      {"A", {0, 0, 0, 0, kNone4, 0xEF}, {0, 0, 0, 0, 0, 0, Set({B::wmcA})}},
      {"X", {0, 0, 0, 0, kNone4, 0xF7}, {0, 0, 0, 0, 0, 0, Set({B::wmcX})}},
      {"ZR", {0, 0, 0, 0, kNone4, 0xFB}, {0, 0, 0, 0, 0, 0, Set({B::wmcZR})}},
      {"left", {0, 0, 0, 0, kNone4, 0xFD}, {0, 0, 0, 0, 0, 0, Set({B::wmcLeft})}},
      {"up", {0, 0, 0, 0, kNone4, 0xFE}, {0, 0, 0, 0, 0, 0, Set({B::wmcUp})}},
      {"all fifteen", {0, 0, 0, 0, 0x00, 0x00}, {0, 0, 0, 0, 0, 0, TwmClassicButtons(0x7FFF)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeClassic(View(c.bytes)), c.expected);
  }
}

TEST(ExtensionDecodeTest, ClassicPassThroughMovesUpAndLeftAndDropsTheLeftStickLowestBit) {
  using B = TwmClassicButton;
  // Nothing pressed: up and left high in bytes 0 and 1, byte 5 bits 1-0 clear.
  const TClassicCase cases[] = {
      {"nothing pressed", {0x01, 0x01, 0, 0, kNone4, 0xFC}, {0, 0, 0, 0, 0, 0, {}}},
      {"left stick maxima lose bit 0", {0x3F, 0x3F, 0, 0, kNone4, 0xFC}, {62, 62, 0, 0, 0, 0, {}}},
      {"up in byte 0 bit 0", {0x00, 0x01, 0, 0, kNone4, 0xFC}, {0, 0, 0, 0, 0, 0, Set({B::wmcUp})}},
      {"left in byte 1 bit 0", {0x01, 0x00, 0, 0, kNone4, 0xFC}, {0, 0, 0, 0, 0, 0, Set({B::wmcLeft})}},
      {"ZR, byte 5 bits 1-0 are no buttons", {0x01, 0x01, 0, 0, kNone4, 0xF8}, {0, 0, 0, 0, 0, 0, Set({B::wmcZR})}},
      {"right stick and triggers as in the plain form",
       {0xC1, 0xC1, 0xFF, 0xFF, kNone4, 0xFC},
       {0, 0, 31, 31, 31, 31, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeClassicPassThrough(View(c.bytes)), c.expected);
  }
}

// --- Motion Plus -----------------------------------------------------------

struct TMotionPlusCase {
  std::string name;
  TData6 bytes;
  // Field order: the three speeds, their slow flags, both as yaw, roll, pitch, then the extension
  // flag.
  TwmMotionPlusRaw expected;
};

TEST(ExtensionDecodeTest, MotionPlusBytesGiveFourteenBitSpeedsAndTheirSlowFlags) {
  // Bits 7-2 of bytes 3 to 5 are the upper six bits of the speeds: 0x83 gives 32, and 32 * 256 =
  // 8192. The bits below are flags and must not reach the speed. In the last row 0x0E is 3 above
  // the marker bit, so with the low byte 0x03 the speed is 0x303; a different value on each axis
  // exposes swapped bytes.
  const TMotionPlusCase cases[] = {
      {"at rest, all slow", {0x00, 0x00, 0x00, 0x83, 0x82, 0x82}, {{8192, 8192, 8192}, {true, true, true}, false}},
      {"zero, all fast", {0, 0, 0, 0x00, 0x00, 0x02}, {{0, 0, 0}, {false, false, false}, false}},
      {"maxima", {0xFF, 0xFF, 0xFF, 0xFC, 0xFC, 0xFE}, {{16383, 16383, 16383}, {false, false, false}, false}},
      {"yaw slow alone", {0, 0, 0, 0x02, 0x00, 0x02}, {{0, 0, 0}, {true, false, false}, false}},
      {"pitch slow alone (byte 3 bit 0)", {0, 0, 0, 0x01, 0x00, 0x02}, {{0, 0, 0}, {false, false, true}, false}},
      {"roll slow alone", {0, 0, 0, 0x00, 0x02, 0x02}, {{0, 0, 0}, {false, true, false}, false}},
      {"an extension plugged in", {0, 0, 0, 0x00, 0x01, 0x02}, {{0, 0, 0}, {false, false, false}, true}},
      {"low bytes apart", {0x01, 0x02, 0x03, 0x04, 0x08, 0x0E}, {{0x101, 0x202, 0x303}, {false, false, false}, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeMotionPlus(View(c.bytes)), c.expected);
  }
}

TEST(ExtensionDecodeTest, TheMarkerBitTellsMotionPlusDataFromTheExtensions) {
  // The braced array is a temporary that lives until the end of the full expression, so its bytes
  // still exist while the function reads them.
  EXPECT_TRUE(IsMotionPlusData(View({0, 0, 0, 0, 0, 0x02})));
  EXPECT_TRUE(IsMotionPlusData(View({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})));
  EXPECT_FALSE(IsMotionPlusData(View({0, 0, 0, 0, 0, 0x00})));
  // 0xFD differs from the all-ones case above only in bit 1, so the other 47 bits must not sway
  // the answer.
  EXPECT_FALSE(IsMotionPlusData(View({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD})));
}

}  // namespace
}  // namespace wm
