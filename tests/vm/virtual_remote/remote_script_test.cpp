/*
 * Each test parses script text and checks what it yields: one sample per 10 ms tick, the parts cut
 * at waits, the vanish time, the extension events, or a TScriptError. SamplesOf does the parse and
 * the sampling with the resting sample and calibration most tests share, so script seconds times
 * 100 give the index into its result. The timeline test also passes its events on to a
 * TRemoteModel, with times made by hand so that nothing sleeps.
 */
#include "tests/vm/virtual_remote/remote_script.h"

#include <gtest/gtest.h>

namespace vremote {
namespace {

constexpr wmsim::TCalibration kCalibration = wmsim::kDefaultCalibration;  // zero 128, one g 154

wmsim::TSample Rest() { return wmsim::TSample{}; }

std::vector<wmsim::TSample> SamplesOf(std::string_view text) {
  return TRemoteScript::Parse(text).Samples(Rest(), kCalibration);
}

TEST(RemoteScript, PressHoldsTheButtonBitsForItsTicksOnly) {
  // Byte is the index into Buttons where the button's bit lies, and Mask is the only bit expected
  // there.
  struct TCase {
    std::string_view Button;
    std::size_t Byte;
    std::uint8_t Mask;
  };
  const TCase cases[] = {
      {"A", 1, 0x08},    {"b", 1, 0x04},  {"1", 1, 0x02},    {"2", 1, 0x01},    {"plus", 0, 0x10},  {"minus", 1, 0x10},
      {"home", 1, 0x80}, {"up", 0, 0x08}, {"down", 0, 0x04}, {"left", 0, 0x01}, {"right", 0, 0x02},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Button);
    const auto samples = SamplesOf("at 2.0 s press " + std::string(c.Button) + " for 0.1 s");
    // The press covers ticks 200 to 209, so index 210 has to exist to show the release. The
    // assertion ends the test before a shorter result could be indexed past its end.
    ASSERT_GE(samples.size(), 211u);
    EXPECT_EQ(samples[199].Buttons, Rest().Buttons);
    for (std::size_t tick = 200; tick < 210; ++tick) {
      EXPECT_EQ(samples[tick].Buttons[c.Byte], c.Mask) << "tick " << tick;
      // Byte is 0 or 1, so 1 - Byte is the other one. It must stay zero, or the press has set a
      // stray bit.
      EXPECT_EQ(samples[tick].Buttons[1 - c.Byte], 0) << "tick " << tick;
    }
    EXPECT_EQ(samples[210].Buttons, Rest().Buttons);
    EXPECT_EQ(samples.back(), Rest());
  }
}

TEST(RemoteScript, SwingDrivesOneAxisThenLetsItBack) {
  const auto samples = SamplesOf("at 4.0 s swing x to 3 g for 0.2 s");
  ASSERT_GE(samples.size(), 421u);
  EXPECT_EQ(samples[399].Accel, Rest().Accel);
  for (std::size_t tick = 400; tick < 420; ++tick) {
    // One g is 154 - 128 = 26 raw steps, so 3 g on x gives 128 + 3 * 26 = 206. The axes not named
    // keep their resting bytes, 128 for y and 154 for z.
    EXPECT_EQ(samples[tick].Accel, (std::array<std::uint8_t, 3>{206, 128, 154})) << "tick " << tick;
  }
  EXPECT_EQ(samples[420].Accel, Rest().Accel);
}

TEST(RemoteScript, HoldStaysAndASwingReturnsToIt) {
  // The swing is written before the earlier hold, so the result must follow the times and not the
  // order of the text. The hold at 0.5 g gives 128 + 13 = 141, the swing to -2 g gives 128 - 52 =
  // 76, and after the swing z goes back to 141, not to the resting 154.
  const auto samples = SamplesOf("at 0.5 s swing z to -2 g for 0.1 s\nat 0.2 s hold z at 0.5 g");
  EXPECT_EQ(samples[19].Accel[2], 154);
  EXPECT_EQ(samples[20].Accel[2], 141);
  EXPECT_EQ(samples[50].Accel[2], 76);
  EXPECT_EQ(samples[60].Accel[2], 141);
  EXPECT_EQ(samples.back().Accel[2], 141);
}

TEST(RemoteScript, RampCountsOneRawStepPerTickAndWraps) {
  const auto samples = SamplesOf("at 0.1 s ramp y for 3 s");
  ASSERT_GE(samples.size(), 311u);
  for (std::size_t tick = 10; tick < 310; ++tick) {
    // The ramp starts at raw 0 whatever the axis held before, and wraps after 256 ticks: tick 265
    // gives 255 and tick 266 gives 0 again. The last ramp tick, 309, gives 299 & 0xFF = 43.
    EXPECT_EQ(samples[tick].Accel[1], static_cast<std::uint8_t>((tick - 10) & 0xFF)) << "tick " << tick;
  }
  EXPECT_EQ(samples[310].Accel[1], 128);
}

TEST(RemoteScript, PressAndSwingAtOnceBothApply) {
  const auto samples = SamplesOf("at 1 s press A for 0.5 s; at 1.2 s swing y to 2.5 g for 0.1 s");
  // Tick 125 lies in both the press (100 to 149) and the swing (120 to 129). The swing gives 128 +
  // 2.5 * 26 = 193.
  EXPECT_EQ(samples[125].Buttons[1], 0x08);
  EXPECT_EQ(samples[125].Accel[1], 193);
}

TEST(RemoteScript, AccelerationBecomesTheCalibratedRawByte) {
  struct TCase {
    double G;
    int Axis;
    std::uint8_t Raw;
  };
  // Zero and one g differ per axis here, so mixing up axes shows. Axis 0 goes from 100 to 150,
  // which puts -1 g at 50; axis 1 goes from 110 to 130, which puts 2 g at 150. The cases at 100 g
  // land far outside a byte and must clamp to 0 and 255 instead of wrapping.
  const wmsim::TCalibration calibration{100, 110, 120, 0, 150, 130, 121};
  const TCase cases[] = {{0.0, 0, 100}, {1.0, 0, 150},  {-1.0, 0, 50},  {2.0, 1, 150},
                         {1.0, 2, 121}, {-100.0, 0, 0}, {100.0, 1, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.G << " g on axis " << c.Axis);
    EXPECT_EQ(TRemoteScript::RawAccel(c.G, c.Axis, calibration), c.Raw);
  }
}

TEST(RemoteScript, VanishIsTimedAndNotAMotion) {
  const auto script = TRemoteScript::Parse("# the remote goes out of range\nat 6.5 s vanish");
  ASSERT_TRUE(script.VanishAt().has_value());
  EXPECT_DOUBLE_EQ(*script.VanishAt(), 6.5);
  // One resting sample is all there is: the vanish time must not stretch the samples to 6.5 s.
  EXPECT_EQ(script.Samples(Rest(), kCalibration).size(), 1u);
  EXPECT_FALSE(TRemoteScript::Parse("at 1 s press A for 1 s").VanishAt().has_value());
}

TEST(RemoteScript, WaitsCutTheSamplesIntoPartsThatGoOnWhereTheLastStopped) {
  const auto script =
      TRemoteScript::Parse("at 1 s swing x to 3 g for 0.2 s; at 2 s wait; at 3 s swing y to 2 g for 0.1 s");
  const auto whole = script.Samples(Rest(), kCalibration);
  const auto parts = script.Parts(Rest(), kCalibration);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_DOUBLE_EQ(parts[0].From, 0.0);
  EXPECT_DOUBLE_EQ(parts[1].From, 2.0);
  // The wait at 2 s cuts after 200 ticks, and the two sizes add up to the uncut run, so no tick is
  // lost or repeated at the cut.
  ASSERT_EQ(parts[0].Samples.size(), 200u);
  ASSERT_EQ(parts[0].Samples.size() + parts[1].Samples.size(), whole.size());
  EXPECT_EQ(parts[0].Samples[100], whole[100]);
  // Index 100 of the second part is 2 s + 1 s of script time, tick 300 of the whole, where the
  // swing on y begins.
  EXPECT_EQ(parts[1].Samples[100], whole[300]);
  // Without this the comparison above could pass with both sides merely at rest.
  EXPECT_NE(parts[1].Samples[100], Rest());

  // A wait after the last motion: its part is empty, the remote holds on.
  const auto late = TRemoteScript::Parse("at 0.5 s press A for 0.1 s; at 9 s wait").Parts(Rest(), kCalibration);
  ASSERT_EQ(late.size(), 2u);
  // The first part ends with its own motion and is not padded with resting samples up to the wait
  // at 9 s.
  EXPECT_EQ(late[0].Samples.size(), SamplesOf("at 0.5 s press A for 0.1 s").size());
  EXPECT_TRUE(late[1].Samples.empty());

  const auto none = TRemoteScript::Parse("at 1 s press A for 0.1 s").Parts(Rest(), kCalibration);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].Samples, SamplesOf("at 1 s press A for 0.1 s"));
}

