#include <kyrrowen/remote/wm_extension_port.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sim/extension_model.h"

namespace wm {
namespace {

using namespace std::chrono_literals;

struct TSent {
  std::string What;  // "write" or the read's tag
  std::uint32_t Address = 0;
  std::vector<std::uint8_t> Data;  // of a write; a read's size in one byte
  friend bool operator==(const TSent&, const TSent&) = default;
};

TSent Write(std::uint32_t address, std::uint8_t value) { return {"write", address, {value}}; }
TSent Read(std::string_view tag, std::uint32_t address, std::uint8_t size) {
  return {std::string(tag), address, {size}};
}

const TSent kInit1 = Write(0x04A400F0, 0x55);
const TSent kInit2 = Write(0x04A400FB, 0x00);
const TSent kIdRead = Read(kExtensionIdTag, 0x04A400FA, 6);
const TSent kMotionPlusIdRead = Read(kMotionPlusIdTag, 0x04A600FA, 6);
const TSent kCalibrationRead = Read(kExtensionCalibrationTag, 0x04A40020, 16);

constexpr TwmExtensionId kNunchukId{0x00, 0x00, 0xA4, 0x20, 0x00, 0x00};
constexpr TwmExtensionId kClassicId{0x00, 0x00, 0xA4, 0x20, 0x01, 0x01};
constexpr TwmExtensionId kInactiveMotionPlusId{0x00, 0x00, 0xA6, 0x20, 0x00, 0x05};

// The simulated Nunchuk's block: a good checksum, zero-g 512, one-g 712,
// sticks 0xE0/0x20/0x80.
TwmExtensionCalibrationBlock GoodNunchukBlock() { return wmsim::NunchukCalibrationBytes(); }

class ExtensionPortTest : public testing::Test {
 protected:
  ExtensionPortTest() {
    Port.OnChanged = [this] { Changes.push_back(Port.Kind()); };
    Port.OnError = [this](const TwmExtensionError& e) { Errors.push_back(e.Message()); };
    Port.OnClassicButtonDown = [this](TwmClassicButton b) { Buttons.push_back("down " + std::to_string(int(b))); };
    Port.OnClassicButtonUp = [this](TwmClassicButton b) { Buttons.push_back("up " + std::to_string(int(b))); };
  }

  std::vector<TSent> TakeSent() { return std::exchange(Sent, {}); }

  // Plugs in an extension with `id` and `block`, answering each read.
  void Identify(const TwmExtensionId& id, const TwmExtensionCalibrationBlock& block = GoodNunchukBlock()) {
    Port.HandleStatus(true);
    Port.HandleReadReply(kExtensionIdTag, 0, id);
    if (Port.Identifying()) Port.HandleReadReply(kExtensionCalibrationTag, 0, block);
    ASSERT_FALSE(Port.Identifying());
    TakeSent();
  }

