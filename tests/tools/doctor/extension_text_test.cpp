/*
 * Drives an extension port by hand, from plugging in to decoded data, and compares the doctor's
 * text for its state and its identification. Plug plays the replies of the remote in the order the
 * port needs them; HandleData then supplies a report to decode.
 */
#include "tools/doctor/extension_text.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using namespace std::chrono_literals;
using wm::TwmExtensionPort;

// A port that takes every request and is answered by hand.
class ExtensionTextTest : public testing::Test {
 protected:
  void Plug(const wm::TwmExtensionId& id, const wm::TwmExtensionCalibrationBlock& block = {}) {
    // Reset comes first, so that the extension plugged before leaves nothing behind. The port can
    // be done once it has the id, hence the check before the calibration reply.
    Port.Reset();
    Port.HandleStatus(true);
    Port.HandleReadReply(wm::kExtensionIdTag, 0, id);
    if (Port.Identifying()) Port.HandleReadReply(wm::kExtensionCalibrationTag, 0, block);
  }
  TwmExtensionPort Port{{[](std::uint32_t, std::span<const std::uint8_t>) { return true; },
                         [](std::string_view, std::uint32_t, std::uint16_t) { return true; },
                         [] { return wm::TwmReadClock::time_point{}; }},
                        1000ms};
};

TEST_F(ExtensionTextTest, EachKindShowsItsDecodedState) {
  EXPECT_EQ(doctor::ExtensionStateText(Port), "");
  Plug({0x00, 0x00, 0xA4, 0x20, 0x00, 0x00});
  // Stick x is 0xE0 = 224, and (224 - 128) / 96 = +1.00. Accel z is 0xB2 * 4 = 712, one g by
  // default. Buttons are active low, so 0x00 means C and Z are both pressed.
  Port.HandleData(std::array<std::uint8_t, 6>{0xE0, 0x80, 0x80, 0x80, 0xB2, 0x00});
  EXPECT_EQ(doctor::ExtensionStateText(Port), "Nunchuk stick +1.00 +0.00 accel x +0.00 y +0.00 z +1.00 g buttons: C Z");

  Plug({0x00, 0x00, 0xA4, 0x20, 0x01, 0x01});
  Port.HandleData(std::array<std::uint8_t, 6>{0xA0, 0x20, 0x10, 0x1F, 0xF7, 0x7F});
  EXPECT_EQ(doctor::ExtensionStateText(Port),
            "Classic Controller left +0.00 +0.00 right +0.00 +0.00 triggers 0.00 1.00 buttons: ZL Home");

  Plug({0x00, 0x00, 0xA4, 0x20, 0x04, 0x05});
  // Yaw is 0xC8 + (0x80 << 6) = 8392, which is 200 above 8192 and so 10.0 deg/s at 20 units per
  // degree. Pitch is 20 below, but in fast mode, where a unit is worth 2000/440 times as much:
  // -4.5.
  Port.HandleData(std::array<std::uint8_t, 6>{0xC8, 0x00, 0xEC, 0x82, 0x82, 0x7E});
  EXPECT_EQ(doctor::ExtensionStateText(Port),
            "Motion Plus yaw +10.0 roll +0.0 pitch -4.5 deg/s (8392 slow 8192 slow 8172 fast)");

  Plug({0x00, 0x00, 0xA4, 0x20, 0x01, 0x03});
  EXPECT_EQ(doctor::ExtensionStateText(Port), "unknown 00 00 a4 20 01 03");
  EXPECT_EQ(doctor::ExtensionProbeText(Port), "unknown (00 00 a4 20 01 03)");
}

TEST_F(ExtensionTextTest, TheProbeSaysWhyTheDefaultsStandIn) {
  wm::TwmExtensionCalibrationBlock ffs;
  ffs.fill(0xFF);
  Plug({0x00, 0x00, 0xA4, 0x20, 0x00, 0x00}, ffs);
  EXPECT_EQ(doctor::ExtensionProbeText(Port),
            "Nunchuk (00 00 a4 20 00 00), calibration all 0xFF, defaults: zero g 512 512 512, one g 712 712 712, "
            "stick x 32..128..224 y 32..128..224");
  // The bytes after 1, 2, 3 are zero, and the sum does not match, so the defaults are used here
  // too, with another reason given.
  Plug({0x00, 0x00, 0xA4, 0x20, 0x01, 0x01}, {1, 2, 3});
  EXPECT_EQ(doctor::ExtensionProbeText(Port),
            "Classic Controller (00 00 a4 20 01 01), calibration bad checksum, defaults: left x 32..128..224 y "
            "32..128..224, right x 32..128..224 y 32..128..224, triggers at rest 0 0");
}

}  // namespace