TEST(RemoteScript, PlugsAndUnplugsAreTimedInOrderAndNotMotions) {
  // The unplug at 3 s is written first, so the events must come back sorted by time. The capital
  // in Nunchuk checks that names are matched without regard to case.
  const auto script = TRemoteScript::Parse("at 3 s unplug; at 1 s plug Nunchuk; at 5 s plug motionplus-nunchuk");
  const auto events = script.ExtensionEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_DOUBLE_EQ(events[0].At, 1.0);
  ASSERT_TRUE(events[0].Extension.has_value());
  EXPECT_EQ(events[0].Extension->Type, wmsim::TExtensionType::Nunchuk);
  EXPECT_DOUBLE_EQ(events[1].At, 3.0);
  EXPECT_FALSE(events[1].Extension.has_value());
  ASSERT_TRUE(events[2].Extension.has_value());
  EXPECT_EQ(events[2].Extension->PassThrough, wmsim::TExtensionType::Nunchuk);
  EXPECT_EQ(script.Samples(Rest(), kCalibration).size(), 1u);
  EXPECT_EQ(TRemoteScript::Parse("at 0 s plug clone-nunchuk").ExtensionEvents()[0].Extension->Calibration[0], 0xFF);
}

TEST(RemoteScript, TheTimelinePlugsAndUnplugsTheModelAsEachFallsDue) {
  using namespace std::chrono_literals;
  const auto script = TRemoteScript::Parse("at 1 s plug nunchuk; at 2 s unplug");
  wmsim::TTime now{};
  // The model's clock stands still at `now`; the timeline goes only by the times handed to Start
  // and Apply.
  wmsim::TRemoteModel model([&now] { return now; });
  TExtensionTimeline timeline;
  timeline.Start(script, now + 1h);
  EXPECT_EQ(timeline.Next(), now + 1h + 1s);
  EXPECT_TRUE(timeline.Apply(model, now + 1h + 999ms).empty());
  EXPECT_FALSE(model.ExtensionConnected());
  // An event is due at exactly its time, while 1 ms earlier Apply did nothing. The returned names
  // are those the event log prints.
  EXPECT_EQ(timeline.Apply(model, now + 1h + 1s), std::vector<std::string>{"plug"});
  EXPECT_TRUE(model.ExtensionConnected());
  // A delay moves only what is still to come: the unplug goes from 2 s to 12 s after the start,
  // and the plug already applied is not repeated.
  timeline.Delay(10s);
  EXPECT_EQ(timeline.Next(), now + 1h + 12s);
  EXPECT_TRUE(timeline.Apply(model, now + 1h + 11s).empty());
  // A late call still applies an overdue event, and with none left Next gives nothing.
  EXPECT_EQ(timeline.Apply(model, now + 2h), std::vector<std::string>{"unplug"});
  EXPECT_FALSE(model.ExtensionConnected());
  EXPECT_FALSE(timeline.Next().has_value());
}

