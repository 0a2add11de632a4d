/*
 * Tests TSword without a remote, a sound device or a window, by giving it callbacks that a
 * Recorder implements. The Recorder supplies acceleration, the rumble option and the draw; sounds,
 * rumble switches and pulse steps go into one log, so their order can be compared, while shown
 * texts and announcements are kept apart. The rule tested most closely is the swing detector's:
 * with the blade on, an axis above 2.0 starts a swing, and the next one needs a report with all
 * three axes below 1.0 first.
 */
#include "app/sword.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using kyrrowen::TSword;
using wm::TwmButton;

namespace {

using Axes = std::array<float, 3>;

// Records every effect of the sword in one ordered log.
struct Recorder {
  Axes accel{};
  bool rumbleOption = false;
  int draw = 0;
  std::vector<std::string> log;
  std::array<std::string, 3> shown;
  int announced = 0;  // calls of accelReported

  // The callbacks hold this Recorder's address, so it must outlive the sword and stay where it is.
  // They read its fields when called, so a test can change accel or draw after the sword is made.
  kyrrowen::TSwordPorts Ports() {
    return {
        .accel = [this](int axis) { return accel[static_cast<std::size_t>(axis)]; },
        .setRumble = [this](bool on) { log.push_back(on ? "rumble on" : "rumble off"); },
        .playSound = [this](const std::string& name) { log.push_back("play " + name); },
        .showAxis = [this](int axis, const std::string& text) { shown[static_cast<std::size_t>(axis)] = text; },
        .accelReported = [this] { ++announced; },
        .rumbleOnSwing = [this] { return rumbleOption; },
        .drawSwing = [this] { return draw; },
        .pulseStep = [this] { log.push_back("step"); },
    };
  }
};

// A sword with its blade on, on `r`'s ports.
TSword LitSword(Recorder& r) {
  TSword sword(r.Ports());
  // Set directly, because lighting it with ButtonDown would put "play fx4.wav" at the head of the
  // log.
  sword.FBladeOn = true;
  return sword;
}

// What one whole pulse leaves in the log: 23 entries, with 21 steps between switching on and off.
std::vector<std::string> Pulse() {
  std::vector<std::string> expected{"rumble on"};
  expected.insert(expected.end(), 21, "step");
  expected.push_back("rumble off");
  return expected;
}

TEST(Sword, ButtonAIgnitesThenRetracts) {
  Recorder r;
  TSword sword(r.Ports());
  sword.ButtonDown(TwmButton::wmbA);
  EXPECT_TRUE(sword.FBladeOn);
  sword.ButtonDown(TwmButton::wmbA);
  EXPECT_FALSE(sword.FBladeOn);
  EXPECT_EQ(r.log, (std::vector<std::string>{"play fx4.wav", "play fx5.wav"}));
}

TEST(Sword, OtherButtonsChangeNothing) {
  Recorder r;
  TSword sword(r.Ports());
  // Starts at 1 to leave out the button with value 0, which the test takes to be wmbA.
  for (int b = 1; b < wm::kButtonCount; ++b) sword.ButtonDown(static_cast<TwmButton>(b));
  EXPECT_FALSE(sword.FBladeOn);
  EXPECT_TRUE(r.log.empty());
}

TEST(Sword, ArmedDetectorSwingsOnAnAxisAboveTwo) {
  struct TCase {
    const char* name;
    Axes accel;
    bool swings;
  };
  // The next float after 2.0, about 2.00000024, shows that the limit itself does not swing but the
  // smallest step past it does.
  const float aboveTwo = std::nextafter(2.0f, 3.0f);
  // The signed value counts, not its size, so -3.0 on all axes is no swing.
  const TCase cases[] = {
      {"x exactly 2.0", {2.0f, 0.0f, 0.0f}, false},
      {"x just above 2.0", {aboveTwo, 0.0f, 0.0f}, true},
      {"y above", {0.0f, 2.5f, 0.0f}, true},
      {"z above", {0.0f, 0.0f, 2.5f}, true},
      {"all negative beyond -2", {-3.0f, -3.0f, -3.0f}, false},
      {"at rest", {0.0f, 0.0f, 1.0f}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    TSword sword = LitSword(r);
    r.accel = c.accel;
    sword.NewReport();
    EXPECT_EQ(sword.FSwinging, c.swings);
    // A swing leaves just its sound here, since rumbleOption is false; with it on, the pulse would
    // add 23 entries.
    EXPECT_EQ(r.log.size(), c.swings ? 1u : 0u);
  }
}

TEST(Sword, SwingingDetectorReArmsOnlyWithAllAxesBelowOne) {
  struct TCase {
    const char* name;
    Axes accel;
    bool stillSwinging;
  };
  // Between the limits nothing changes: a value of exactly 1.0 on one axis is enough to hold the
  // swing, while -2.0 counts as below 1.0.
  const TCase cases[] = {
      {"all below 1.0 re-arms", {0.99f, 0.5f, -2.0f}, false},
      {"y at 1.0 keeps swinging", {0.5f, 1.0f, 0.2f}, true},
      {"x above 2.0 keeps swinging", {2.5f, 0.0f, 0.0f}, true},
      {"z at 1.0 keeps swinging", {0.0f, 0.0f, 1.0f}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    TSword sword = LitSword(r);
    sword.FSwinging = true;
    r.accel = c.accel;
    sword.NewReport();
    EXPECT_EQ(sword.FSwinging, c.stillSwinging);
    EXPECT_TRUE(r.log.empty());  // re-arming plays nothing, and no second swing
  }
}

TEST(Sword, ReArmingReportNeverSwingsItself) {
  Recorder r;
  r.draw = 2;
  TSword sword = LitSword(r);
  sword.FSwinging = true;
  r.accel = {0.5f, 0.5f, 0.5f};
  sword.NewReport();
  EXPECT_FALSE(sword.FSwinging);
  r.accel = {2.5f, 0.0f, 0.0f};
  sword.NewReport();
  // The log covers both reports, so a sound from the re-arming one would show up as an extra
  // entry.
  EXPECT_EQ(r.log, (std::vector<std::string>{"play Spin 3.wav"}));
  // The same values again (a status report carries none) start no second swing.
  sword.NewReport();
  EXPECT_EQ(r.log.size(), 1u);
}

TEST(Sword, BladeOffShowsValuesButNeverSwings) {
  Recorder r;
  TSword sword(r.Ports());
  sword.FSwinging = true;
  r.accel = {3.0f, 0.5f, -0.25f};
  sword.NewReport();
  EXPECT_TRUE(sword.FSwinging);
  EXPECT_TRUE(r.log.empty());
  // Values are announced with the blade off as well; only the swing depends on it.
  EXPECT_EQ(r.announced, 1);
  sword.ShowAcceleration();
  EXPECT_EQ(r.shown, (std::array<std::string, 3>{"3", "0.5", "-0.25"}));
}

// Each report only announces its values; showing them reads the newest.
TEST(Sword, ReportsAnnounceAndShowingTakesTheNewest) {
  Recorder r;
  TSword sword(r.Ports());
  r.accel = {0.5f, 0.5f, 0.5f};
  sword.NewReport();
  r.accel = {0.25f, -1.0f, 1.5f};
  sword.NewReport();
  EXPECT_EQ(r.announced, 2);
  EXPECT_EQ(r.shown, (std::array<std::string, 3>{"", "", ""}));
  // One call writes all three axes, from what the accel port returns now and not from the first
  // report's values.
  sword.ShowAcceleration();
  EXPECT_EQ(r.shown, (std::array<std::string, 3>{"0.25", "-1", "1.5"}));
  // Showing must not announce in turn, so the count is still 2.
  EXPECT_EQ(r.announced, 2);
}

TEST(Sword, UncalibratedRemoteShowsZerosAndReArms) {
  Recorder r;
  TSword sword = LitSword(r);
  sword.FSwinging = true;
  // accel keeps its initial zeros, which stand for a remote without calibration; being below 1.0
  // on each axis, they also re-arm the detector.
  sword.NewReport();
  sword.ShowAcceleration();
  EXPECT_EQ(r.shown, (std::array<std::string, 3>{"0", "0", "0"}));
  EXPECT_FALSE(sword.FSwinging);
  EXPECT_TRUE(r.log.empty());
}

TEST(Sword, DrawPicksTheSwingSound) {
  // The draw counts from 0 and the file names from 1, so draw 0 plays "Spin 1.wav" and draw 4
  // "Spin 5.wav".
  const char* const sounds[] = {"Spin 1.wav", "Spin 2.wav", "Spin 3.wav", "Spin 4.wav", "Spin 5.wav"};
  for (int draw = 0; draw < 5; ++draw) {
    SCOPED_TRACE(draw);
    Recorder r;
    r.draw = draw;
    TSword sword = LitSword(r);
    r.accel = {2.5f, 0.0f, 0.0f};
    sword.NewReport();
    EXPECT_EQ(r.log, (std::vector<std::string>{std::string("play ") + sounds[draw]}));
  }
}

TEST(Sword, SwingWithRumbleOptionPulsesAfterTheSound) {
  Recorder r;
  r.rumbleOption = true;
  TSword sword = LitSword(r);
  r.accel = {0.0f, 3.0f, 0.0f};
  sword.NewReport();
  std::vector<std::string> expected{"play Spin 1.wav"};
  // The sound must come before the pulse, or it would start only after all 21 steps.
  const auto pulse = Pulse();
  expected.insert(expected.end(), pulse.begin(), pulse.end());
  EXPECT_EQ(r.log, expected);
}

TEST(Sword, RumblePulseIsTwentyOneSteps) {
  Recorder r;
  TSword sword(r.Ports());
  // Called directly, the pulse runs even though the blade is off and rumbleOption is false.
  sword.rumble();
  EXPECT_EQ(r.log, Pulse());
}

TEST(Sword, UserSeparatorIsUsed) {
  Recorder r;
  TSword sword(r.Ports(), ",");
  // The third value shows the precision: the float nearest to 1/3 is 0.33333334326744079..., which
  // rounds to 0.333333343267441 at 15 significant digits.
  r.accel = {1.5f, -0.25f, 1.0f / 3.0f};
  sword.ShowAcceleration();
  EXPECT_EQ(r.shown, (std::array<std::string, 3>{"1,5", "-0,25", "0,333333343267441"}));
}

}  // namespace
