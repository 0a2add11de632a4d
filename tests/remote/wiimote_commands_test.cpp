/*
 * Checks which output reports the remote component writes for each command, byte for byte, against
 * a simulated HID backend and a model of the remote. A test notes the number of write attempts so
 * far, issues a command, and compares the attempts made since then; it may also look at what the
 * component stored and what the model took over. Write filters make chosen reports fail, to show
 * which later steps depend on them. Replies, such as the calibration, reach the component only in
 * tests that pump the main thread queue.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <kyrrowen/remote/main_thread_queue.h>
#include <kyrrowen/remote/wiimote.h>
#include "tests/sim/remote_model.h"
#include "tests/sim/simulated_hid_backend.h"
#include "tests/support/component_rig.h"
#include "tests/support/hex.h"
#include "tests/support/known_reports.h"

namespace wm {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

const std::string kPath = wmtest::TComponentRig::kPath;

const auto R = wmtest::Report22;
using wmtest::Hex;

// Joins the lists in the order given, so a long expected exchange can be put together from the
// known sequences.
std::vector<Bytes> Concat(std::initializer_list<std::vector<Bytes>> parts) {
  std::vector<Bytes> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

const std::vector<Bytes>& kConnectSequence = wmtest::ConnectSequence();
const std::vector<Bytes>& kIRModeOneSequence = wmtest::IRModeOneSequence();

// The same with the rumble on: bit 0x01 of byte 1 set in every report.
const std::vector<Bytes> kConnectSequenceWithRumble = {
    R({0x13, 0x01}),       R({0x1A, 0x01}), R({0x12, 0x01, 0x31}), R({0x17, 0x01, 0x00, 0x00, 0x16, 0x00, 0x07}),
    R({0x12, 0x05, 0x33}),
};
// Byte 1 is 0x05 where the enable flag 0x04 and the rumble bit meet, and 0x01 in the last report,
// which has no continuous flag. In the 0x16 reports byte 5 is the data length and the data
// follows. The expected bytes beyond that length are left from the write before: after the nine
// bytes 02 00 00 71 01 00 64 00 FE, the two bytes FD 05 replace only the first two.
const std::vector<Bytes> kIRModeOneSequenceWithRumble = {
    R({0x13, 0x05}),
    R({0x1A, 0x05}),
    R({0x16, 0x05, 0xB0, 0x00, 0x30, 0x01, 0x08}),
    R({0x16, 0x05, 0xB0, 0x00, 0x00, 0x09, 0x02, 0x00, 0x00, 0x71, 0x01, 0x00, 0x64, 0x00, 0xFE}),
    R({0x16, 0x05, 0xB0, 0x00, 0x1A, 0x02, 0xFD, 0x05, 0x00, 0x71, 0x01, 0x00, 0x64, 0x00, 0xFE}),
    R({0x16, 0x05, 0xB0, 0x00, 0x33, 0x01, 0x01, 0x05, 0x00, 0x71, 0x01, 0x00, 0x64, 0x00, 0xFE}),
    R({0x16, 0x05, 0xB0, 0x00, 0x30, 0x01, 0x08, 0x05, 0x00, 0x71, 0x01, 0x00, 0x64, 0x00, 0xFE}),
    R({0x12, 0x01, 0x33}),
};

// Fails the writes of reports with this id.
std::function<bool(std::span<const std::uint8_t>)> FailId(std::uint8_t id) {
  // True means that the write fails. The id is captured by value, so the filter can outlive this
  // call.
  return [id](std::span<const std::uint8_t> r) { return !r.empty() && r[0] == id; };
}

// The component rig; a table whose cases each need a component of their
// own makes a rig per case.
class WiimoteCommandsTest : public ::testing::Test {
 protected:
  // The argument is an index into the list of attempts, as Mark gives it; only attempts from there
  // on are returned. Failed writes are in the list too, and Delivered tells them apart.
  std::vector<Bytes> Attempts(std::size_t from = 0) const { return Rig.Attempts(from); }
  std::vector<bool> Delivered(std::size_t from = 0) const { return Rig.Delivered(from); }
  std::size_t Mark() const { return Rig.Mark(); }
  bool PumpUntil(const std::function<bool()>& done) { return Rig.PumpUntil(done); }

  // Must stay the first member: the references below are bound to its parts, and members are
  // initialised in the order of their declaration.
  wmtest::TComponentRig Rig;
  wmsim::TSimulatedHidBackend& Backend = Rig.Backend;
  wmsim::TRemoteModel& Model = Rig.Model;
  std::unique_ptr<TWiimote>& Remote = Rig.Remote;
};

TEST_F(WiimoteCommandsTest, ConnectConfiguresTheRemoteWithTheRumbleBitInEveryReport) {
  struct Case {
    const char* name;
    bool rumble;
    std::vector<Bytes> expected;
  };
  const std::vector<Case> cases = {
      {"rumble off", false, kConnectSequence},
      {"rumble on", true, kConnectSequenceWithRumble},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the rig, so it is destroyed after the remote whose handler writes to it.
    std::vector<std::size_t> writesAtOnConnected;
    wmtest::TComponentRig rig;
    TWiimote& remote = *rig.Remote;
    remote.OnConnected = [&](TObject&) { writesAtOnConnected.push_back(rig.Mark()); };
    // With no device open the rumble is only stored.
    remote.SetRumble(c.rumble);
    ASSERT_TRUE(rig.Attempts().empty());

    ASSERT_TRUE(remote.Connect(kPath));

    EXPECT_EQ(Hex(rig.Attempts()), Hex(c.expected));
    // OnConnected fired before anything was sent.
    EXPECT_EQ(writesAtOnConnected, std::vector<std::size_t>{0});
    // Nothing is pumped in this test, so the read that Connect sent must still be waiting for its
    // reply.
    EXPECT_EQ(remote.PendingReads(), std::deque<std::string>{"AccelCalibration"});
    EXPECT_EQ(remote.IRMode(), 0);
    remote.OnConnected = nullptr;
  }
}

TEST_F(WiimoteCommandsTest, ConnectThatCannotOpenReturnsFalseAndSendsNothing) {
  Backend.AddRemote("/dev/hidraw1");
  Backend.SetOpenable("/dev/hidraw1", false);
  // Three ways to have no device: one that is there but refuses to open, one that was never added,
  // and an empty path.
  for (const std::string path : {"/dev/hidraw1", "/dev/hidraw9", ""}) {
    SCOPED_TRACE(path);
    int connected = 0;
    Remote->OnConnected = [&](TObject&) { ++connected; };
    EXPECT_FALSE(Remote->Connect(path));
    EXPECT_FALSE(Remote->Connected());
    EXPECT_EQ(connected, 0);
    EXPECT_TRUE(Attempts().empty());
    EXPECT_TRUE(Backend.WriteAttempts("/dev/hidraw1").empty());
    EXPECT_TRUE(Remote->PendingReads().empty());
  }
  // The handler refers to a counter of a loop pass that is over, so it is taken off before the
  // remote is torn down.
  Remote->OnConnected = nullptr;
}

TEST_F(WiimoteCommandsTest, ConnectStaysTrueWhenItsWritesFail) {
  // The filter answers true for every report, so each write fails although the device itself
  // opened. Connect's result speaks of the opening alone.
  Backend.SetWriteFilter(kPath, [](std::span<const std::uint8_t>) { return true; });
  EXPECT_TRUE(Remote->Connect(kPath));
  // The IR2 report depends on the IR report; every other step is tried.
  EXPECT_EQ(Hex(Attempts()), Hex({kConnectSequence[0], kConnectSequence[2], kConnectSequence[3], kConnectSequence[4]}));
  // The calibration read was not written, so no reply is awaited.
  EXPECT_TRUE(Remote->PendingReads().empty());
  // The mode reads 0 here as it does after a Connect whose writes succeed.
  EXPECT_EQ(Remote->IRMode(), 0);
}

TEST_F(WiimoteCommandsTest, SetIRModeOneWritesTheCameraSetupAtLevelZero) {
  struct Case {
    const char* name;
    bool rumble;
    std::vector<Bytes> expected;
  };
  const std::vector<Case> cases = {
      {"rumble off", false, kIRModeOneSequence},
      {"rumble on", true, kIRModeOneSequenceWithRumble},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Remote->Connect(kPath));
    Remote->SetRumble(c.rumble);
    // Taken after SetRumble, which sends a report of its own while a device is open; that report
    // is not part of the expected sequence.
    const std::size_t mark = Mark();
    Remote->SetIRMode(1);
    EXPECT_EQ(Hex(Attempts(mark)), Hex(c.expected));
    EXPECT_EQ(Remote->IRMode(), 1);
    EXPECT_EQ(Remote->IRSensitivity(), 0);
    // The remote took it: camera on in mode 1.
    EXPECT_TRUE(Model.IREnabled());
    EXPECT_EQ(Model.IRMode(), 1);
    EXPECT_EQ(Model.Register(0x04B00030), 0x08);
    // The second sensitivity block, FD 05, is written from offset 0x1A, so 0x1B holds its last
    // byte. This shows that the block arrived whole.
    EXPECT_EQ(Model.Register(0x04B0001B), 0x05);
    EXPECT_EQ(Model.ReportingMode(), 0x33);
    // Connect ended with flags 0x04, continuous. The last report of SetIRMode carries 0x00 and so
    // takes that flag away again.
    EXPECT_FALSE(Model.Continuous());
  }
}

TEST_F(WiimoteCommandsTest, SetIRModeWritesTheRequestedModeToItsRegister) {
  ASSERT_TRUE(Remote->Connect(kPath));
  const std::size_t mark = Mark();
  Remote->SetIRMode(3);
  const auto sent = Attempts(mark);
  // Two enables, five register writes and the reporting mode make eight. The assertion also guards
  // the indexes 5 and 7 used below.
  ASSERT_EQ(sent.size(), 8u);
  // Only the first seven bytes count: id, flags, three address bytes, the length 1 and the mode 3.
  // What follows is left over from earlier register writes.
  EXPECT_EQ(Hex({Bytes(sent[5].begin(), sent[5].begin() + 7)}), Hex({{0x16, 0x04, 0xB0, 0x00, 0x33, 0x01, 0x03}}));
  EXPECT_EQ(Hex({sent[7]}), Hex({R({0x12, 0x00, 0x33})}));
  EXPECT_EQ(Remote->IRMode(), 3);
  EXPECT_EQ(Model.IRMode(), 3);
}

TEST_F(WiimoteCommandsTest, SetIRModeZeroSwitchesTheCameraOffWithoutRegisterWrites) {
  ASSERT_TRUE(Remote->Connect(kPath));
  Remote->SetIRMode(1);
  ASSERT_EQ(Remote->IRMode(), 1);
  const std::size_t mark = Mark();
  Remote->SetIRMode(0);
  // Flags without 0x04 switch both enables off, and the reporting mode falls from 0x33 to 0x31, as
  // no camera data is wanted any more.
  EXPECT_EQ(Hex(Attempts(mark)), Hex({R({0x13, 0x00}), R({0x1A, 0x00}), R({0x12, 0x00, 0x31})}));
  EXPECT_EQ(Remote->IRMode(), 0);
  EXPECT_FALSE(Model.IREnabled());
}

// The two enables form a chain: the second is tried only if the first was written, and the
// registers only if both were. The reporting mode is sent in any case and follows the requested
// mode. IRMode changes only when the enables went through, whatever becomes of the register and
// reporting writes.
TEST_F(WiimoteCommandsTest, AFailedWriteInSetIRModeStopsOnlyWhatDependsOnIt) {
  struct Case {
    const char* name;
    std::uint8_t failingId;
    std::uint8_t startMode;  // IR mode before the call
    std::uint8_t mode;
    std::vector<Bytes> attempts;
    // One flag for each entry of attempts, in the same order.
    std::vector<bool> delivered;
    std::uint8_t modeAfter;
  };
  const Bytes reporting33 = R({0x12, 0x00, 0x33});
  const Bytes reporting31 = R({0x12, 0x00, 0x31});
  const std::vector<Case> cases = {
      {"IR clock enable fails: no IR2, no registers", 0x13, 0, 1, {R({0x13, 0x04}), reporting33}, {false, true}, 0},
      {"IR enable fails: no registers",
       0x1A,
       0,
       1,
       {R({0x13, 0x04}), R({0x1A, 0x04}), reporting33},
       {true, false, true},
       0},
      {"register writes fail: the sequence goes on",
       0x16,
       0,
       1,
       kIRModeOneSequence,
       {true, true, false, false, false, false, false, true},
       1},
      {"reporting fails: the mode is set all the same",
       0x12,
       0,
       1,
       kIRModeOneSequence,
       {true, true, true, true, true, true, true, false},
       1},
      {"switching off fails: reporting follows the requested mode",
       0x13,
       1,
       0,
       {R({0x13, 0x00}), reporting31},
       {false, true},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wmtest::TComponentRig rig;
    TWiimote& remote = *rig.Remote;
    ASSERT_TRUE(remote.Connect(kPath));
    if (c.startMode != 0) remote.SetIRMode(c.startMode);
    ASSERT_EQ(remote.IRMode(), c.startMode);
    const auto registersBefore = rig.Model.Registers();
    const std::size_t mark = rig.Mark();
    // Set only after the start mode is reached, so that the failure hits the call under test and
    // not its preparation.
    rig.Backend.SetWriteFilter(kPath, FailId(c.failingId));

    remote.SetIRMode(c.mode);

    EXPECT_EQ(Hex(rig.Attempts(mark)), Hex(c.attempts));
    EXPECT_EQ(rig.Delivered(mark), c.delivered);
    EXPECT_EQ(remote.IRMode(), c.modeAfter);
    // After a failed enable no register may have changed. The row that switches off belongs here
    // too, since it writes no registers even when it succeeds.
    if (c.failingId == 0x13 || c.failingId == 0x1A) {
      EXPECT_EQ(rig.Model.Registers(), registersBefore);
    }
  }
}

// The LED bits go into the high half of byte 1 and the rumble bit stays in the low half: 0x0A
// becomes 0xA0, and LED 1 with the rumble on becomes 0x10 | 0x01 = 0x11. The status request
// follows only when the LED report was written.
TEST_F(WiimoteCommandsTest, SetLEDsWritesTheMaskAndAsksForTheStatusWhenTheWriteWent) {
  struct Case {
    const char* name;
    std::uint8_t bits;
    bool rumble;
    bool ledWriteFails;
    std::vector<Bytes> expected;
  };
  const std::vector<Case> cases = {
      {"LED 1", 0x01, false, false, {R({0x11, 0x10}), R({0x15, 0x00})}},
      {"LED 1, rumble on", 0x01, true, false, {R({0x11, 0x11}), R({0x15, 0x01})}},
      {"all four", 0x0F, false, false, {R({0x11, 0xF0}), R({0x15, 0x00})}},
      {"LEDs 2 and 4", 0x0A, false, false, {R({0x11, 0xA0}), R({0x15, 0x00})}},
      {"none", 0x00, false, false, {R({0x11, 0x00}), R({0x15, 0x00})}},
      {"a failed LED write asks for nothing", 0x01, false, true, {R({0x11, 0x10})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wmtest::TComponentRig rig;
    TWiimote& remote = *rig.Remote;
    ASSERT_TRUE(remote.Connect(kPath));
    remote.SetRumble(c.rumble);
    if (c.ledWriteFails) rig.Backend.SetWriteFilter(kPath, FailId(0x11));
    const std::size_t mark = rig.Mark();

    remote.SetLEDs(c.bits);

    EXPECT_EQ(Hex(rig.Attempts(mark)), Hex(c.expected));
    EXPECT_EQ(remote.LEDs(), c.bits) << "the mask is kept whether or not it was written";
  }
}

TEST_F(WiimoteCommandsTest, SetRumbleSendsOnlyTheReportingModeInForceCarryingTheNewBit) {
  // A status request would be answered by a status report, after which the
  // kernel's driver writes its own mode with the rumble bit clear.
  struct Case {
    const char* name;
    std::function<void(TCustomWiimote&)> setUp;
    // What the last reporting report contained after setUp. SetRumble has to repeat both, because
    // a report with other values would change the remote's reporting along with the motor.
    std::uint8_t flags, mode;  // of the reporting report, rumble off
  };
  const std::vector<Case> cases = {
      {"after Connect: continuous 0x33", [](TCustomWiimote&) {}, 0x04, 0x33},
      {"after SetIRMode(1)", [](TCustomWiimote& r) { r.SetIRMode(1); }, 0x00, 0x33},
      {"after SetIRMode(0)", [](TCustomWiimote& r) { r.SetIRMode(0); }, 0x00, 0x31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wmtest::TComponentRig rig;
    TWiimote& remote = *rig.Remote;
    ASSERT_TRUE(remote.Connect(kPath));
    c.setUp(remote);
    // The repeated true shows that a report goes out even when the value does not change.
    for (const bool on : {true, true, false, true}) {
      SCOPED_TRACE(on);
      const std::size_t mark = rig.Mark();
      remote.SetRumble(on);
      // After Connect, 0x04 with the rumble on gives 0x05, so the continuous flag survives the
      // switch.
      const auto flags = static_cast<std::uint8_t>(c.flags | (on ? 0x01 : 0x00));
      EXPECT_EQ(Hex(rig.Attempts(mark)), Hex({R({0x12, flags, c.mode})}));
      EXPECT_EQ(remote.Rumble(), on);
      EXPECT_EQ(rig.Model.Rumble(), on);
    }
  }
}

TEST_F(WiimoteCommandsTest, RequestStatusAndRequestCalibrationCarryTheRumbleBit) {
  struct Case {
    const char* name;
    std::function<void(TCustomWiimote&)> command;
    bool rumble;
    Bytes expected;
  };
  const auto status = [](TCustomWiimote& r) { r.RequestStatus(); };
  // The expected read names address 0x000016 in bytes 2 to 4 and a length of 7 in bytes 5 and 6,
  // the same seven bytes that the model's calibration consists of.
  const auto calibration = [](TCustomWiimote& r) { r.RequestCalibration(); };
  const std::vector<Case> cases = {
      {"RequestStatus, rumble off", status, false, R({0x15, 0x00})},
      {"RequestStatus, rumble on", status, true, R({0x15, 0x01})},
      {"RequestCalibration, rumble off", calibration, false, R({0x17, 0x00, 0x00, 0x00, 0x16, 0x00, 0x07})},
      {"RequestCalibration, rumble on", calibration, true, R({0x17, 0x01, 0x00, 0x00, 0x16, 0x00, 0x07})},
  };
  ASSERT_TRUE(Remote->Connect(kPath));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Remote->SetRumble(c.rumble);
    const std::size_t mark = Mark();
    c.command(*Remote);
    EXPECT_EQ(Hex(Attempts(mark)), Hex({c.expected}));
  }
}

TEST_F(WiimoteCommandsTest, RequestCalibrationRecordsATagOnlyForAWrittenRead) {
  // With no device open nothing is written and nothing recorded.
  Remote->RequestCalibration();
  EXPECT_TRUE(Remote->PendingReads().empty());
  EXPECT_TRUE(Attempts().empty());

  ASSERT_TRUE(Remote->Connect(kPath));
  // This one tag comes from the read that Connect itself sends.
  ASSERT_EQ(Remote->PendingReads().size(), 1u);
  Remote->RequestCalibration();
  // Equal tags are kept side by side, one for each read that awaits its reply, so a second request
  // does not replace the first.
  EXPECT_EQ(Remote->PendingReads(), (std::deque<std::string>{"AccelCalibration", "AccelCalibration"}));

  Backend.SetWriteFilter(kPath, FailId(0x17));
  Remote->RequestCalibration();
  EXPECT_EQ(Remote->PendingReads().size(), 2u);
  // Mark() - 1 is the index of the latest attempt. It shows that the read was tried and failed, so
  // the missing tag is not due to a request that was never made.
  EXPECT_EQ(Delivered(Mark() - 1), std::vector<bool>{false});
}

TEST_F(WiimoteCommandsTest, TheWindowsStartSendsTheWholeConfigurationInOrder) {
  ASSERT_TRUE(Remote->Connect(kPath));
  Remote->SetIRMode(1);
  Remote->SetLEDs(0x01);
  // IR camera off, buttons and acceleration, the calibration read,
  // continuous buttons, acceleration and IR; the camera on with its
  // registers, buttons, acceleration and IR without the continuous flag;
  // LED 1; a status request.
  const auto expected = Concat({kConnectSequence, kIRModeOneSequence, {R({0x11, 0x10}), R({0x15, 0x00})}});
  // Compared from the very first attempt, so an extra report between the three commands would show
  // as well.
  EXPECT_EQ(Hex(Attempts()), Hex(expected));
  EXPECT_EQ(Delivered(), std::vector<bool>(expected.size(), true));
  EXPECT_EQ(Model.LEDs(), 0x01);
  EXPECT_EQ(Model.ReportingMode(), 0x33);
}

TEST_F(WiimoteCommandsTest, CommandsWithNoDeviceOpenStoreTheirValuesAndSendNothing) {
  Remote->SetLEDs(0x05);
  Remote->SetRumble(true);
  Remote->SetIRMode(1);
  Remote->RequestStatus();
  EXPECT_EQ(Remote->LEDs(), 0x05);
  EXPECT_TRUE(Remote->Rumble());
  EXPECT_EQ(Remote->IRMode(), 0) << "the enable reports were not written";
  // Disconnect gives true even though no device was open.
  EXPECT_TRUE(Remote->Disconnect());
  EXPECT_TRUE(Attempts().empty());
}

TEST_F(WiimoteCommandsTest, DisconnectSendsNothingAndAReconnectTakesOverTheNewCalibration) {
  ASSERT_TRUE(Remote->Connect(kPath));
  // Let the remote answer the calibration read.
  ASSERT_TRUE(PumpUntil([&] { return Remote->PendingReads().empty(); }));
  EXPECT_EQ(Remote->AccelZero(), (TCustomWiimote::TAxes{128, 128, 128}));
  EXPECT_EQ(Remote->AccelOne(), (TCustomWiimote::TAxes{154, 154, 154}));

  // Taken before Disconnect and used twice: first to show that nothing was sent on leaving, then
  // as the start of the reconnect's reports.
  const std::size_t mark = Mark();
  EXPECT_TRUE(Remote->Disconnect());
  EXPECT_TRUE(Attempts(mark).empty());
  EXPECT_EQ(Remote->AccelOne(), (TCustomWiimote::TAxes{154, 154, 154})) << "the calibration survives";

  // Three zero values, one byte that neither result shows, then three values for one g. They
  // differ from each other and from the old ones, so a mixed-up axis or a stale calibration would
  // be noticed.
  Model.SetCalibration({120, 121, 122, 0, 146, 147, 148});
  ASSERT_TRUE(Remote->Connect(kPath));
  const auto reconnect = Attempts(mark);
  ASSERT_EQ(reconnect.size(), kConnectSequence.size());
  // Index 3 is the calibration read within the connect sequence: a reconnect asks again and does
  // not rely on the values it kept.
  EXPECT_EQ(Hex({reconnect[3]}), Hex({R({0x17, 0x00, 0x00, 0x00, 0x16, 0x00, 0x07})}));
  ASSERT_TRUE(PumpUntil([&] { return Remote->AccelOne() == TCustomWiimote::TAxes{146, 147, 148}; }));
  EXPECT_EQ(Remote->AccelZero(), (TCustomWiimote::TAxes{120, 121, 122}));
}

TEST(WiimoteSensitivityBlocks, EachLevelGivesItsRow) {
  struct Case {
    std::uint8_t level;
    Bytes block1;
    Bytes block2;
  };
  // Row 0 holds the same bytes that SetIRMode(1) writes in the sequences above, where the
  // sensitivity is 0. Level 255, the largest the type can hold, checks the far end of the clamp to
  // row 5.
  const std::vector<Case> cases = {
      {0, {0x02, 0x00, 0x00, 0x71, 0x01, 0x00, 0x64, 0x00, 0xFE}, {0xFD, 0x05}},
      {1, {0x02, 0x00, 0x00, 0x71, 0x01, 0x00, 0x96, 0x00, 0xB4}, {0xB3, 0x04}},
      {2, {0x02, 0x00, 0x00, 0x71, 0x01, 0x00, 0xAA, 0x00, 0x64}, {0x63, 0x03}},
      {3, {0x02, 0x00, 0x00, 0x71, 0x01, 0x00, 0xC8, 0x00, 0x36}, {0x35, 0x03}},
      {4, {0x07, 0x00, 0x00, 0x71, 0x01, 0x00, 0x72, 0x00, 0x20}, {0x01, 0x03}},
      {5, {0x02, 0x00, 0x00, 0x71, 0x01, 0x00, 0x90, 0x00, 0x41}, {0x40, 0x00}},
      // Levels above the table use its last row.
      {6, {0x02, 0x00, 0x00, 0x71, 0x01, 0x00, 0x90, 0x00, 0x41}, {0x40, 0x00}},
      {255, {0x02, 0x00, 0x00, 0x71, 0x01, 0x00, 0x90, 0x00, 0x41}, {0x40, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.level));
    // Whatever the buffer held before, it becomes exactly the row.
    for (const Bytes& start : {Bytes{}, Bytes(16, 0xEE), Bytes{0x01}}) {
      // Starts from an empty buffer, one longer than either block and one shorter than both, so a
      // builder that appends, or that overwrites without resizing, fails the comparison.
      TwmRawData buffer = start;
      TCustomWiimote::BuildIRSensitivityBlock1(c.level, buffer);
      EXPECT_EQ(buffer, c.block1);
      buffer = start;
      TCustomWiimote::BuildIRSensitivityBlock2(c.level, buffer);
      EXPECT_EQ(buffer, c.block2);
    }
  }
}

}  // namespace
}  // namespace wm
