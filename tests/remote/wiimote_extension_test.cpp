// The component's extension port on the simulated remote: identification on
// plug and unplug, the data going on after the remote's unasked status
// report, calibrated state, pass-through and the Motion Plus switch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <kyrrowen/remote/wiimote.h>
#include <kyrrowen/remote/wm_extension_reports.h>
#include "tests/support/component_rig.h"

namespace wm {
namespace {

// The rig is a base class here, so the tests use Remote, Model and Backend directly. The three
// handlers turn what the component reports into plain records: each change of kind in order, each
// error's text, and a count of reports that carry extension bytes. A test that sets its own
// OnNewReport stops that count.
class WiimoteExtensionTest : public testing::Test, public wmtest::TComponentRig {
 protected:
  WiimoteExtensionTest() {
    Remote->OnExtensionChanged = [this](TObject&) { Changes.push_back(Remote->Extension().Kind()); };
    Remote->OnExtensionError = [this](const TwmExtensionError& e) { Errors.push_back(e.Message()); };
    Remote->OnNewReport = [this](const TwmReport& r) {
      if (!ExtensionBytes(r).empty()) ++DataReports;
    };
  }

  void ConnectInMode(const TwmReportClass& mode) {
    ASSERT_TRUE(Remote->Connect(kPath));
    Remote->SetReportingMode(mode, true);
    // Lets a few reports with extension bytes arrive first, so that the plug that follows hits a
    // running stream and not a connection still being set up.
    ASSERT_TRUE(PumpUntil([&] { return DataReports > 2; }));
  }

  // Waits until `kind` is identified and data reports came after it.
  bool Settles(TwmExtensionKind kind) {
    // The kind alone is not enough: it can be known before the identification has ended, and the
    // held state means something only after data reports have been decoded.
    return PumpUntil([&] {
      return Remote->Extension().Kind() == kind && !Remote->Extension().Identifying() &&
             Remote->Extension().DataCount() > 3;
    });
  }