  std::vector<TSent> Sent;
  bool Refuse = false;
  TwmReadClock::time_point Clock{};
  TwmExtensionPort Port{{[this](std::uint32_t address, std::span<const std::uint8_t> data) {
                           if (Refuse) return false;
                           Sent.push_back({"write", address, {data.begin(), data.end()}});
                           return true;
                         },
                         [this](std::string_view tag, std::uint32_t address, std::uint16_t size) {
                           if (Refuse) return false;
                           Sent.push_back({std::string(tag), address, {static_cast<std::uint8_t>(size)}});
                           return true;
                         },
                         [this] { return Clock; }},
                        1000ms};
  std::vector<TwmExtensionKind> Changes;
  std::vector<std::string> Errors;
  std::vector<std::string> Buttons;
};

TEST_F(ExtensionPortTest, TheFlagStartsTheInitialisationThenTheIdReadThenTheCalibrationRead) {
  Port.HandleStatus(true);
  EXPECT_EQ(TakeSent(), (std::vector<TSent>{kInit1, kInit2, kIdRead}));
  EXPECT_TRUE(Port.Identifying());
  Port.HandleAck(0x16, 0);
  Port.HandleAck(0x16, 0);
  Port.HandleReadReply(kExtensionIdTag, 0, kNunchukId);
  EXPECT_EQ(TakeSent(), (std::vector<TSent>{kCalibrationRead}));
  EXPECT_TRUE(Changes.empty());
  Port.HandleReadReply(kExtensionCalibrationTag, 0, GoodNunchukBlock());
  EXPECT_FALSE(Port.Identifying());
  EXPECT_EQ(Changes, (std::vector<TwmExtensionKind>{TwmExtensionKind::wmeNunchuk}));
  EXPECT_EQ(Port.Id(), kNunchukId);
  EXPECT_EQ(Port.NunchukCalibration().Source, TwmCalibrationSource::wmcRead);
  EXPECT_EQ(Port.NunchukCalibration().One[2], 712);
  EXPECT_TRUE(Errors.empty());
  // The same flag again changes nothing; a status report per second stays quiet.
  Port.HandleStatus(true);
  EXPECT_TRUE(TakeSent().empty());
}

TEST_F(ExtensionPortTest, EachIdGivesItsKindAndOnlyNunchukAndClassicFormsReadACalibration) {
  using K = TwmExtensionKind;
  const struct {
    const char* name;
    TwmExtensionId id;
    K kind;
    bool calibration;
  } cases[] = {
      {"Nunchuk", kNunchukId, K::wmeNunchuk, true},
      {"Classic", kClassicId, K::wmeClassic, true},
      {"Classic Pro", {0x01, 0x00, 0xA4, 0x20, 0x01, 0x01}, K::wmeClassicPro, true},
      {"Motion Plus", {0x00, 0x00, 0xA4, 0x20, 0x04, 0x05}, K::wmeMotionPlus, false},
      {"Motion Plus with Nunchuk", {0x00, 0x00, 0xA4, 0x20, 0x05, 0x05}, K::wmeMotionPlusNunchuk, false},
      {"Motion Plus with Classic", {0x00, 0x00, 0xA4, 0x20, 0x07, 0x05}, K::wmeMotionPlusClassic, false},
      {"unknown", {0x00, 0x00, 0xA4, 0x20, 0x01, 0x03}, K::wmeUnknown, false},
      {"a clone's all 0xFF", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, K::wmeUnknown, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Port.Reset();
    Changes.clear();
    Port.HandleStatus(true);
    TakeSent();
    Port.HandleReadReply(kExtensionIdTag, 0, c.id);
    EXPECT_EQ(TakeSent(), c.calibration ? std::vector<TSent>{kCalibrationRead} : std::vector<TSent>{});
    if (c.calibration) Port.HandleReadReply(kExtensionCalibrationTag, 0, GoodNunchukBlock());
    EXPECT_EQ(Port.Kind(), c.kind);
    EXPECT_EQ(Port.Id(), c.id);
    EXPECT_EQ(Changes, std::vector<K>{c.kind});
  }
}

TEST_F(ExtensionPortTest, NoFlagLooksForAnInactiveMotionPlusAtA6) {
  // Until a raised flag is seen, a lowered one asks nothing.
  Port.HandleStatus(false);
  EXPECT_TRUE(TakeSent().empty());
  Port.Identify();
  EXPECT_EQ(TakeSent(), (std::vector<TSent>{kMotionPlusIdRead}));
  Port.HandleReadReply(kMotionPlusIdTag, 7, {});
  EXPECT_EQ(Port.Kind(), TwmExtensionKind::wmeNone);
  EXPECT_TRUE(Changes.empty());  // none it was, none it is
  EXPECT_TRUE(Errors.empty());   // error 7 there is the answer, not a failure

  Port.Identify();
  EXPECT_EQ(TakeSent(), (std::vector<TSent>{kMotionPlusIdRead}));
  Port.HandleReadReply(kMotionPlusIdTag, 0, kInactiveMotionPlusId);
  EXPECT_EQ(Port.Kind(), TwmExtensionKind::wmeMotionPlusInactive);
  EXPECT_EQ(Changes, std::vector<TwmExtensionKind>{TwmExtensionKind::wmeMotionPlusInactive});
}

TEST_F(ExtensionPortTest, AnUnplugIsAChangeToNoneAndHeldClassicButtonsGoUp) {
  Identify(kClassicId);
  Port.HandleData(std::array<std::uint8_t, 6>{0x20, 0x20, 0x10, 0x00, 0xFF, 0xEF});  // A held
  EXPECT_EQ(Buttons, std::vector<std::string>{"down 0"});
  Port.HandleStatus(false);
  Port.HandleReadReply(kMotionPlusIdTag, 7, {});
  EXPECT_EQ(Changes, (std::vector<TwmExtensionKind>{TwmExtensionKind::wmeClassic, TwmExtensionKind::wmeNone}));
  EXPECT_EQ(Buttons, (std::vector<std::string>{"down 0", "up 0"}));
}

TEST_F(ExtensionPortTest, EachFailureKeepsItsCause) {
  // A read error other than 7.
  Port.HandleStatus(true);
  Port.HandleReadReply(kExtensionIdTag, 8, {});
  // A register write the remote refused, and the writes acknowledged before it.
  Port.Identify();
  Port.HandleAck(0x16, 0);
  Port.HandleAck(0x16, 7);
  Port.HandleAck(0x16, 7);  // someone else's: nothing of ours is outstanding
  // A read that never comes back: given up once the bound has passed.
  Clock += 999ms;
  Port.CheckReplyBound();
  EXPECT_TRUE(Port.Identifying());
  Clock += 1ms;
  Port.CheckReplyBound();
  EXPECT_FALSE(Port.Identifying());
  // The calibration's read failing leaves the defaults.
  Port.Identify();
  Port.HandleReadReply(kExtensionIdTag, 0, kNunchukId);
  Port.HandleReadReply(kExtensionCalibrationTag, 8, {});
  EXPECT_EQ(Port.Kind(), TwmExtensionKind::wmeNunchuk);
  EXPECT_EQ(Port.NunchukCalibration(), TwmNunchukCalibration{});
  // A write the device did not take.
  Refuse = true;
  Port.Identify();
  EXPECT_EQ(Errors, (std::vector<std::string>{
                        "read of 0x04A400FA: error 8 (no such address)",
                        "write of 0x04A400FB: error 7 (nothing there)",
                        "read of 0x04A400FA: no reply",
                        "read of 0x04A40020: error 8 (no such address)",
                        "request for 0x04A400F0: not written to the device",
                    }));
  EXPECT_EQ(Port.LastError().Kind, TwmExtensionError::TKind::wmxNotSent);
  EXPECT_EQ(Port.LastError().Address, 0x04A400F0u);
}

TEST_F(ExtensionPortTest, AReplyToAReadGivenUpOrOfAnotherStepIsIgnored) {
  Port.HandleStatus(true);
  Port.HandleStatus(false);  // unplugged during the id read: look at 0xA6 now
  Port.HandleReadReply(kExtensionIdTag, 0, kNunchukId);
  EXPECT_TRUE(Port.Identifying());
  EXPECT_EQ(Port.Kind(), TwmExtensionKind::wmeNone);
  Port.HandleReadReply(kMotionPlusIdTag, 7, {});
  EXPECT_FALSE(Port.Identifying());
  Port.HandleReadReply(kExtensionCalibrationTag, 0, GoodNunchukBlock());
  EXPECT_EQ(Port.Kind(), TwmExtensionKind::wmeNone);
  EXPECT_EQ(Port.NunchukCalibration().Source, TwmCalibrationSource::wmcNotRead);
}

TEST_F(ExtensionPortTest, AnotherProgramsRepliesWithIdBytesTellWhatIsThereWhenNothingIsKnown) {
  // The kernel's driver reads 0xA400FA and 0xA600FA too; their replies carry
  // the same low address. An error of its A4 read answered our A6 read:
  Port.Identify();
  TakeSent();
  Port.HandleReadReply(kMotionPlusIdTag, 7, {});
  ASSERT_EQ(Port.Kind(), TwmExtensionKind::wmeNone);
  // then the reply to our own read reaches us as someone else's.
  Port.HandleOtherReply(0, kInactiveMotionPlusId);
  EXPECT_EQ(Port.Kind(), TwmExtensionKind::wmeMotionPlusInactive);
  EXPECT_TRUE(TakeSent().empty());
  // Known already: another's reply changes nothing.
  Port.HandleOtherReply(0, kNunchukId);
  EXPECT_TRUE(TakeSent().empty());

  // Nothing known, and a reply of an extension at 0xA4: identify it.
  Port.Reset();
  Port.HandleOtherReply(7, {});
  Port.HandleOtherReply(0, TwmExtensionId{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_TRUE(TakeSent().empty());
  Port.HandleOtherReply(0, kNunchukId);
  EXPECT_EQ(TakeSent(), (std::vector<TSent>{kInit1, kInit2, kIdRead}));

  // Our A6 read answered by another's A4 read of a Nunchuk: look at 0xA4.
  Port.Reset();
  Port.Identify();
  TakeSent();
  Port.HandleReadReply(kMotionPlusIdTag, 0, kNunchukId);
  EXPECT_EQ(TakeSent(), (std::vector<TSent>{kInit1, kInit2, kIdRead}));
}

TEST_F(ExtensionPortTest, DataBecomeTheStateOfTheKindIdentifiedAndPassThroughGoesByTheMarker) {
  // Nothing is decoded while nothing or an identification is under way.
  Port.HandleData(std::array<std::uint8_t, 6>{0xFF, 0, 0, 0, 0, 0});
  Port.HandleStatus(true);
  Port.HandleData(std::array<std::uint8_t, 6>{0xFF, 0, 0, 0, 0, 0});
  EXPECT_EQ(Port.DataCount(), 0u);

  Identify(kNunchukId);
  // Stick right, acceleration 1 g on Z, C pressed.
  Port.HandleData(std::array<std::uint8_t, 6>{0xE0, 0x80, 0x80, 0x80, 0xB2, 0x01});
  EXPECT_FLOAT_EQ(Port.Nunchuk().StickX, 1.0f);
  EXPECT_FLOAT_EQ(Port.Nunchuk().StickY, 0.0f);
  EXPECT_FLOAT_EQ(Port.Nunchuk().Accel[2], 1.0f);
  EXPECT_TRUE(Port.Nunchuk().C);
  EXPECT_FALSE(Port.Nunchuk().Z);
  EXPECT_EQ(Port.DataCount(), 1u);

  // Motion Plus with the Nunchuk: Motion Plus data, then the Nunchuk's.
  Port.HandleStatus(false);
  Port.HandleReadReply(kMotionPlusIdTag, 7, {});
  Identify({0x00, 0x00, 0xA4, 0x20, 0x05, 0x05});
  Port.HandleData(std::array<std::uint8_t, 6>{0x00, 0x00, 0x00, 0x83, 0x83, 0x82});
  EXPECT_EQ(Port.MotionPlus().Raw.Speed, (std::array<std::uint16_t, 3>{8192, 8192, 8192}));
  EXPECT_TRUE(Port.MotionPlus().Raw.ExtensionPlugged);
  Port.HandleData(std::array<std::uint8_t, 6>{0x80, 0x20, 0x80, 0x80, 0xB3, 0x08});  // Z pressed (bit 2 low)
  EXPECT_TRUE(Port.Nunchuk().Z);
  EXPECT_FALSE(Port.Nunchuk().C);
  EXPECT_FLOAT_EQ(Port.Nunchuk().StickY, -1.0f);
  // The Nunchuk's calibration read before the Motion Plus went on stays in use.
  EXPECT_EQ(Port.NunchukCalibration().Source, TwmCalibrationSource::wmcRead);
  EXPECT_FLOAT_EQ(Port.Nunchuk().Accel[2], 200.0f / 200.0f);
  EXPECT_EQ(Port.DataCount(), 2u);
}

TEST_F(ExtensionPortTest, ClassicButtonsGiveDownHeldAndUpAsTheRemotesButtonsDo) {
  std::vector<std::string> held;
  Port.OnClassicButtonIsDown = [&](TwmClassicButton b) { held.push_back(std::to_string(int(b))); };
  Identify(kClassicId);
  const std::array<std::uint8_t, 6> none{0x20, 0x20, 0x10, 0x00, 0xFF, 0xFF};
  const std::array<std::uint8_t, 6> homeAndUp{0x20, 0x20, 0x10, 0x00, 0xF7, 0xFE};
  Port.HandleData(none);
  Port.HandleData(homeAndUp);
  Port.HandleData(homeAndUp);
  Port.HandleData(none);
  EXPECT_EQ(Buttons, (std::vector<std::string>{"down 10", "down 11", "up 10", "up 11"}));
  EXPECT_EQ(held, (std::vector<std::string>{"10", "11"}));
  EXPECT_TRUE(Port.Classic().Buttons.Empty());
}

TEST_F(ExtensionPortTest, MotionPlusIsTurnedOnAtA6AndOffAtA4AndTheNextStatusIdentifiesAgain) {
  Port.HandleStatus(false);
  Port.HandleReadReply(kMotionPlusIdTag, 0, kInactiveMotionPlusId);
  TakeSent();
  EXPECT_TRUE(Port.ActivateMotionPlus(TwmExtensionKind::wmeNunchuk));
  EXPECT_EQ(TakeSent(), (std::vector<TSent>{Write(0x04A600F0, 0x55), Write(0x04A600FE, 0x05)}));
  // Identified without the init writes: 0x55 at 0xA400F0 would turn it off.
  Port.HandleStatus(true);
  EXPECT_EQ(TakeSent(), (std::vector<TSent>{kIdRead}));
  Port.HandleReadReply(kExtensionIdTag, 0, TwmExtensionId{0x00, 0x00, 0xA4, 0x20, 0x05, 0x05});
  EXPECT_EQ(Port.Kind(), TwmExtensionKind::wmeMotionPlusNunchuk);

  EXPECT_TRUE(Port.DeactivateMotionPlus());
  EXPECT_EQ(TakeSent(), (std::vector<TSent>{kInit1}));
  // The flag stays up (the Nunchuk shows at 0xA4 now), and still identifies.
  Port.HandleStatus(true);
  EXPECT_EQ(TakeSent(), (std::vector<TSent>{kInit1, kInit2, kIdRead}));
  EXPECT_EQ(MotionPlusModeByte(TwmExtensionKind::wmeClassic), 0x07);
}

}  // namespace
}  // namespace wm
