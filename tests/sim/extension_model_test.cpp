// The extension port of the simulated remote, seen as the host sees it:
// through the reports it sends, decoded by the library's own decoders.
#include "tests/sim/extension_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include <kyrrowen/remote/wm_extension.h>
#include <kyrrowen/remote/wm_extension_calibration.h>
#include <kyrrowen/remote/wm_extension_decode.h>
#include "tests/sim/remote_model.h"
#include "tests/support/known_reports.h"

namespace wmsim {
namespace {

using namespace std::chrono_literals;

// Drives the model as a host would, with output reports in and input reports out, on a clock that
// stands still until Advance moves it. A reply is due at the very time of the write that caused
// it, so TakeAll finds it without a step; data reports need Ticks. WriteRegister and ReadRegister
// expect their own reply to come first, so a test must drain queued reports before it calls them.
class ExtensionModelTest : public testing::Test {
 protected:
  TTime Now() const { return TTime(TClock::duration(FNow.load())); }
  void Advance(TClock::duration d) { FNow += d.count(); }
  void Write(std::initializer_list<std::uint8_t> leading) { Model.HandleOutput(wmtest::Report22(leading)); }

  // A register write of one byte at 0x04xxxxxx, and its acknowledgement's error.
  std::uint8_t WriteRegister(std::uint32_t address, std::uint8_t value) {
    // The casts drop the top byte, so callers can pass 0x04A400FA: the address goes out as A4 00
    // FA, and 0x04 is sent as the fixed space byte.
    Write({0x16, 0x04, static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 8),
           static_cast<std::uint8_t>(address), 0x01, value});
    const std::vector<TBytes> replies = TakeAll();
    EXPECT_GE(replies.size(), 1u);
    if (replies.empty()) return 0xFF;
    EXPECT_EQ(replies.front()[0], 0x22);
    EXPECT_EQ(replies.front()[3], 0x16);
    // The acknowledgement is queued ahead of any status report the write causes, so all after the
    // first reply is the announcement.
    Announced = {replies.begin() + 1, replies.end()};
    return replies.front()[4];
  }

  // A register read; the 0x21 reply.
  TBytes ReadRegister(std::uint32_t address, std::uint16_t size) {
    Write({0x17, 0x04, static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 8),
           static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)});
    const std::vector<TBytes> replies = TakeAll();
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? TBytes{} : replies.front();
  }

  // Ends because the clock does not move within the loop: once nothing more is due at Now(), the
  // model returns nullopt.
  std::vector<TBytes> TakeAll() {
    std::vector<TBytes> all;
    while (auto r = Model.TakeDueInput(Now())) all.push_back(*r);
    return all;
  }

  // Data reports over `ticks` ticks.
  std::vector<TBytes> Ticks(int ticks) {
    std::vector<TBytes> all;
    // Steps tick by tick and collects after each step, as a host that keeps up would, so the
    // model's queue limit does not come into play.
    for (int i = 0; i < ticks; ++i) {
      Advance(10ms);
      for (auto& r : TakeAll()) all.push_back(r);
    }
    return all;
  }

  // The data of a 0x21 reply starts at byte 6, after the report id, two button bytes, the size and
  // error byte, and two address bytes.
  static wm::TwmExtensionId IdOf(const TBytes& reply) {
    wm::TwmExtensionId id{};
    std::copy_n(reply.begin() + 6, 6, id.begin());
    return id;
  }

  static wm::TwmExtensionData Ext(const TBytes& report, std::size_t first) {
    return wm::TwmExtensionData(report.data() + first, 6);
  }

  // Must be declared before Model: the model's constructor already reads the clock to set its tick
  // 0, and members are built in declaration order.
  std::atomic<TClock::rep> FNow{(TTime{} + 1h).time_since_epoch().count()};
  TRemoteModel Model{[this] { return Now(); }};
  std::vector<TBytes> Announced;  // the reports that followed the last write's ack
};

TEST_F(ExtensionModelTest, NothingPluggedAnswersErrorSevenAndNoStatusFlag) {
  const TBytes reply = ReadRegister(0x04A400FA, 6);
  EXPECT_EQ(reply[0], 0x21);
  EXPECT_EQ(reply[3], 0x57);  // 6 bytes, error 7
  EXPECT_EQ(reply[4], 0x00);
  EXPECT_EQ(reply[5], 0xFA);
  EXPECT_EQ(ReadRegister(0x04A600FA, 6)[3], 0x57);
  // A write with nothing there is still acknowledged with error 0, so success here must not count
  // as the start of an initialisation.
  EXPECT_EQ(WriteRegister(0x04A400F0, 0x55), 0);
  EXPECT_FALSE(Model.ExtensionInitialised());
  Write({0x15});
  const std::vector<TBytes> status = TakeAll();
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0][3] & 0x02, 0);
}