  std::vector<TwmExtensionKind> Changes;
  std::vector<std::string> Errors;
  int DataReports = 0;
};

TEST_F(WiimoteExtensionTest, ANunchukPluggedInIsIdentifiedAndItsDataGoOnAfterTheUnaskedStatus) {
  ConnectInMode(ClassOf<TwmInputReportButtonsAccelExt16>());
  wmsim::TExtensionInput input;
  // 0xE0 is 224, that is 128 + 96, a full deflection. The third acceleration value lies 200 above
  // 512 and has to come out as 1 g, while 512 itself is 0 g.
  input.StickX = 0xE0;  // right, by its calibration
  input.Accel = {512, 512, 712};
  input.Z = true;
  Model.SetExtensionInput(input);
  Model.PlugExtension(wmsim::Nunchuk());
  ASSERT_TRUE(Settles(TwmExtensionKind::wmeNunchuk));
  EXPECT_TRUE(Model.ExtensionInitialised());
  // The status report that comes with a plug makes the component write its reporting mode again.
  // This checks that the mode asked for came back, not some other one.
  EXPECT_EQ(Model.ReportingMode(), 0x35);
  // Comparing the whole list also proves that the change was announced once, with no passing kind
  // before it.
  EXPECT_EQ(Changes, std::vector<TwmExtensionKind>{TwmExtensionKind::wmeNunchuk});
  const TwmNunchukState& n = Remote->Extension().Nunchuk();
  EXPECT_FLOAT_EQ(n.StickX, 1.0f);
  EXPECT_FLOAT_EQ(n.StickY, 0.0f);
  EXPECT_FLOAT_EQ(n.Accel[0], 0.0f);
  EXPECT_FLOAT_EQ(n.Accel[2], 1.0f);
  EXPECT_TRUE(n.Z);
  EXPECT_FALSE(n.C);
  EXPECT_EQ(Remote->Extension().NunchukCalibration().Source, TwmCalibrationSource::wmcRead);

  Model.UnplugExtension();
  ASSERT_TRUE(PumpUntil([&] { return Remote->Extension().Kind() == TwmExtensionKind::wmeNone; }));
  // Counted from the moment the unplug is known, so reports from before it cannot satisfy the wait
  // below.
  const int before = DataReports;
  EXPECT_TRUE(PumpUntil([&] { return DataReports > before + 3; })) << "the data reports go on";
  EXPECT_EQ(Changes, (std::vector<TwmExtensionKind>{TwmExtensionKind::wmeNunchuk, TwmExtensionKind::wmeNone}));
  EXPECT_TRUE(Errors.empty());
}

TEST_F(WiimoteExtensionTest, ACloneNunchukWithAllFFCalibrationGetsTheDefaults) {
  ConnectInMode(ClassOf<TwmInputReportButtonsExt8>());
  wmsim::TExtensionInput input;
  input.StickX = 128 + 96;
  input.Accel = {712, 512, 312};
  Model.SetExtensionInput(input);
  Model.PlugExtension(wmsim::CloneNunchuk());
  ASSERT_TRUE(Settles(TwmExtensionKind::wmeNunchuk));
  // The source tells that the calibration read gave nothing but 0xFF. The defaults then apply: the
  // stick has its centre at 128 and a span of 96, the acceleration its zero at 512 and a span of
  // 200, so 312 gives (312 - 512) / 200 = -1.
  EXPECT_EQ(Remote->Extension().NunchukCalibration().Source, TwmCalibrationSource::wmcAllFF);
  EXPECT_FLOAT_EQ(Remote->Extension().Nunchuk().StickX, 1.0f);
  EXPECT_FLOAT_EQ(Remote->Extension().Nunchuk().Accel[0], 1.0f);
  EXPECT_FLOAT_EQ(Remote->Extension().Nunchuk().Accel[2], -1.0f);
}

TEST_F(WiimoteExtensionTest, ClassicControllerButtonsFireDownAndUp) {
  std::vector<std::string> log;
  Remote->OnClassicButtonDown = [&](TwmClassicButton b) { log.push_back("down " + std::to_string(int(b))); };
  Remote->OnClassicButtonUp = [&](TwmClassicButton b) { log.push_back("up " + std::to_string(int(b))); };
  ConnectInMode(ClassOf<TwmInputReportExt21>());
  Model.PlugExtension(wmsim::ClassicPro());
  ASSERT_TRUE(Settles(TwmExtensionKind::wmeClassicPro));
  wmsim::TExtensionInput input;
  // The simulated buttons are a bit mask indexed by the enum's value. wmcZL is 6, which is why the
  // log below reads "down 6" and "up 6".
  input.ClassicButtons = 1u << static_cast<int>(TwmClassicButton::wmcZL);
  input.RightTrigger = 31;
  Model.SetExtensionInput(input);
  ASSERT_TRUE(PumpUntil([&] { return log.size() == 1; }));
  EXPECT_FLOAT_EQ(Remote->Extension().Classic().RightTrigger, 1.0f);
  Model.SetExtensionInput({});
  ASSERT_TRUE(PumpUntil([&] { return log.size() == 2; }));
  EXPECT_EQ(log, (std::vector<std::string>{"down 6", "up 6"}));
  // 0x3D carries no buttons of the remote: none came down.
  EXPECT_TRUE(Remote->Buttons().Empty());
}

TEST_F(WiimoteExtensionTest, AMotionPlusIsFoundAtA6TurnedOnWithItsPassThroughAndOffAgain) {
  ConnectInMode(ClassOf<TwmInputReportButtonsExt8>());
  wmsim::TExtensionInput input;
  // The scale depends on the slow flag of each axis. Yaw is slow: 200 / 20 = 10 degrees per
  // second. Pitch is fast, which counts 4.5 times as much: -20 / 20 * 4.5 = -4.5. Roll sits on the
  // zero value 8192.
  input.Speed = {8192 + 200, 8192, 8192 - 20};
  input.Slow = {true, true, false};
  input.StickY = 0x20;
  Model.SetExtensionInput(input);
  Model.PlugExtension(wmsim::MotionPlus(wmsim::TExtensionType::Nunchuk));
  // The Nunchuk in it shows at 0xA4 first.
  ASSERT_TRUE(Settles(TwmExtensionKind::wmeNunchuk));
  ASSERT_TRUE(Remote->ActivateMotionPlus(TwmExtensionKind::wmeNunchuk));
  ASSERT_TRUE(Settles(TwmExtensionKind::wmeMotionPlusNunchuk));
  EXPECT_TRUE(Model.MotionPlusActive());
  // Settling counts data reports of either sort, and the Nunchuk's come between the Motion Plus's
  // own. Waiting for the raw yaw value 8192 + 200 = 8392 makes sure that a Motion Plus report has
  // been decoded.
  ASSERT_TRUE(PumpUntil([&] { return Remote->Extension().MotionPlus().Raw.Speed[0] == 8392; }));
  const TwmMotionPlusState& mp = Remote->Extension().MotionPlus();
  EXPECT_FLOAT_EQ(mp.DegreesPerSecond[kYaw], 10.0f);
  EXPECT_FLOAT_EQ(mp.DegreesPerSecond[kRoll], 0.0f);
  EXPECT_FLOAT_EQ(mp.DegreesPerSecond[kPitch], -4.5f);
  EXPECT_TRUE(mp.Raw.ExtensionPlugged);
  // The Nunchuk's own data come between, in the pass-through form.
  EXPECT_FLOAT_EQ(Remote->Extension().Nunchuk().StickY, -1.0f);

  ASSERT_TRUE(Remote->DeactivateMotionPlus());
  ASSERT_TRUE(Settles(TwmExtensionKind::wmeNunchuk));
  EXPECT_FALSE(Model.MotionPlusActive());
  EXPECT_TRUE(Errors.empty());
}

TEST_F(WiimoteExtensionTest, ALoneInactiveMotionPlusIsFoundByAskingAndAnUnknownKeepsItsId) {
  ConnectInMode(ClassOf<TwmInputReportButtonsExt8>());
  Model.PlugExtension(wmsim::MotionPlus());
  Remote->IdentifyExtension();
  ASSERT_TRUE(PumpUntil([&] { return Remote->Extension().Kind() == TwmExtensionKind::wmeMotionPlusInactive; }));
  // Plugged in over the Motion Plus with no unplug between. The six bytes match no kind the
  // component knows, and they stay readable through Id().
  Model.PlugExtension(wmsim::Unknown({0x00, 0x00, 0xA4, 0x20, 0x01, 0x03}));
  ASSERT_TRUE(PumpUntil([&] { return Remote->Extension().Kind() == TwmExtensionKind::wmeUnknown; }));
  EXPECT_EQ(Remote->Extension().Id(), (TwmExtensionId{0x00, 0x00, 0xA4, 0x20, 0x01, 0x03}));
}

TEST_F(WiimoteExtensionTest, AnIdReadThatCannotBeWrittenEndsWithItsCause) {
  ConnectInMode(ClassOf<TwmInputReportButtonsExt8>());
  // The device refuses the id read; the init writes go through.
  Backend.SetWriteFilter(kPath,
                         [](std::span<const std::uint8_t> r) { return r.size() > 4 && r[0] == 0x17 && r[2] == 0xA4; });
  Model.PlugExtension(wmsim::Nunchuk());
  ASSERT_TRUE(PumpUntil([&] { return !Errors.empty(); }));
  // The address in the message is bytes 1 to 4 of the refused read, so the text names the request
  // that failed. The kind stays at none, as no id was ever read.
  EXPECT_EQ(Errors, std::vector<std::string>{"request for 0x04A400FA: not written to the device"});
  EXPECT_EQ(Remote->Extension().Kind(), TwmExtensionKind::wmeNone);
}

TEST_F(WiimoteExtensionTest, TheSwordsModeStaysAndItsReportsGoOnAcrossAPlugAndAnUnplug) {
  // As the sword: camera on, 0x33 on every change of what the remote senses.
  ASSERT_TRUE(Remote->Connect(kPath));
  Remote->SetIRMode(1);
  wmsim::TSample still;
  wmsim::TSample swung;
  swung.Accel = {250, 128, 154};
  // The two samples differ in acceleration, so the remote keeps having a change to report. The
  // 0x33 reports carry no extension bytes, hence the count of their own here in place of Settles.
  Model.SetScript({still, swung}, true);
  int sword = 0;
  Remote->OnNewReport = [&](const TwmReport& r) { sword += r.GetByte(0) == 0x33 ? 1 : 0; };
  ASSERT_TRUE(PumpUntil([&] { return sword > 2; }));
  Model.PlugExtension(wmsim::Nunchuk());
  ASSERT_TRUE(PumpUntil([&] { return Remote->Extension().Kind() == TwmExtensionKind::wmeNunchuk; }));
  int before = sword;
  EXPECT_TRUE(PumpUntil([&] { return sword > before + 3; }));
  Model.UnplugExtension();
  ASSERT_TRUE(PumpUntil([&] { return Remote->Extension().Kind() == TwmExtensionKind::wmeNone; }));
  before = sword;
  EXPECT_TRUE(PumpUntil([&] { return sword > before + 3; }));
  EXPECT_EQ(Model.ReportingMode(), 0x33);
}

}  // namespace
}  // namespace wm
