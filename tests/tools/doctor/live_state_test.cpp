/*
 * Checks the text that the live view shows for a remote: a LED mask alone, then a held state that
 * goes from empty to full. The second test fills one state step by step, so later expectations
 * build on earlier fields.
 */
#include "tools/doctor/live_state.h"

#include <gtest/gtest.h>

namespace {

using doctor::TLiveState;
using wm::TwmButton;

TEST(LedText, NumbersTheLitOnes) {
  // Bits 0 to 3 stand for LEDs 1 to 4. 0xF8 has only bit 3 set in its low half, so it gives "- - -
  // 4"; the high bits are ignored.
  const std::vector<std::pair<std::uint8_t, std::string>> cases{
      {0x00, "- - - -"}, {0x01, "1 - - -"}, {0x05, "1 - 3 -"}, {0x0F, "1 2 3 4"}, {0xF8, "- - - 4"}};
  for (const auto& [mask, text] : cases) EXPECT_EQ(doctor::LedText(mask), text) << int(mask);
}

TEST(FormatState, ShowsTheWholeHeldState) {
  TLiveState before;
  EXPECT_EQ(doctor::FormatState(before), "buttons: none  accel: no calibration yet  IR: none  battery: ?  LEDs: ?");

  TLiveState live;
  live.Buttons.Include(TwmButton::wmbA);
  live.Buttons.Include(TwmButton::wmbMinus);
  live.Buttons.Include(TwmButton::wmbRight);
  live.Calibrated = true;
  // Two decimals with a sign: -0.015f lies just short of -0.015 and so rounds to -0.01.
  live.Accel = {1.0f, -0.015f, 0.004f};
  live.IRPoints = {{512, 384}, {0, 1023}};
  live.Battery = 200;
  live.LEDs = 0x09;
  EXPECT_EQ(
      doctor::FormatState(live),
      "buttons: A - Right  accel: x +1.00 y -0.01 z +0.00 g  IR: (512,384) (0,1023)  battery: 200  LEDs: 1 - - 4");

  live.Silent = true;
  // 0x07FF sets eleven bits, one for each of the eleven names expected. The first 52 characters
  // end right after "accel:".
  live.Buttons = wm::TwmButtons(0x07FF);
  EXPECT_EQ(doctor::FormatState(live).substr(0, 52), "buttons: A B + - Home 1 2 Up Down Left Right  accel:");
  EXPECT_TRUE(doctor::FormatState(live).ends_with("LEDs: 1 - - 4  (no reports)"));

  live.Extension = "Nunchuk stick +0.00 +0.00";
  EXPECT_TRUE(doctor::FormatState(live).ends_with("LEDs: 1 - - 4  ext: Nunchuk stick +0.00 +0.00  (no reports)"));
}

}  // namespace