TEST_F(ExtensionModelTest, APlugAndAnUnplugEachSendAStatusUnaskedAndStopDataUntilTheModeIsSetAgain) {
  // Bit 0x04 asks for continuous reports, so each tick gives one although the sample never
  // changes. Three ticks must then give exactly three reports, and a later silence can only come
  // from the plug or unplug.
  Write({0x12, 0x04, 0x32});
  ASSERT_EQ(Ticks(3).size(), 3u);
  for (const bool plug : {true, false}) {
    SCOPED_TRACE(plug ? "plug" : "unplug");
    if (plug) {
      Model.PlugExtension(Nunchuk());
    } else {
      Model.UnplugExtension();
    }
    const std::vector<TBytes> announced = TakeAll();
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0][0], 0x20);
    EXPECT_EQ((announced[0][3] & 0x02) != 0, plug);
    EXPECT_TRUE(Model.DataReportsStopped());
    EXPECT_TRUE(Ticks(5).empty());
    // With the queue drained and data stopped, no future tick will report either, so there is no
    // next due time to wait for.
    EXPECT_FALSE(Model.NextDueTime().has_value());
    // An asked status report does not start them again; the mode does.
    Write({0x15});
    EXPECT_EQ(TakeAll().size(), 1u);
    EXPECT_TRUE(Ticks(2).empty());
    Write({0x12, 0x04, 0x32});
    EXPECT_EQ(Ticks(3).size(), 3u);
  }
}

TEST_F(ExtensionModelTest, ANunchukIsInitialisedIdentifiedAndCalibratedThroughItsRegisters) {
  Model.PlugExtension(Nunchuk());
  TakeAll();
  EXPECT_FALSE(Model.ExtensionInitialised());
  // The order counts: 0x55 to F0 only begins the initialisation, and 0x00 to FB completes it,
  // hence the check after each write.
  EXPECT_EQ(WriteRegister(0x04A400F0, 0x55), 0);
  EXPECT_FALSE(Model.ExtensionInitialised());
  EXPECT_EQ(WriteRegister(0x04A400FB, 0x00), 0);
  EXPECT_TRUE(Model.ExtensionInitialised());
  const TBytes id = ReadRegister(0x04A400FA, 6);
  // The high four bits hold the size less one and the low four the error: 6 bytes without error
  // give 0x50, and the 16 bytes below give 0xF0.
  EXPECT_EQ(id[3], 0x50);
  EXPECT_EQ(wm::KindOfExtensionId(IdOf(id)), wm::TwmExtensionKind::wmeNunchuk);
  const TBytes cal = ReadRegister(0x04A40020, 16);
  EXPECT_EQ(cal[3], 0xF0);
  EXPECT_EQ(cal[5], 0x20);
  wm::TwmExtensionCalibrationBlock block{};
  std::copy_n(cal.begin() + 6, 16, block.begin());
  const wm::TwmNunchukCalibration c = wm::ParseNunchukCalibration(block);
  EXPECT_EQ(c.Source, wm::TwmCalibrationSource::wmcRead);
  EXPECT_EQ(c.Zero, (std::array<std::uint16_t, 3>{512, 512, 512}));
  EXPECT_EQ(c.One, (std::array<std::uint16_t, 3>{712, 712, 712}));
  // A read past the block's end is a bad address.
  EXPECT_EQ(ReadRegister(0x04A40100, 1)[3] & 0x0F, 8);
}

TEST_F(ExtensionModelTest, EachExtensionGivesItsIdAndACloneItsAllFFCalibration) {
  const struct {
    std::string name;
    TExtension extension;
    wm::TwmExtensionKind kind;
    wm::TwmCalibrationSource source;
  } cases[] = {
      {"Nunchuk", Nunchuk(), wm::TwmExtensionKind::wmeNunchuk, wm::TwmCalibrationSource::wmcRead},
      {"clone Nunchuk", CloneNunchuk(), wm::TwmExtensionKind::wmeNunchuk, wm::TwmCalibrationSource::wmcAllFF},
      {"Classic", Classic(), wm::TwmExtensionKind::wmeClassic, wm::TwmCalibrationSource::wmcRead},
      {"Classic Pro", ClassicPro(), wm::TwmExtensionKind::wmeClassicPro, wm::TwmCalibrationSource::wmcRead},
      {"unknown", Unknown({0x00, 0x00, 0xA4, 0x20, 0x01, 0x03}), wm::TwmExtensionKind::wmeUnknown,
       wm::TwmCalibrationSource::wmcAllZero},
  };
  // All cases share one remote, so each plug replaces the extension of the case before. TakeAll
  // then removes the announcements, since ReadRegister expects exactly one report.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Model.PlugExtension(c.extension);
    TakeAll();
    EXPECT_EQ(wm::KindOfExtensionId(IdOf(ReadRegister(0x04A400FA, 6))), c.kind);
    const TBytes cal = ReadRegister(0x04A40020, 16);
    wm::TwmExtensionCalibrationBlock block{};
    std::copy_n(cal.begin() + 6, 16, block.begin());
    EXPECT_EQ(wm::CarriesClassicData(c.kind) ? wm::ParseClassicCalibration(block).Source
                                             : wm::ParseNunchukCalibration(block).Source,
              c.source);
  }
}