TEST(RemoteScript, EmptyScriptHoldsTheRestingSample) {
  // Blanks, empty commands between separators and comment lines all count as no command. The
  // result is still one sample, not an empty list.
  for (const std::string_view text : {"", "   ", "\n;\n", "# nothing"}) {
    SCOPED_TRACE(text);
    const auto samples = SamplesOf(text);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0], Rest());
  }
}

TEST(RemoteScript, RefusesMalformedCommandsNamingThem) {
  const std::string_view cases[] = {
      "press A for 1 s",                // no time
      "at x s press A for 1 s",         // time not a number
      "at -1 s press A for 1 s",        // negative time
      "at 1 press A for 1 s",           // unit missing
      "at 1 s press C for 1 s",         // no such button
      "at 1 s press A",                 // no duration
      "at 1 s swing w to 3 g for 1 s",  // no such axis
      "at 1 s swing x to 3 for 1 s",    // g missing
      "at 1 s hold x to 1 g",           // 'at' expected
      "at 1 s jump",                    // unknown action
      "at 1 s vanish now",              // trailing word
      "at 1 s plug guitar",             // no such extension
      "at 1 s plug",                    // no extension
      "at 1 s unplug nunchuk",          // trailing word
      "at 1 s wait for 2 s",            // trailing words
      "at 1 s ramp x for 1e999 s",      // not finite
  };
  for (const auto text : cases) {
    SCOPED_TRACE(text);
    try {
      (void)TRemoteScript::Parse("at 0 s hold x at 0 g; " + std::string(text));
      ADD_FAILURE() << "accepted";
    } catch (const TScriptError& e) {
      EXPECT_NE(std::string(e.what()).find("command 2"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace vremote