TEST_F(ExtensionModelTest, MotionPlusMovesFromA6ToA4WhenActivatedAndBackWhenDeactivated) {
  Model.PlugExtension(MotionPlus(TExtensionType::Nunchuk));
  TakeAll();
  // Inactive: its own id at 0xA6, the Nunchuk in it at 0xA4.
  EXPECT_TRUE(wm::IsInactiveMotionPlusId(IdOf(ReadRegister(0x04A600FA, 6))));
  // An inactive Motion Plus leaves 0xA4 to the extension plugged into it, so both ids can be read
  // at the same time.
  EXPECT_EQ(wm::KindOfExtensionId(IdOf(ReadRegister(0x04A400FA, 6))), wm::TwmExtensionKind::wmeNunchuk);

  EXPECT_EQ(WriteRegister(0x04A600F0, 0x55), 0);
  EXPECT_EQ(WriteRegister(0x04A600FE, 0x05), 0);
  EXPECT_TRUE(Model.MotionPlusActive());
  // The change is announced: the Nunchuk goes, the Motion Plus comes.
  ASSERT_EQ(Announced.size(), 2u);
  // The two changes must come as separate reports in this order. The flag is set both before and
  // after the activation, so one report of the final state would hide the swap from the host.
  EXPECT_EQ(Announced[0][3] & 0x02, 0);
  EXPECT_EQ(Announced[1][3] & 0x02, 0x02);
  EXPECT_EQ(wm::KindOfExtensionId(IdOf(ReadRegister(0x04A400FA, 6))), wm::TwmExtensionKind::wmeMotionPlusNunchuk);
  EXPECT_EQ(ReadRegister(0x04A600FA, 6)[3] & 0x0F, 7);

  // The same write that starts an extension's initialisation turns an active Motion Plus off,
  // which brings the Nunchuk back to 0xA4 and again gives two announcements.
  EXPECT_EQ(WriteRegister(0x04A400F0, 0x55), 0);
  EXPECT_FALSE(Model.MotionPlusActive());
  ASSERT_EQ(Announced.size(), 2u);
  EXPECT_TRUE(wm::IsInactiveMotionPlusId(IdOf(ReadRegister(0x04A600FA, 6))));
  EXPECT_EQ(wm::KindOfExtensionId(IdOf(ReadRegister(0x04A400FA, 6))), wm::TwmExtensionKind::wmeNunchuk);
}

TEST_F(ExtensionModelTest, AnInactiveMotionPlusAloneRaisesNoFlagAndActivatedAloneIsMotionPlus) {
  Model.PlugExtension(MotionPlus());
  EXPECT_TRUE(TakeAll().empty());
  EXPECT_FALSE(Model.ExtensionConnected());
  EXPECT_EQ(WriteRegister(0x04A600FE, 0x04), 0);
  // Nothing answered at 0xA4 before, so there is no flag to drop first and one report suffices,
  // against two when an extension sits in the pass-through.
  ASSERT_EQ(Announced.size(), 1u);
  EXPECT_EQ(Announced[0][3] & 0x02, 0x02);
  EXPECT_EQ(wm::KindOfExtensionId(IdOf(ReadRegister(0x04A400FA, 6))), wm::TwmExtensionKind::wmeMotionPlus);
}

TEST_F(ExtensionModelTest, EachModeCarriesTheExtensionBytesWhereTheLibraryLooksForThem) {
  Model.PlugExtension(Nunchuk());
  TExtensionInput input;
  input.StickX = 0x01;
  input.StickY = 0xFE;
  // None, all and both ends of the 10 bits: 513 is 0b1000000001, so a wrong split between an
  // axis's high byte and its low bits shows up in the decoded value.
  input.Accel = {0, 1023, 513};
  input.C = true;
  Model.SetExtensionInput(input);
  TakeAll();
  const struct {
    std::uint8_t mode;
    // Where the extension bytes start: in 0x36 after the id, 2 button bytes and 10 IR bytes, so
    // 13; in 0x37 3 accelerometer bytes more, so 16. Mode 0x3D has no buttons, so they follow the
    // id at 1.
    std::size_t first;
    std::size_t length;
  } cases[] = {{0x32, 3, 11}, {0x34, 3, 22}, {0x35, 6, 22}, {0x36, 13, 22}, {0x37, 16, 22}, {0x3D, 1, 22}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.mode});
    Write({0x12, 0x04, c.mode});
    const std::vector<TBytes> reports = Ticks(1);
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports[0].size(), c.length);
    EXPECT_EQ(reports[0][0], c.mode);
    EXPECT_EQ(wm::DecodeNunchuk(Ext(reports[0], c.first)),
              (wm::TwmNunchukRaw{0x01, 0xFE, {0, 1023, 513}, true, false}));
  }
}

TEST_F(ExtensionModelTest, ClassicAndMotionPlusBytesDecodeToWhatTheySense) {
  TExtensionInput input;
  input.LeftX = 63;
  input.LeftY = 0;
  input.RightX = 21;  // 0b10101: every part of its split
  input.RightY = 31;
  input.LeftTrigger = 19;  // 0b10011
  input.RightTrigger = 1;
  // The mask keeps to 15 buttons; 0x5A5A has bit 15 clear already, so the same value is expected
  // back below.
  input.ClassicButtons = 0x5A5A & 0x7FFF;
  input.Speed = {0, 16383, 8192};
  input.Slow = {true, false, true};
  Model.SetExtensionInput(input);
  Model.PlugExtension(Classic());
  TakeAll();
  Write({0x12, 0x04, 0x32});
  std::vector<TBytes> reports = Ticks(1);
  ASSERT_EQ(reports.size(), 1u);
  const wm::TwmClassicRaw classic = wm::DecodeClassic(Ext(reports[0], 3));
  EXPECT_EQ(classic, (wm::TwmClassicRaw{63, 0, 21, 31, 19, 1, wm::TwmClassicButtons(0x5A5A)}));

  Model.PlugExtension(MotionPlus());
  TakeAll();
  WriteRegister(0x04A600FE, 0x04);
  // The activation announced a flag change, which stops data reports, so the mode has to be set
  // again before any tick reports.
  Write({0x12, 0x04, 0x32});
  reports = Ticks(2);
  ASSERT_EQ(reports.size(), 2u);
  // Mode 0x04 has no pass-through, so even and odd ticks alike must carry Motion Plus data.
  for (const TBytes& r : reports) {
    EXPECT_TRUE(wm::IsMotionPlusData(Ext(r, 3)));
    EXPECT_EQ(wm::DecodeMotionPlus(Ext(r, 3)), (wm::TwmMotionPlusRaw{{0, 16383, 8192}, {true, false, true}, false}));
  }
}

TEST_F(ExtensionModelTest, PassThroughAlternatesMotionPlusAndExtensionDataByTheMarker) {
  TExtensionInput input;
  input.StickX = 200;
  input.Accel = {1023, 2, 515};
  input.Z = true;
  input.ClassicButtons =
      1u << static_cast<int>(wm::TwmClassicButton::wmcUp) | 1u << static_cast<int>(wm::TwmClassicButton::wmcA);
  input.LeftX = 33;
  // Set once for both passes: the input belongs to the port and must outlast the plugs in the
  // loop.
  Model.SetExtensionInput(input);
  for (const auto& [inner, mode] : {std::pair{TExtensionType::Nunchuk, std::uint8_t{0x05}},
                                    std::pair{TExtensionType::Classic, std::uint8_t{0x07}}}) {
    SCOPED_TRACE(int{mode});
    Model.PlugExtension(MotionPlus(inner));
    TakeAll();
    WriteRegister(0x04A600FE, mode);
    Write({0x12, 0x04, 0x32});
    // Four ticks in a row hold two even and two odd ones wherever they start, so the count of 2
    // below does not depend on the tick the mode was set at.
    const std::vector<TBytes> reports = Ticks(4);
    ASSERT_EQ(reports.size(), 4u);
    int motionPlus = 0;
    for (const TBytes& r : reports) {
      const auto ext = Ext(r, 3);
      if (wm::IsMotionPlusData(ext)) {
        ++motionPlus;
        EXPECT_TRUE(wm::DecodeMotionPlus(ext).ExtensionPlugged);
      } else if (inner == TExtensionType::Nunchuk) {
        // Each axis loses its lowest bit.
        EXPECT_EQ(wm::DecodeNunchukPassThrough(ext), (wm::TwmNunchukRaw{200, 128, {1022, 2, 514}, false, true}));
      } else {
        // The pass-through form has no room for the stick's lowest bit: 33 is 0b100001 and comes
        // back as 0b100000, which is 32.
        EXPECT_EQ(wm::DecodeClassicPassThrough(ext).LeftX, 32);
        EXPECT_EQ(wm::DecodeClassicPassThrough(ext).Buttons, wm::TwmClassicButtons(input.ClassicButtons));
      }
    }
    EXPECT_EQ(motionPlus, 2);
  }
}

}  // namespace
}  // namespace wmsim
