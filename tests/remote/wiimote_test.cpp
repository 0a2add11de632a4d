/*
 * Tests TWiimote against a simulated remote, in two ways. Feed hands a report built by TInput
 * straight to DoNewReport, so one step can be checked with exact bytes and its errors reach the
 * test. PumpUntil runs the main thread queue instead, and the component's reader delivers what the
 * simulated remote sends; until a test pumps, those reports wait and do not mix with the fed ones.
 * Events go into Log, and writes are read back from the backend's record of attempts. Acceleration
 * counts only once a calibration is held, so many tests begin with ConnectCalibrated.
 */
#include <kyrrowen/remote/wiimote.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <kyrrowen/remote/main_thread_queue.h>
#include <kyrrowen/remote/wm_error.h>
#include <kyrrowen/remote/wm_report_factory.h>
#include "tests/sim/remote_model.h"
#include "tests/sim/simulated_hid_backend.h"
#include "tests/support/button_map.h"
#include "tests/support/component_rig.h"
#include "tests/support/hex.h"
#include "tests/support/known_reports.h"
#include "tests/support/watchdog.h"

namespace wm {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using TAxes = TCustomWiimote::TAxes;

const std::string kPath = wmtest::TComponentRig::kPath;
using Events = std::vector<std::string>;

using wmtest::kButtonBits;
using wmtest::TWatchdog;
const auto Name = wmtest::ButtonName;

// ---------------------------------------------------------------------------
// Building input reports

// The bytes of one input report, built field by field.
class TInput {
 public:
  explicit TInput(std::uint8_t id) { FData[0] = id; }
  // Sets bits and clears none, so calls add up and can follow Accel or Reply, which leave the
  // button bytes 1 and 2 alone.
  TInput& Press(std::initializer_list<TwmButton> buttons) {
    for (const TwmButton b : buttons) {
      const auto& bit = wmtest::ButtonBit(b);
      FData[static_cast<std::size_t>(bit.byte)] |= bit.mask;
    }
    return *this;
  }
  // Writes bytes 3 to 5 whatever the id is. In a status report these bytes mean something else:
  // byte 3 then holds the flags and the LEDs.
  TInput& Accel(std::uint8_t x, std::uint8_t y, std::uint8_t z) {
    FData[3] = x;
    FData[4] = y;
    FData[5] = z;
    return *this;
  }
  // Overwrites from `index` on, so a Set that covers bytes 1 or 2 replaces buttons pressed before
  // it. There is no range check here: index plus the number of bytes must stay within the report.
  TInput& Set(std::size_t index, std::initializer_list<std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) FData[index++] = b;
    return *this;
  }
  // A memory reply carrying `data` (1 to 16 bytes), with error bits and
  // the low 16 bits of the address it answers.
  TInput& Reply(const std::vector<std::uint8_t>& data, std::uint8_t error = 0, std::uint16_t address = 0x0016) {
    // The upper four bits hold the size minus one, the lower four the error. Seven calibration
    // bytes without an error give 6 << 4 = 0x60; six bytes with error 7 give 0x57. An empty `data`
    // would wrap around, hence the lower limit of one byte.
    FData[3] = static_cast<std::uint8_t>(((data.size() - 1) << 4) | error);
    FData[4] = static_cast<std::uint8_t>(address >> 8);
    FData[5] = static_cast<std::uint8_t>(address);
    std::copy(data.begin(), data.end(), FData.begin() + 6);
    return *this;
  }
  std::unique_ptr<TwmReport> Build() const {
    std::unique_ptr<TwmReport> report;
    // An id that has no report class is a mistake in the test itself, so it throws instead of
    // handing back an empty pointer that Feed would dereference.
    if (!TryCreateFromData(FData, report)) throw std::logic_error("no class for this id");
    return report;
  }

 private:
  // Starts as all zeros, so a byte that a test does not set means no button, no flag and no error.
  TwmReportData FData{};
};

// Mode 1 IR bytes 6 to 10 for two points (X and Y 0 to 1023).
TInput& BasicIR(TInput& input, TwmIRPoint p0, TwmIRPoint p1) {
  // Each coordinate has ten bits: the low eight get a byte of their own, the top two share the
  // middle byte. For {421, 707} and {770, 240} the low bytes are A5, C3, 02 and F0, and the top
  // bits 1, 2, 3 and 0, so the shared byte is 2 << 6 | 1 << 4 | 0 << 2 | 3 = 0x93.
  const auto lo = [](std::int32_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
  const auto hi = [](std::int32_t v) { return static_cast<unsigned>((v >> 8) & 3); };
  return input.Set(
      6, {lo(p0.X), lo(p0.Y), static_cast<std::uint8_t>(hi(p0.Y) << 6 | hi(p0.X) << 4 | hi(p1.Y) << 2 | hi(p1.X)),
          lo(p1.X), lo(p1.Y)});
}

// One mode 3 entry (bytes 6 + 3k to 8 + 3k).
TInput& ExtendedIR(TInput& input, int k, TwmIRPoint p, std::uint8_t size) {
  // As in mode 1, but each point has its own third byte, with the size in the low four bits. {421,
  // 707} with size 5 gives A5, C3 and 2 << 6 | 1 << 4 | 5 = 0x95.
  const auto lo = [](std::int32_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
  const auto hi = [](std::int32_t v) { return static_cast<unsigned>((v >> 8) & 3); };
  return input.Set(static_cast<std::size_t>(6 + 3 * k),
                   {lo(p.X), lo(p.Y), static_cast<std::uint8_t>(hi(p.Y) << 6 | hi(p.X) << 4 | (size & 0x0F))});
}

// Three bytes of 0xFF stand for a place where the camera sees no point; the decoder leaves such an
// entry out of IRCount.
TInput& EmptyExtendedIR(TInput& input, int k) {
  return input.Set(static_cast<std::size_t>(6 + 3 * k), {0xFF, 0xFF, 0xFF});
}

// ---------------------------------------------------------------------------
// The fixture: the component rig, the component's events written to a log.

class WiimoteTest : public ::testing::Test {
 protected:
  void SetUp() override { LogEvents(*Remote); }

  // Handlers that get a sender compare its address with the component they were set on. A wrong
  // sender shows up in the log as the event's name with a question mark, so the ordinary log
  // comparisons catch it too.
  void LogEvents(TWiimote& remote) {
    TWiimote* const self = &remote;
    remote.OnNewReport = [this](const TwmReport&) { Log.push_back("new"); };
    remote.OnButtonDown = [this](TwmButton b) { Log.push_back("down " + Name(b)); };
    remote.OnButtonUp = [this](TwmButton b) { Log.push_back("up " + Name(b)); };
    remote.OnButtonIsDown = [this](TwmButton b) { Log.push_back("held " + Name(b)); };
    remote.OnStatus = [this, self](TObject& sender) { Log.push_back(&sender == self ? "status" : "status?"); };
    remote.OnConnected = [this, self](TObject& sender) { Log.push_back(&sender == self ? "connected" : "connected?"); };
    remote.OnDisconnected = [this, self](TObject& sender) {
      Log.push_back(&sender == self ? "disconnected" : "disconnected?");
    };
  }

  // Runs the whole handling on the calling thread before it returns. An exception from a handler
  // therefore comes out of Feed, unlike in delivery through the queue.
  void Feed(const TInput& input) { Remote->DoNewReport(*input.Build()); }

  // A new component in place of the old one, for the next case of a table.
  void Fresh() {
    // The old component goes first, so that it has let go of the device before the new one exists.
    // Its last "disconnected" still lands in Log, which is why the clearing comes at the end. The
    // backend and the model stay as they are, with their filters and settings.
    Remote.reset();
    Remote = std::make_unique<TWiimote>(Queue, Backend);
    LogEvents(*Remote);
    Log.clear();
  }

  // Connects and answers the calibration read with these values.
  void ConnectCalibrated(const TAxes& zero, const TAxes& one) {
    // Connect itself sends the calibration read, and the reply fed here answers it: bytes 0 to 2
    // are the zero-g values, bytes 4 to 6 the one-g values, byte 3 is not used. Log is cleared so
    // that a test starts without the "connected" event.
    ASSERT_TRUE(Remote->Connect(kPath));
    ASSERT_EQ(Remote->PendingReads().size(), 1u);
    Feed(TInput(0x21).Reply({zero[0], zero[1], zero[2], 0x00, one[0], one[1], one[2]}));
    ASSERT_TRUE(Remote->PendingReads().empty());
    Log.clear();
  }

  // Counts attempts, so reads that the backend refused are included. 0x17 is the id of any memory
  // read, not just this one: a test that relies on the count must not set off an identification of
  // the extension, which reads as well.
  std::size_t CalibrationReads() const {
    std::size_t n = 0;
    for (const auto& bytes : Rig.Attempts()) n += bytes.at(0) == 0x17 ? 1 : 0;
    return n;
  }

  bool PumpUntil(const std::function<bool()>& done) { return Rig.PumpUntil(done); }

  std::vector<std::string> Log;  // outlives the component's last event
  wmtest::TComponentRig Rig;
  // The references are bound to parts of Rig and so have to be declared after it. Remote refers to
  // the rig's pointer, not to the component, and so follows the replacement made by Fresh.
  TwmMainThreadQueue& Queue = Rig.Queue;
  wmsim::TSimulatedHidBackend& Backend = Rig.Backend;
  wmsim::TRemoteModel& Model = Rig.Model;
  std::unique_ptr<TWiimote>& Remote = Rig.Remote;
};

TEST_F(WiimoteTest, StartsClosedWithEmptyState) {
  EXPECT_FALSE(Remote->Connected());
  for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(Remote->Accel(axis), 0.0f);
  EXPECT_EQ(Remote->Battery(), 0);
  EXPECT_TRUE(Remote->Buttons().Empty());
  EXPECT_EQ(Remote->LEDs(), 0);
  EXPECT_FALSE(Remote->Rumble());
  EXPECT_EQ(Remote->IRMode(), 0);
  EXPECT_EQ(Remote->IRSensitivity(), 0);
  EXPECT_EQ(Remote->IRCount(), 0);
  // Zeros in all six values are also how a missing calibration looks: an acceleration report that
  // meets them asks for the calibration and leaves the acceleration alone.
  EXPECT_EQ(Remote->AccelZero(), (TAxes{0, 0, 0}));
  EXPECT_EQ(Remote->AccelOne(), (TAxes{0, 0, 0}));
  EXPECT_TRUE(Remote->PendingReads().empty());
  EXPECT_TRUE(Log.empty());
}

// ---------------------------------------------------------------------------
// Acceleration and calibration

TEST_F(WiimoteTest, AccelerationIsNormalisedByTheCalibrationOfEachAxis) {
  struct Case {
    const char* name;
    TAxes zero, one, raw;
    std::array<float, 3> expected;
  };
  // The expected values follow (raw - zero) / (one - zero), taken for each axis by itself. With
  // zero 128 and one 154 the span is 26: raw 154 gives 26 / 26 = 1, raw 102 gives -26 / 26 = -1.
  // The third axis of the second row gives (52 - 1) / (255 - 1) = 51 / 254. A span of 0 must give
  // 0.0 and not a division by zero. The differences have to be signed, or raw 0 against zero 128
  // would come out large and positive.
  const std::vector<Case> cases = {
      {"one g, zero, minus one g", {128, 128, 128}, {154, 154, 154}, {154, 128, 102}, {1.0f, 0.0f, -1.0f}},
      {"a span of 0 reads 0.0 whatever the byte",
       {130, 100, 1},
       {130, 200, 255},
       {255, 150, 52},
       {0.0f, 0.5f, 51.0f / 254.0f}},
      {"a span of 0 with a raw byte of 0", {130, 128, 128}, {130, 154, 154}, {0, 128, 128}, {0.0f, 0.0f, 0.0f}},
      {"zero-g bytes of 0 are a calibration", {0, 0, 0}, {26, 52, 104}, {26, 26, 26}, {1.0f, 0.5f, 0.25f}},
      {"a negative span turns the sign", {154, 154, 154}, {128, 128, 128}, {128, 154, 141}, {1.0f, 0.0f, 0.5f}},
      {"far beyond the calibration, as unsigned bytes",
       {128, 128, 10},
       {154, 154, 250},
       {0, 255, 255},
       {-128.0f / 26.0f, 127.0f / 26.0f, 245.0f / 240.0f}},
  };
  for (const auto& c : cases) {
    for (const std::uint8_t id : {0x31, 0x33}) {
      SCOPED_TRACE(std::string(c.name) + (id == 0x31 ? ", 0x31" : ", 0x33"));
      // A new component for each case, so that a value left by the case before cannot pass for the
      // expected one.
      Fresh();
      ConnectCalibrated(c.zero, c.one);
      Feed(TInput(id).Accel(c.raw[0], c.raw[1], c.raw[2]));
      EXPECT_EQ(Remote->RawAccel(), c.raw);
      for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        EXPECT_FLOAT_EQ(Remote->Accel(axis), c.expected[static_cast<std::size_t>(axis)]);
      }
    }
  }
}

TEST_F(WiimoteTest, WhileTheCalibrationIsMissingEachAccelerationReportAsksForIt) {
  struct Case {
    std::uint8_t id;
    bool carriesAcceleration;
  };
  // Together with Connect's read the two acceleration reports bring the count to three. That stays
  // below the bound on outstanding reads, so each of them is free to ask again.
  const std::vector<Case> cases = {{0x31, true}, {0x33, true}, {0x30, false}, {0x20, false}};
  ASSERT_TRUE(Remote->Connect(kPath));
  std::size_t tags = Remote->PendingReads().size();
  std::size_t reads = CalibrationReads();
  ASSERT_EQ(tags, 1u);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.id));
    // 152: in a status report, byte 3 without the extension flag (0x02).
    Feed(TInput(c.id).Accel(152, 128, 102));
    const std::size_t more = c.carriesAcceleration ? 1 : 0;
    EXPECT_EQ(CalibrationReads(), reads + more);
    EXPECT_EQ(Remote->PendingReads().size(), tags + more);
    reads = CalibrationReads();
    tags = Remote->PendingReads().size();
    // Nothing of the acceleration is taken over.
    EXPECT_EQ(Remote->RawAccel(), (TAxes{0, 0, 0}));
    for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(Remote->Accel(axis), 0.0f);
  }
}

TEST_F(WiimoteTest, AReplyOfZerosLeavesTheCalibrationMissing) {
  ASSERT_TRUE(Remote->Connect(kPath));
  // The reply does answer the read, so its tag goes, yet its values cannot be told from having no
  // calibration. The next acceleration report must therefore ask again, and its own acceleration
  // is dropped.
  Feed(TInput(0x21).Reply({0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(Remote->PendingReads().empty());
  const std::size_t reads = CalibrationReads();
  Feed(TInput(0x31).Accel(154, 128, 102));
  EXPECT_EQ(CalibrationReads(), reads + 1);
  EXPECT_EQ(Remote->Accel(0), 0.0f);
}

TEST_F(WiimoteTest, ACalibrationReadThatCannotBeWrittenIsTriedAgainByTheNextReport) {
  ASSERT_TRUE(Remote->Connect(kPath));
  Feed(TInput(0x21).Reply({0, 0, 0, 0, 0, 0, 0}));  // answers Connect's read, still missing
  // A filter that returns true makes the backend refuse the write. The attempt is recorded all the
  // same, which lets the test see that both reports tried.
  Backend.SetWriteFilter(kPath, [](std::span<const std::uint8_t> r) { return r[0] == 0x17; });
  Feed(TInput(0x31));
  Feed(TInput(0x33));
  // A tag stands for a reply still to come. One left behind by a refused write would wait for a
  // reply that never comes and would count towards the bound on reads.
  EXPECT_TRUE(Remote->PendingReads().empty()) << "a read not written leaves no tag";
  const auto attempts = Backend.WriteAttempts(kPath);
  ASSERT_GE(attempts.size(), 2u);
  EXPECT_EQ(attempts[attempts.size() - 1].Bytes[0], 0x17);
  EXPECT_EQ(attempts[attempts.size() - 2].Bytes[0], 0x17);

  // With no device open nothing is written and no tag recorded either.
  ASSERT_TRUE(Remote->Disconnect());
  Feed(TInput(0x31));
  EXPECT_TRUE(Remote->PendingReads().empty());
  EXPECT_EQ(Backend.WriteAttempts(kPath).size(), attempts.size());
}

// A reply is taken as ours when a read is pending and the address is 0x0016, and it then either
// has an error or carries exactly seven bytes. An error uses up one tag and fills nothing. A reply
// that fails the test leaves both the tags and the calibration alone, as other programs may be
// reading from the same remote.
TEST_F(WiimoteTest, AMemoryReplyFillsTheCalibrationOnlyWhenItAnswersOurRead) {
  // No table row carries these values, so a calibration that was overwritten by mistake cannot
  // look untouched.
  const TAxes zeroBefore{100, 101, 102};
  const TAxes oneBefore{120, 121, 122};
  struct Case {
    const char* name;
    int extraTags;  // calibration reads pending when the reply comes
    std::vector<std::uint8_t> data;
    std::uint8_t error;
    std::uint16_t address;
    TAxes zero, one;
    std::size_t tagsAfter;
  };
  const std::vector<Case> cases = {
      {"two pending: the first reply takes bytes 0-2 and 4-6",
       2,
       {128, 129, 130, 0x99, 154, 155, 156},
       0,
       0x0016,
       {128, 129, 130},
       {154, 155, 156},
       1},
      {"a reply of zeros overwrites all the same", 1, {0, 0, 0, 0, 0, 0, 0}, 0, 0x0016, {0, 0, 0}, {0, 0, 0}, 0},
      {"an error at our address takes the tag and fills nothing",
       1,
       {11, 12, 13, 0, 31, 32, 33},
       0x08,
       0x0016,
       zeroBefore,
       oneBefore,
       0},
      {"an error with any size bits likewise", 2, {1}, 0x07, 0x0016, zeroBefore, oneBefore, 1},
      // Replies to the reads of someone else on the device.
      {"another address is someone else's", 2, {11, 12, 13, 0, 31, 32, 33}, 0, 0x0017, zeroBefore, oneBefore, 2},
      {"the driver's extension probe, error 7", 1, {0, 0, 0, 0, 0, 0}, 0x07, 0x00FA, zeroBefore, oneBefore, 1},
      {"sixteen bytes from our address",
       1,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
       0,
       0x0016,
       zeroBefore,
       oneBefore,
       1},
      {"six bytes from our address", 1, {1, 2, 3, 4, 5, 6}, 0, 0x0016, zeroBefore, oneBefore, 1},
      {"with no read pending a reply changes nothing", 0, {1, 2, 3, 4, 5, 6, 7}, 0, 0x0016, zeroBefore, oneBefore, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    ConnectCalibrated(zeroBefore, oneBefore);
    // RequestCalibration asks even though a calibration is already held, which is how the rows get
    // their number of pending tags.
    for (int i = 0; i < c.extraTags; ++i) Remote->RequestCalibration();
    ASSERT_EQ(Remote->PendingReads().size(), static_cast<std::size_t>(c.extraTags));

    Feed(TInput(0x21).Reply(c.data, c.error, c.address).Press({TwmButton::wmbA}));

    EXPECT_EQ(Remote->AccelZero(), c.zero);
    EXPECT_EQ(Remote->AccelOne(), c.one);
    EXPECT_EQ(Remote->PendingReads().size(), c.tagsAfter);
    // The buttons of a reply are handled in every case.
    EXPECT_EQ(Log, (Events{"new", "down A"}));
  }
}

TEST_F(WiimoteTest, RepliesToSomeoneElsesReadsAroundOursLeaveTheCalibrationToOurs) {
  // The kernel's driver probes the extension while our read is out: its
  // replies and its acknowledgements reach us before and after ours.
  ASSERT_TRUE(Remote->Connect(kPath));
  Feed(TInput(0x21).Reply({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x07, 0x00FA));
  // This reply has no error and just the seven bytes that ours would have. Its address alone shows
  // that it belongs to another read; were it accepted, both calibration values would become 255.
  Feed(TInput(0x21).Reply({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x00, 0x00FB));
  EXPECT_EQ(Remote->PendingReads(), std::deque<std::string>{"AccelCalibration"});
  EXPECT_EQ(Remote->AccelOne(), (TAxes{0, 0, 0}));
  Feed(TInput(0x21).Reply({128, 128, 128, 0, 154, 154, 154}));
  Feed(TInput(0x21).Reply({1, 2, 3, 4, 5, 6}, 0x07, 0x00FA));
  EXPECT_TRUE(Remote->PendingReads().empty());
  EXPECT_EQ(Remote->AccelZero(), (TAxes{128, 128, 128}));
  EXPECT_EQ(Remote->AccelOne(), (TAxes{154, 154, 154}));
}

TEST_F(WiimoteTest, ARemoteThatNeverAnswersGetsAHandfulOfCalibrationReads) {
  ASSERT_TRUE(Remote->Connect(kPath));
  // Connect's read, then one more per acceleration report up to the bound.
  const std::vector<std::size_t> expected = {2, 3, 4, 4, 4, 4, 4, 4};
  // Connect's read is the first. The first three reports add one each, 2, 3 and 4, and from four
  // outstanding reads on further reports add none. Without the bound a silent remote would be sent
  // a read for each report of a fast stream.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    Feed(TInput(i % 2 == 0 ? 0x31 : 0x33).Accel(154, 128, 102));
    EXPECT_EQ(CalibrationReads(), expected[i]);
    EXPECT_EQ(Remote->PendingReads().size(), expected[i]);
  }
  // The command asks whatever is outstanding; an answer ends the asking.
  Remote->RequestCalibration();
  // The bound holds for the asking done by reports. An explicit request goes out beyond it, as the
  // fifth read.
  EXPECT_EQ(CalibrationReads(), 5u);
  Feed(TInput(0x21).Reply({128, 128, 128, 0, 154, 154, 154}));
  // One answer takes one tag, 5 - 1 = 4. The four left do no harm: with a calibration held, the
  // next report is normalised and no further read goes out.
  EXPECT_EQ(Remote->PendingReads().size(), 4u);
  Feed(TInput(0x31).Accel(154, 128, 102));
  EXPECT_EQ(CalibrationReads(), 5u);
  EXPECT_FLOAT_EQ(Remote->Accel(0), 1.0f);
}

// ---------------------------------------------------------------------------
// Dispatch

TEST_F(WiimoteTest, EachReportClassRunsItsOwnSteps) {
  struct Case {
    const char* name;
    TInput input;
    Events events;
    bool accel, ir, status;  // which held state the report changes
  };
  // The same bytes go under different ids, so what differs in the results comes from the report
  // class alone. From byte 6 on there is one mode 1 point, {0x55, 0xC0}, and a second place whose
  // low bytes are 0xFF, which counts as no point: IRCount is 1.
  const auto withEverything = [](std::uint8_t id) {
    TInput input(id);
    input.Press({TwmButton::wmbA}).Accel(154, 128, 102).Set(6, {0x55, 0xC0, 0x00, 0xFF, 0xFF});
    return input;
  };
  // In the status row byte 3 is 0x50: its upper four bits are the LEDs, 0x50 >> 4 = 0x05, and the
  // extension flag 0x02 is clear. Set(3, ...) with four bytes puts the battery, 0x42, into byte 6.
  // The 0x11 row shows that a report with a class but no input steps still reaches OnNewReport.
  const std::vector<Case> cases = {
      {"0x30 buttons", withEverything(0x30), {"new", "down A"}, false, false, false},
      {"0x31 buttons and acceleration", withEverything(0x31), {"new", "down A"}, true, false, false},
      {"0x33 buttons, acceleration and IR", withEverything(0x33), {"new", "down A"}, true, true, false},
      {"0x20 status",
       TInput(0x20).Press({TwmButton::wmbA}).Set(3, {0x50, 0x00, 0x00, 0x42}),
       {"new", "down A", "status"},
       false,
       false,
       true},
      {"0x21 memory reply",
       TInput(0x21).Press({TwmButton::wmbA}).Reply({154, 128, 102}),
       {"new", "down A"},
       false,
       false,
       false},
      {"0x11, an output report", TInput(0x11).Set(1, {0xF0, 0x08, 154, 128, 102}), {"new"}, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    ConnectCalibrated({128, 128, 128}, {154, 154, 154});
    Remote->SetIRMode(1);
    ASSERT_EQ(Remote->IRMode(), 1);
    Log.clear();

    // The report is built here and not through Feed, because its address is needed to check that
    // the handler sees this very object and no copy.
    const std::unique_ptr<TwmReport> report = c.input.Build();
    const TwmReport* seen = nullptr;
    Remote->OnNewReport = [&](const TwmReport& r) {
      seen = &r;
      Log.push_back("new");
    };
    Remote->DoNewReport(*report);

    EXPECT_EQ(seen, report.get()) << "OnNewReport gets the report itself";
    EXPECT_EQ(Log, c.events);
    EXPECT_EQ(Remote->Accel(0), c.accel ? 1.0f : 0.0f);
    EXPECT_EQ(Remote->RawAccel(), c.accel ? (TAxes{154, 128, 102}) : (TAxes{0, 0, 0}));
    EXPECT_EQ(Remote->IRCount(), c.ir ? 1 : 0);
    EXPECT_EQ(Remote->Battery(), c.status ? 0x42 : 0);
    EXPECT_EQ(Remote->LEDs(), c.status ? 0x05 : 0x00);
  }
}

TEST_F(WiimoteTest, OnNewReportFiresFirstAndSeesTheStateOfTheReportBefore) {
  ConnectCalibrated({128, 128, 128}, {154, 154, 154});
  Remote->SetIRMode(1);
  struct Seen {
    float accel;
    TwmButtons buttons;
    int irCount;
    std::uint8_t battery;
  };
  std::vector<Seen> seen;
  Remote->OnNewReport = [&](const TwmReport&) {
    seen.push_back({Remote->Accel(0), Remote->Buttons(), Remote->IRCount(), Remote->Battery()});
  };
  TInput first(0x33);
  first.Press({TwmButton::wmbB}).Accel(154, 128, 128);
  BasicIR(first, {10, 20}, {30, 40});
  Feed(first);
  Feed(TInput(0x20).Set(6, {0x33}));
  Feed(TInput(0x33).Accel(102, 128, 128).Set(6, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

  // Each entry holds what the report before it left. The second report finds acceleration 1.0,
  // button B and two points from the first; the third finds battery 0x33 and no buttons, since the
  // status report carried none. The third report's own values, (102 - 128) / 26 = -1 and no
  // points, show only after Feed has returned.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].accel, 0.0f);
  EXPECT_TRUE(seen[0].buttons.Empty());
  EXPECT_EQ(seen[0].irCount, 0);
  EXPECT_EQ(seen[1].accel, 1.0f);
  EXPECT_TRUE(seen[1].buttons.Contains(TwmButton::wmbB));
  EXPECT_EQ(seen[1].irCount, 2);
  EXPECT_EQ(seen[2].battery, 0x33);
  EXPECT_TRUE(seen[2].buttons.Empty());
  EXPECT_EQ(Remote->Accel(0), -1.0f);
  EXPECT_EQ(Remote->IRCount(), 0);
}

// ---------------------------------------------------------------------------
// Buttons

TEST_F(WiimoteTest, ButtonEventsCompareWithTheReportBefore) {
  std::vector<TwmButtons> heldDuringEvents;
  const auto remember = [&](const char* what) {
    // `what` is captured by value because it is a parameter of the outer lambda and ends when that
    // returns, while the handler is called much later. The rest outlives the handler's use and is
    // captured by reference.
    return [&, what](TwmButton b) {
      Log.push_back(std::string(what) + " " + Name(b));
      heldDuringEvents.push_back(Remote->Buttons());
    };
  };
  Remote->OnButtonDown = remember("down");
  Remote->OnButtonUp = remember("up");
  Remote->OnButtonIsDown = remember("held");

  Feed(TInput(0x30).Press({TwmButton::wmbA}));
  Log.clear();
  heldDuringEvents.clear();

  // A was down before and still is, so it is held; B is new, so it is down. Buttons() takes the
  // new set only after the last event, so a handler sees the set before the change: 0x0001 here,
  // then 0x0003 once both are in.
  Feed(TInput(0x30).Press({TwmButton::wmbA, TwmButton::wmbB}));
  EXPECT_EQ(Log, (Events{"new", "held A", "down B"}));
  for (const auto& held : heldDuringEvents) EXPECT_EQ(held.Value(), 0x0001) << "still {A} during the events";
  EXPECT_EQ(Remote->Buttons().Value(), 0x0003);

  Log.clear();
  heldDuringEvents.clear();
  Feed(TInput(0x30).Press({TwmButton::wmbB}));
  // The events follow the order of the buttons and not their sort: A's release comes before B's
  // hold because A is the lower bit.
  EXPECT_EQ(Log, (Events{"new", "up A", "held B"}));
  for (const auto& held : heldDuringEvents) EXPECT_EQ(held.Value(), 0x0003) << "still {A, B} during the events";
  EXPECT_EQ(Remote->Buttons().Value(), 0x0002);
}

TEST_F(WiimoteTest, EveryButtonIsReadFromItsBitAndEventsComeInButtonOrder) {
  for (const auto& bit : kButtonBits) {
    SCOPED_TRACE(bit.name);
    Log.clear();
    // Three reports take the button through its whole course: new, unchanged, gone. A wrong bit in
    // the decoder would show the name of another button or no event.
    Feed(TInput(0x30).Press({bit.button}));
    Feed(TInput(0x30).Press({bit.button}));
    Feed(TInput(0x30));
    const std::string name = bit.name;
    EXPECT_EQ(Log, (Events{"new", "down " + name, "new", "held " + name, "new", "up " + name}));
  }

  const auto all = [](const char* what) {
    Events log{"new"};
    for (const auto& bit : kButtonBits) log.push_back(std::string(what) + " " + bit.name);
    return log;
  };
  TInput everything(0x30);
  for (const auto& bit : kButtonBits) everything.Press({bit.button});
  Log.clear();
  Feed(everything);
  EXPECT_EQ(Log, all("down"));
  // Eleven buttons fill bits 0 to 10 of the set, 0x07FF, with no gap between them.
  EXPECT_EQ(Remote->Buttons().Value(), 0x07FF);
  Log.clear();
  Feed(everything);
  EXPECT_EQ(Log, all("held"));
  Log.clear();
  Feed(TInput(0x30));
  EXPECT_EQ(Log, all("up"));
  EXPECT_TRUE(Remote->Buttons().Empty());
}

TEST_F(WiimoteTest, BitsBesideTheButtonsAreNoButtons) {
  // Bits 0x20, 0x40, 0x80 of byte 1 and 0x20, 0x40 of byte 2 carry no button.
  Feed(TInput(0x30).Set(1, {0xE0, 0x60}));
  // 0xE0 and 0x60 set just those free bits. A decoder that took whole bytes would fire events or
  // leave a set that is not empty.
  EXPECT_EQ(Log, (Events{"new"}));
  EXPECT_TRUE(Remote->Buttons().Empty());
}

// ---------------------------------------------------------------------------
// Errors raised by handlers

TEST_F(WiimoteTest, AHandlerThatThrowsStopsTheRestOfThatReportOnly) {
  ConnectCalibrated({128, 128, 128}, {154, 154, 154});
  Remote->SetIRMode(1);
  bool failOnA = true;
  // The throw comes in the middle of the handling and so shows the order of the steps:
  // acceleration is set first, then the button events fire, then the button set is taken over,
  // then the IR points are read.
  Remote->OnButtonDown = [&](TwmButton b) {
    Log.push_back("down " + Name(b));
    if (failOnA && b == TwmButton::wmbA) throw std::runtime_error("handler failed");
  };
  TInput input(0x33);
  input.Press({TwmButton::wmbA, TwmButton::wmbB}).Accel(154, 128, 102);
  BasicIR(input, {100, 200}, {300, 400});

  EXPECT_THROW(Feed(input), std::runtime_error);
  EXPECT_EQ(Log, (Events{"new", "down A"})) << "no event for B";
  EXPECT_TRUE(Remote->Buttons().Empty()) << "the buttons were not taken over";
  EXPECT_EQ(Remote->IRCount(), 0) << "the IR step did not run";
  EXPECT_EQ(Remote->Accel(0), 1.0f) << "what the earlier steps set stays";

  // The next report is handled as if nothing had happened.
  failOnA = false;
  Log.clear();
  // A gives "down" a second time and not "held", because the failed report never stored its
  // buttons and the comparison is still with the empty set.
  Feed(input);
  EXPECT_EQ(Log, (Events{"new", "down A", "down B"}));
  EXPECT_EQ(Remote->Buttons().Value(), 0x0003);
  EXPECT_EQ(Remote->IRCount(), 2);
}

TEST_F(WiimoteTest, AnOnNewReportThatThrowsLeavesAllStateAsItWas) {
  ConnectCalibrated({128, 128, 128}, {154, 154, 154});
  // OnNewReport comes before the other steps, so throwing there keeps the whole report from taking
  // effect. This handler replaces the one that logs, hence the empty log.
  Remote->OnNewReport = [](const TwmReport&) { throw TwmError(kMsgIndexOutOfRange); };
  EXPECT_THROW(Feed(TInput(0x20).Press({TwmButton::wmbA}).Set(6, {0x77})), TwmError);
  EXPECT_THROW(Feed(TInput(0x31).Accel(154, 154, 154)), TwmError);
  EXPECT_TRUE(Log.empty());
  EXPECT_EQ(Remote->Battery(), 0);
  EXPECT_EQ(Remote->Accel(0), 0.0f);
  EXPECT_TRUE(Remote->Buttons().Empty());
}

TEST_F(WiimoteTest, AStatusIsTakenAfterItsButtonEventsAndBeforeOnStatus) {
  std::vector<int> batteryDuringButtons;
  Remote->OnButtonDown = [&](TwmButton) { batteryDuringButtons.push_back(Remote->Battery()); };
  Remote->OnStatus = [](TObject&) { throw std::runtime_error("status handler failed"); };
  // Byte 3 is 0x80, so the LEDs are 0x08, and byte 6 is the battery, 0x64. The button handler
  // still sees battery 0. The status handler's throw comes after both the buttons and the status
  // have been stored, so nothing of the report is lost.
  EXPECT_THROW(Feed(TInput(0x20).Press({TwmButton::wmbOne}).Set(3, {0x80, 0, 0, 0x64})), std::runtime_error);
  EXPECT_EQ(batteryDuringButtons, std::vector<int>{0});
  EXPECT_EQ(Remote->Battery(), 0x64);
  EXPECT_EQ(Remote->LEDs(), 0x08);
  EXPECT_TRUE(Remote->Buttons().Contains(TwmButton::wmbOne));
}

// ---------------------------------------------------------------------------
// IR points

TEST_F(WiimoteTest, IRPointsAreDecodedByTheCameraMode) {
  // An open device is needed, since the mode used for decoding changes only when the camera's
  // enable reports have been written.
  ASSERT_TRUE(Remote->Connect(kPath));

  // Mode 1: two points, no sizes (15 each).
  Remote->SetIRMode(1);
  TInput basic(0x33);
  BasicIR(basic, {421, 707}, {770, 240});
  Feed(basic);
  EXPECT_EQ(Remote->IRCount(), 2);
  EXPECT_EQ(Remote->IRPoints()[0], (TwmIRPoint{421, 707}));
  EXPECT_EQ(Remote->IRPoints()[1], (TwmIRPoint{770, 240}));
  // This mode sends no sizes. The component gives the highest value, 15, for each point that was
  // seen.
  EXPECT_EQ(Remote->IRSizes()[0], 15);
  EXPECT_EQ(Remote->IRSizes()[1], 15);

  // Mode 3: four points with their sizes.
  Remote->SetIRMode(3);
  TInput four(0x33);
  ExtendedIR(four, 0, {421, 707}, 5);
  ExtendedIR(four, 1, {1023, 0}, 15);
  ExtendedIR(four, 2, {0, 1023}, 0);
  ExtendedIR(four, 3, {512, 384}, 9);
  Feed(four);
  EXPECT_EQ(Remote->IRCount(), 4);
  EXPECT_EQ(Remote->IRPoints(), (std::array<TwmIRPoint, 4>{TwmIRPoint{421, 707}, TwmIRPoint{1023, 0},
                                                           TwmIRPoint{0, 1023}, TwmIRPoint{512, 384}}));
  EXPECT_EQ(Remote->IRSizes(), (std::array<std::uint8_t, 4>{5, 15, 0, 9}));

  // Two points after four: entries 2 and 3 keep what the report before left.
  TInput two(0x33);
  ExtendedIR(two, 0, {1, 2}, 3);
  ExtendedIR(two, 1, {4, 5}, 6);
  EmptyExtendedIR(two, 2);
  EmptyExtendedIR(two, 3);
  Feed(two);
  // IRCount tells how many points are seen now. Entries past it are old values, so code that reads
  // the arrays has to stop at the count.
  EXPECT_EQ(Remote->IRCount(), 2);
  EXPECT_EQ(Remote->IRPoints(),
            (std::array<TwmIRPoint, 4>{TwmIRPoint{1, 2}, TwmIRPoint{4, 5}, TwmIRPoint{0, 1023}, TwmIRPoint{512, 384}}));
  EXPECT_EQ(Remote->IRSizes(), (std::array<std::uint8_t, 4>{3, 6, 0, 9}));

  // Mode 0: no points, whatever the bytes hold.
  Remote->SetIRMode(0);
  Feed(four);
  EXPECT_EQ(Remote->IRCount(), 0);
}

TEST_F(WiimoteTest, TheIRModeUsedIsTheOneWhoseEnablesWereWritten) {
  ASSERT_TRUE(Remote->Connect(kPath));
  Remote->SetIRMode(3);
  // A switch to mode 1 whose enable write fails leaves mode 3 in force.
  Backend.SetWriteFilter(kPath, [](std::span<const std::uint8_t> r) { return r[0] == 0x13; });
  Remote->SetIRMode(1);
  // The camera would still send mode 3 data after a failed switch. Decoding it as mode 1 would
  // give two points at most and wrong places, so the four points below show which mode is in
  // force.
  ASSERT_EQ(Remote->IRMode(), 3);
  TInput four(0x33);
  for (int k = 0; k < 4; ++k) ExtendedIR(four, k, {k * 100, k * 50}, static_cast<std::uint8_t>(k + 1));
  Feed(four);
  EXPECT_EQ(Remote->IRCount(), 4);
  EXPECT_EQ(Remote->IRPoints()[3], (TwmIRPoint{300, 150}));
}

// ---------------------------------------------------------------------------
// Connection events and held state

TEST_F(WiimoteTest, ConnectionEventsComeFromTheComponentInTheConnectionsOrder) {
  Backend.AddRemote("/dev/hidraw1");
  ASSERT_TRUE(Remote->Connect(kPath));
  EXPECT_EQ(Log, (Events{"connected"}));
  Log.clear();
  // Connecting elsewhere closes the present remote first, hence the two events in this order. When
  // the new path cannot be opened, as in the next step, the old remote is closed all the same and
  // just "disconnected" is heard.
  ASSERT_TRUE(Remote->Connect("/dev/hidraw1"));
  EXPECT_EQ(Log, (Events{"disconnected", "connected"}));
  Log.clear();
  EXPECT_FALSE(Remote->Connect("/dev/hidraw7"));
  EXPECT_EQ(Log, (Events{"disconnected"}));
  Log.clear();
  EXPECT_TRUE(Remote->Disconnect());
  // Disconnect on a component that is already closed succeeds and still fires its event, so a
  // handler must not take each "disconnected" for the end of an open connection.
  EXPECT_TRUE(Remote->Disconnect());
  EXPECT_EQ(Log, (Events{"disconnected", "disconnected"}));
}

TEST_F(WiimoteTest, DisconnectFailingToCloseKeepsTheRemoteOpenAndSaysNothing) {
  ASSERT_TRUE(Remote->Connect(kPath));
  Backend.SetCloseFails(kPath, true);
  Log.clear();
  EXPECT_FALSE(Remote->Disconnect());
  // The component goes on treating the device as open, as the close did not happen. An event here
  // would tell listeners of an end that has not come.
  EXPECT_TRUE(Remote->Connected());
  EXPECT_TRUE(Log.empty());
}

TEST_F(WiimoteTest, LastErrorIsTheCauseTheConnectionKeptFromItsLastFailure) {
  using Sim = wmsim::TSimulatedHidBackend;
  EXPECT_EQ(Remote->LastError(), THidError{});
  Backend.AddRemote("/dev/hidraw1");
  Backend.SetOpenable("/dev/hidraw1", false);
  EXPECT_FALSE(Remote->Connect("/dev/hidraw1"));
  EXPECT_EQ(Remote->LastError(), Sim::kNoAccess);
  // A success leaves the cause as it was.
  ASSERT_TRUE(Remote->Connect(kPath));
  // LastError is not a sign of whether the latest call worked; the call's own result has to be
  // read for that. It changes with the next failure, here the refused LED report.
  EXPECT_EQ(Remote->LastError(), Sim::kNoAccess);
  Backend.SetWriteFilter(kPath, [](std::span<const std::uint8_t> report) { return report[0] == 0x11; });
  Remote->SetLEDs(1);
  EXPECT_EQ(Remote->LastError(), Sim::kRefused);
}

TEST_F(WiimoteTest, DestructionFiresOnDisconnectedOnce) {
  struct Case {
    const char* name;
    bool connect;
  };
  for (const Case c : {Case{"never connected", false}, Case{"connected", true}}) {
    SCOPED_TRACE(c.name);
    // Declared outside the inner scope because the event under test is fired by the destructor at
    // that scope's end. The queue and the backend come before the component for the same reason:
    // they are destroyed after it.
    Events log;
    {
      // Declared first, so that it watches the component's destructor too.
      TWatchdog watchdog("the component's destructor");
      TwmMainThreadQueue queue;
      wmsim::TSimulatedHidBackend backend;
      backend.AddRemote(kPath);
      TWiimote remote(queue, backend);
      TWiimote* const self = &remote;
      remote.OnDisconnected = [&log, self](TObject& sender) {
        log.push_back(&sender == self ? "disconnected" : "disconnected?");
      };
      if (c.connect) {
        ASSERT_TRUE(remote.Connect(kPath));
      }
      // The destructor runs at the end of this scope.
    }
    EXPECT_EQ(log, (Events{"disconnected"}));
  }
}

TEST_F(WiimoteTest, ARemoteThatGoesAwayIsClosedAndSaysSoOnce) {
  ASSERT_TRUE(Remote->Connect(kPath));
  // The calibration exchange is finished first, so that the log cleared next covers a quiet
  // connection and the vanishing alone.
  ASSERT_TRUE(PumpUntil([&] { return Remote->PendingReads().empty(); }));
  Log.clear();
  Backend.Vanish(kPath);
  // Nobody calls Disconnect here. The loss has to be noticed by the component itself, and pumping
  // the queue lets it close the device and fire the event on this thread.
  ASSERT_TRUE(PumpUntil([&] { return !Remote->Connected(); }));
  EXPECT_EQ(Backend.Closes(kPath), 1);
  ASSERT_FALSE(Log.empty());
  EXPECT_EQ(Log.back(), "disconnected");
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "disconnected"), 1);

  // Another remote connects and is heard as usual.
  Backend.AddRemote("/dev/hidraw1");
  Log.clear();
  ASSERT_TRUE(Remote->Connect("/dev/hidraw1"));
  EXPECT_TRUE(PumpUntil([&] { return std::count(Log.begin(), Log.end(), "new") >= 3; }));
  EXPECT_TRUE(Remote->Connected());
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "disconnected"), 0);
}

TEST(WiimoteConnections, AReportReadBeforeADisconnectIsNeverDeliveredAfterTheNextConnect) {
  const TWatchdog watchdog("a report of the connection before");
  TwmMainThreadQueue queue;
  // Atomic because the wake hook counts on whichever thread posts to the queue, and for a report
  // that is the reader.
  std::atomic<int> queued{0};
  queue.SetWakeHook([&] { ++queued; });
  wmsim::TSimulatedHidBackend backend;
  backend.AddRemote("/dev/hidraw0");
  backend.AddRemote("/dev/hidraw1");
  TWiimote remote(queue, backend);
  Events delivered;
  remote.OnNewReport = [&](const TwmReport&) { delivered.push_back(remote.Connected() ? "connected" : "closed"); };

  // The first remote answers Connect; the reader waits with its first report
  // while the main thread is busy with a Disconnect and the next Connect.
  ASSERT_TRUE(remote.Connect("/dev/hidraw0"));
  const auto deadline = std::chrono::steady_clock::now() + wmtest::kGuard;
  while (queued.load() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Exactly one item waits, as the reader does not go on to the next report until this one has
  // been handled. Nothing has pumped the queue yet, so the item is still there when the connection
  // changes.
  ASSERT_EQ(queued.load(), 1);
  ASSERT_TRUE(remote.Disconnect());
  ASSERT_TRUE(remote.Connect("/dev/hidraw1"));
  // The old item still runs, which is what the count of one says, but it must notice that its
  // connection has ended and deliver nothing.
  EXPECT_EQ(queue.RunPending(), 1u);
  EXPECT_TRUE(delivered.empty()) << "a report of /dev/hidraw0 delivered while /dev/hidraw1 is connected";

  // The second remote's own reports come.
  EXPECT_TRUE(wmtest::PumpUntil(queue, [&] { return !delivered.empty(); }));
}

// The one rule for a throwing OnDisconnected: Disconnect passes it to its
// caller once the device is closed; destruction lets it go.
TEST_F(WiimoteTest, AnOnDisconnectedThatThrowsReachesDisconnectsCallerButNeverLeavesDestruction) {
  for (const bool byDestruction : {false, true}) {
    SCOPED_TRACE(byDestruction ? "destruction" : "Disconnect");
    Fresh();
    int disconnected = 0;
    Remote->OnDisconnected = [&](TObject&) {
      ++disconnected;
      throw std::runtime_error("handler failed");
    };
    ASSERT_TRUE(Remote->Connect(kPath));
    // Taken as a difference because the backend is kept through both rounds, and the first round's
    // close is in its count.
    const int closesBefore = Backend.Closes(kPath);
    {
      TWatchdog watchdog("the component's teardown with a throwing handler");
      if (byDestruction) {
        EXPECT_NO_THROW(Remote.reset());
      } else {
        EXPECT_THROW(Remote->Disconnect(), std::runtime_error);
        EXPECT_FALSE(Remote->Connected());
      }
    }
    EXPECT_EQ(disconnected, 1);
    EXPECT_EQ(Backend.Closes(kPath), closesBefore + 1);
    // The handler throws and refers to this round's own counter. It is taken off before Fresh
    // destroys the component, which would fire it again after the counter is gone.
    if (!byDestruction) Remote->OnDisconnected = nullptr;
  }
}

// Destroying the component from inside one of its handlers would wait for
// ever on the delivery that runs the destructor, or come back into a
// component that is gone: it ends the process at once with a clear error.
TEST(WiimoteDestroyedInItsOwnHandler, EndsTheProcessWithTheErrorInsteadOfHanging) {
  // In this style the child process runs the test program anew up to the death statement instead
  // of going on from a bare fork. That suits code with threads, since a fork copies only the
  // thread that calls it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    // Makes one handler of `remote` destroy it, then sets off that handler.
    std::function<void(std::unique_ptr<TWiimote>& remote, TwmMainThreadQueue& queue, wmsim::TRemoteModel& model)> run;
  };
  // The condition is never met, so the pump keeps delivering reports until the process ends or the
  // pump's own time limit is reached.
  const auto pump = [](TwmMainThreadQueue& queue) { wmtest::PumpUntil(queue, [] { return false; }); };
  const std::vector<Case> cases = {
      {"OnNewReport, delivered by the reader",
       [&](auto& remote, auto& queue, auto&) {
         remote->OnNewReport = [&](const TwmReport&) { remote.reset(); };
         remote->Connect(kPath);
         pump(queue);
       }},
      {"OnButtonDown, delivered by the reader",
       [&](auto& remote, auto& queue, auto& model) {
         wmsim::TSample pressed;
         pressed.Buttons = {0x00, 0x08};  // A
         model.SetSample(pressed);
         remote->OnButtonDown = [&](TwmButton) { remote.reset(); };
         remote->Connect(kPath);
         pump(queue);
       }},
      {"OnConnected, inside Connect",
       [](auto& remote, auto&, auto&) {
         remote->OnConnected = [&](TObject&) { remote.reset(); };
         remote->Connect(kPath);
       }},
      {"OnDisconnected, inside Disconnect",
       [](auto& remote, auto&, auto&) {
         remote->Connect(kPath);
         remote->OnDisconnected = [&](TObject&) { remote.reset(); };
         remote->Disconnect();
       }},
  };
  // The four rows cover both ways into a handler: from the queue's delivery of a report, and
  // straight from a call to Connect or Disconnect. The error has to catch both.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Queue, backend and component are made inside the statement because it runs in the child
    // process. The check wants that process to end with an error and its error output to match
    // kMsgDestroyedInHandler, so ending for another reason does not pass.
    EXPECT_DEATH(
        {
          // A regression hangs: the watchdog then ends the process with
          // other words than the ones expected.
          TWatchdog watchdog("destroying the component inside its own handler");
          TwmMainThreadQueue queue;
          wmsim::TSimulatedHidBackend backend;
          wmsim::TRemoteModel& model = backend.AddRemote(kPath);
          auto remote = std::make_unique<TWiimote>(queue, backend);
          c.run(remote, queue, model);
        },
        kMsgDestroyedInHandler);
  }
}

TEST_F(WiimoteTest, HeldStateSurvivesADisconnectAndTheNextConnect) {
  ConnectCalibrated({128, 128, 128}, {154, 154, 154});
  Remote->SetIRMode(1);
  Remote->SetRumble(true);
  Feed(TInput(0x20).Press({TwmButton::wmbHome}).Set(3, {0x20, 0, 0, 0x99}));
  Feed(TInput(0x31).Press({TwmButton::wmbHome}).Accel(154, 128, 102));
  // Leaves one read unanswered on purpose, so that the pending tags can be followed through the
  // disconnect too.
  Remote->RequestCalibration();

  ASSERT_TRUE(Remote->Disconnect());
  // Run once closed and once connected again, to show that neither step resets anything. Byte 3 of
  // the status was 0x20, which gives the LEDs 0x02, and the third axis is (102 - 128) / 26 = -1.
  const auto check = [&] {
    EXPECT_EQ(Remote->AccelOne(), (TAxes{154, 154, 154}));
    EXPECT_EQ(Remote->RawAccel(), (TAxes{154, 128, 102}));
    EXPECT_EQ(Remote->Accel(2), -1.0f);
    EXPECT_TRUE(Remote->Buttons().Contains(TwmButton::wmbHome));
    EXPECT_EQ(Remote->LEDs(), 0x02);
    EXPECT_EQ(Remote->Battery(), 0x99);
    EXPECT_TRUE(Remote->Rumble());
  };
  check();
  EXPECT_EQ(Remote->IRMode(), 1);
  EXPECT_EQ(Remote->PendingReads().size(), 1u);

  ASSERT_TRUE(Remote->Connect(kPath));
  check();
  EXPECT_EQ(Remote->PendingReads().size(), 2u) << "the old tag stays, the new read adds one";
  // A button still down from before the disconnect counts as held.
  Log.clear();
  Feed(TInput(0x30).Press({TwmButton::wmbHome}));
  EXPECT_EQ(Log, (Events{"new", "held Home"}));
}

// ---------------------------------------------------------------------------
// Another writer on the remote: the kernel's own driver beside hidraw

TEST_F(WiimoteTest, TheReportingModeIsWrittenAgainWhenAnotherMayHaveChangedIt) {
  struct Case {
    const char* name;
    std::function<void(TCustomWiimote&)> setUp;
    TInput input;
    std::vector<std::vector<std::uint8_t>> expected;  // written when the report is handled
  };
  const auto none = [](TCustomWiimote&) {};
  const auto irOn = [](TCustomWiimote& r) { r.SetIRMode(1); };
  const auto rumble = [](TCustomWiimote& r) { r.SetRumble(true); };
  // The second byte of the expected report holds flags: 0x04 for continuous reporting, 0x00 once
  // the camera is on, and 0x01 for the rumble, so 0x04 | 0x01 = 0x05 in the fourth row. Leaving
  // the rumble bit out would stop the motor. A report of the mode already set and a memory reply
  // say nothing about a change and cause no write, or the stream would be answered with endless
  // writes.
  const std::vector<Case> cases = {
      {"a status report", none, TInput(0x20), {wmtest::Report22({0x12, 0x04, 0x33})}},
      {"a data report of the driver's mode", none, TInput(0x30), {wmtest::Report22({0x12, 0x04, 0x33})}},
      {"0x31 while 0x33 is set", irOn, TInput(0x31), {wmtest::Report22({0x12, 0x00, 0x33})}},
      {"with the rumble bit", rumble, TInput(0x30), {wmtest::Report22({0x12, 0x05, 0x33})}},
      {"a report of the mode set", none, TInput(0x33), {}},
      {"a memory reply", none, TInput(0x21).Reply({1}, 0x07, 0x00FA), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    ConnectCalibrated({128, 128, 128}, {154, 154, 154});
    c.setUp(*Remote);
    // Taken after the setup, so the reports written by SetIRMode or SetRumble do not count as an
    // answer to the one fed next.
    const std::size_t mark = Rig.Mark();
    Feed(c.input);
    // Compared as hex text so that a failure shows readable bytes.
    EXPECT_EQ(wmtest::Hex(Rig.Attempts(mark)), wmtest::Hex(c.expected));
  }
  // With no device open nothing is written.
  ASSERT_TRUE(Remote->Disconnect());
  const std::size_t mark = Rig.Mark();
  Feed(TInput(0x20));
  Feed(TInput(0x30));
  EXPECT_TRUE(Rig.Attempts(mark).empty());
}

// What the kernel's driver does beside us, seen from the remote: after
// every status report its own mode, not continuous, rumble bit clear, and
// its extension probe (a register write, acknowledged, and reads answered
// with error 7 as nothing is plugged in).
void DriveLikeTheKernelsDriver(wmsim::TRemoteModel& model) {
  model.SetOtherHost([&model](const wmsim::TBytes& reply) {
    // Only a status report sets the driver off. The replies to the two reads below are of another
    // kind and so cannot start the sequence again.
    if (reply.at(0) != 0x20) return;
    model.HandleOutput(wmtest::Report22({0x12, 0x00, 0x30}));
    model.HandleOutput(wmtest::Report22({0x16, 0x04, 0xA4, 0x00, 0xF0, 0x01, 0x55}));
    model.HandleOutput(wmtest::Report22({0x17, 0x04, 0xA6, 0x00, 0xFA, 0x00, 0x06}));
    model.HandleOutput(wmtest::Report22({0x17, 0x04, 0xA4, 0x00, 0xFA, 0x00, 0x06}));
  });
}

TEST_F(WiimoteTest, ASecondWriterSwitchingTheModeAfterEachStatusLeavesOurStreamRunning) {
  DriveLikeTheKernelsDriver(Model);
  wmsim::TSample sample;
  sample.Accel = {154, 128, 102};
  Model.SetSample(sample);
  int statuses = 0;
  int streamed = 0;  // 0x33 reports since the last status
  Remote->OnStatus = [&](TObject&) {
    ++statuses;
    // Starting again from zero at each status means that the wait below counts only 0x33 reports
    // that came after the driver had switched the mode, not ones left from before.
    streamed = 0;
  };
  Remote->OnNewReport = [&](const TwmReport& r) { streamed += r.GetByte(0) == 0x33 ? 1 : 0; };
  ASSERT_TRUE(Remote->Connect(kPath));
  ASSERT_TRUE(PumpUntil([&] { return Remote->Accel(0) == 1.0f; }));
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE(round);
    Remote->RequestStatus();
    ASSERT_TRUE(PumpUntil([&] { return statuses == round && streamed >= 3; }));
    // The driver has just set 0x30, not continuous. Finding 0x33 and continuous here means that
    // the component answered the status by writing its own mode.
    EXPECT_EQ(Model.ReportingMode(), 0x33);
    EXPECT_TRUE(Model.Continuous());
  }
  // The driver's replies and acknowledgements took nothing of ours.
  EXPECT_TRUE(Remote->PendingReads().empty());
  EXPECT_EQ(Remote->AccelOne(), (TAxes{154, 154, 154}));
  // Both handlers refer to counters local to this test, while the component lives on until the
  // fixture is torn down, so they are removed first.
  Remote->OnStatus = nullptr;
  Remote->OnNewReport = nullptr;
}

TEST_F(WiimoteTest, ForeignRepliesAndAcksAroundTheCalibrationReplyLeaveItToOurRead) {
  // The remote's calibration differs from anything the driver's replies
  // carry (error 7: data bytes 0).
  Model.SetCalibration({120, 121, 122, 0, 146, 147, 148});
  int replies = 0;
  Remote->OnNewReport = [&](const TwmReport& r) { replies += r.GetByte(0) == 0x21 ? 1 : 0; };
  // Each call makes the remote send two acknowledgements and two 0x21 replies. Two calls give four
  // foreign replies, and our two reads bring the number to six, which is the least the wait below
  // asks for.
  const auto probe = [&] {
    Model.HandleOutput(wmtest::Report22({0x16, 0x04, 0xA4, 0x00, 0xF0, 0x01, 0x55}));
    Model.HandleOutput(wmtest::Report22({0x17, 0x04, 0xA4, 0x00, 0xFA, 0x00, 0x06}));
    Model.HandleOutput(wmtest::Report22({0x16, 0x04, 0xA4, 0x00, 0xFB, 0x01, 0x00}));
    Model.HandleOutput(wmtest::Report22({0x17, 0x04, 0xA6, 0x00, 0xFA, 0x00, 0x06}));
  };
  ASSERT_TRUE(Remote->Connect(kPath));
  // Our reply, the driver's, our second, the driver's again; acks between.
  probe();
  Remote->RequestCalibration();
  probe();
  // (A 0x33 before our first reply may have sent one more read.)
  ASSERT_TRUE(PumpUntil([&] { return replies >= 6 && Remote->PendingReads().empty(); }));
  // Had a foreign reply been taken for ours, these would hold its zero bytes. The numbers differ
  // from the calibration used elsewhere in the tests, so they must come from this remote's memory.
  EXPECT_EQ(Remote->AccelZero(), (TAxes{120, 121, 122}));
  EXPECT_EQ(Remote->AccelOne(), (TAxes{146, 147, 148}));
  // Reports with no class (the acks) never reached the component, and the
  // stream goes on.
  const int before = replies;
  int streamed = 0;
  Remote->OnNewReport = [&](const TwmReport& r) { streamed += r.GetByte(0) == 0x33 ? 1 : 0; };
  ASSERT_TRUE(PumpUntil([&] { return streamed >= 3; }));
  // No read is outstanding any more, so the stream goes on without a further 0x21 reply. A rise
  // would mean that the component still asks for a calibration it already has.
  EXPECT_EQ(replies, before);
  Remote->OnNewReport = nullptr;
}

TEST_F(WiimoteTest, TheRumbleStaysOnThroughTheSecondWritersModeWhenEachStepPutsItBack) {
  DriveLikeTheKernelsDriver(Model);
  ASSERT_TRUE(Remote->Connect(kPath));
  Model.ClearRecords();
  // A pulse as the sword makes it, with the once-a-second status request
  // falling into it: the driver's answer to that status cuts the motor
  // until the next step puts it back.
  Remote->SetRumble(true);
  // Already on, so the motor sees no change, and the history below has no entry for it.
  Remote->SetRumble(true);
  Remote->RequestStatus();
  // The simulated remote answers the request at once, and the driver's mode report with its clear
  // rumble bit arrives within the same call. The queue has not been pumped, so the component has
  // not seen the status yet.
  EXPECT_FALSE(Model.Rumble());
  // From the component's side the rumble was on all along. It must write the report even so; a
  // shortcut for an unchanged value would leave the motor off.
  Remote->SetRumble(true);
  EXPECT_TRUE(Model.Rumble());
  Remote->SetRumble(false);
  std::vector<bool> switches;
  for (const auto& change : Model.RumbleHistory()) switches.push_back(change.On);
  // Four calls with true or false and one cut by the driver give four switches: on, off by the
  // driver, on again, off at the end.
  EXPECT_EQ(switches, (std::vector<bool>{true, false, true, false}));
  std::size_t statusRequests = 0;
  for (const auto& out : Model.Outputs()) statusRequests += out.Bytes.at(0) == 0x15 ? 1 : 0;
  EXPECT_EQ(statusRequests, 1u) << "a rumble change asks for no status";
}

// ---------------------------------------------------------------------------
// A remote that answers: the reader delivers the simulated remote's reports

TEST_F(WiimoteTest, AfterConnectTheCalibrationArrivesAndAccelerationFollowsTheRemote) {
  wmsim::TSample sample;
  sample.Accel = {154, 128, 102};
  Model.SetSample(sample);
  ASSERT_TRUE(Remote->Connect(kPath));
  // Reaching 1.0 takes the whole path: Connect's read, the remote's reply through the queue, then
  // a data report normalised with it. Until the reply is handled the acceleration stays 0.0.
  ASSERT_TRUE(PumpUntil([&] { return Remote->Accel(0) == 1.0f; }));
  EXPECT_EQ(Remote->AccelZero(), (TAxes{128, 128, 128}));
  EXPECT_EQ(Remote->AccelOne(), (TAxes{154, 154, 154}));
  EXPECT_EQ(Remote->Accel(1), 0.0f);
  EXPECT_EQ(Remote->Accel(2), -1.0f);
  EXPECT_TRUE(Remote->PendingReads().empty());
}

TEST_F(WiimoteTest, TheBatteryIsTheStatusReplysByte) {
  ASSERT_TRUE(Remote->Connect(kPath));
  // Changed only after Connect, so the value can reach the component through the status that
  // SetLEDs asks for.
  Model.SetBattery(0x55);
  Log.clear();
  Remote->SetLEDs(0x09);  // writes the LEDs, then asks for the status
  ASSERT_TRUE(PumpUntil([&] { return std::find(Log.begin(), Log.end(), "status") != Log.end(); }));
  EXPECT_EQ(Remote->Battery(), 0x55);
  EXPECT_EQ(Remote->BatteryEstimate(), 43);  // 85 of 200, rounded
  EXPECT_EQ(Remote->LEDs(), 0x09);
}

TEST_F(WiimoteTest, ButtonsOfTheRemoteGiveDownHeldAndUp) {
  ASSERT_TRUE(Remote->Connect(kPath));
  ASSERT_TRUE(PumpUntil([&] { return Remote->PendingReads().empty(); }));
  Log.clear();
  wmsim::TSample pressed;
  pressed.Buttons = {0x00, 0x08};  // A
  Model.SetSample(pressed);
  const auto count = [&](const std::string& what) { return std::count(Log.begin(), Log.end(), what); };
  // The stream is continuous, so a button that stays down gives "held" with each further report.
  // Waiting for three shows that this repeats.
  ASSERT_TRUE(PumpUntil([&] { return count("held A") >= 3; }));
  Model.SetSample(wmsim::TSample{});
  ASSERT_TRUE(PumpUntil([&] { return count("up A") >= 1; }));

  Events buttonEvents;
  for (const auto& e : Log) {
    if (e != "new") buttonEvents.push_back(e);
  }
  // At least one down, three held and one up. The checks after it fix the order: the first is the
  // press, the last the release, and nothing but "held A" lies between.
  ASSERT_GE(buttonEvents.size(), 5u);
  EXPECT_EQ(buttonEvents.front(), "down A");
  EXPECT_EQ(buttonEvents.back(), "up A");
  for (std::size_t i = 1; i + 1 < buttonEvents.size(); ++i) EXPECT_EQ(buttonEvents[i], "held A");
}

TEST_F(WiimoteTest, IRPointsOfTheRemoteArriveInModesOneAndThree) {
  struct Case {
    std::uint8_t mode;
    int count;
  };
  wmsim::TSample sample;
  // Four points with four different sizes, so that a swapped entry or a size taken from the wrong
  // point shows. In mode 1 the remote can pass on just the first two, and without their sizes.
  sample.IR = {wmsim::TIRPoint{421, 707, 3}, wmsim::TIRPoint{770, 240, 4}, wmsim::TIRPoint{5, 1000, 6},
               wmsim::TIRPoint{1023, 1, 7}};
  Model.SetSample(sample);
  ASSERT_TRUE(Remote->Connect(kPath));
  for (const Case c : {Case{1, 2}, Case{3, 4}}) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    Remote->SetIRMode(c.mode);
    // SetIRMode's reporting report makes the remote send one report.
    ASSERT_TRUE(PumpUntil([&] { return Remote->IRCount() == c.count; }));
    // The count differs between the two modes, 2 and then 4, so reaching it also proves that a
    // report of the new mode was decoded and not one left from the mode before.
    EXPECT_EQ(Remote->IRPoints()[0], (TwmIRPoint{421, 707}));
    EXPECT_EQ(Remote->IRPoints()[1], (TwmIRPoint{770, 240}));
    if (c.mode == 3) {
      EXPECT_EQ(Remote->IRPoints()[2], (TwmIRPoint{5, 1000}));
      EXPECT_EQ(Remote->IRPoints()[3], (TwmIRPoint{1023, 1}));
      EXPECT_EQ(Remote->IRSizes(), (std::array<std::uint8_t, 4>{3, 4, 6, 7}));
    } else {
      EXPECT_EQ(Remote->IRSizes()[0], 15);
    }
  }
}

TEST_F(WiimoteTest, AnErrorInAHandlerDuringStreamingIsDroppedAndReportsKeepComing) {
  int reports = 0;
  Remote->OnNewReport = [&](const TwmReport&) {
    ++reports;
    // Reports 1, 3, 5 and so on throw. Twenty reports mean ten errors, each dropped where the
    // queue's item ends; an error that got out would reach PumpUntil's caller or stop the reader.
    if (reports % 2 == 1) throw std::runtime_error("every other report fails");
  };
  ASSERT_TRUE(Remote->Connect(kPath));
  bool streamed = false;
  EXPECT_NO_THROW(streamed = PumpUntil([&] { return reports >= 20; }));
  EXPECT_TRUE(streamed);
}

TEST_F(WiimoteTest, DestroyingTheComponentWhileReportsStreamEndsCleanly) {
  // Read again after the component is gone, when a late delivery on another thread would be the
  // very fault looked for.
  std::atomic<int> reports{0};
  Remote->OnNewReport = [&](const TwmReport&) { ++reports; };
  ASSERT_TRUE(Remote->Connect(kPath));
  ASSERT_TRUE(PumpUntil([&] { return reports.load() >= 10; }));
  // The reader is likely blocked handing over the next report right now.
  int disconnected = 0;
  // Set only now, so that it counts the destruction's event alone.
  Remote->OnDisconnected = [&](TObject&) { ++disconnected; };
  {
    TWatchdog watchdog("destroying the component while reports stream");
    Remote.reset();
  }
  const int atEnd = reports.load();
  EXPECT_EQ(disconnected, 1);
  // Pumped twice with a pause between: the first run takes what was already queued, the second
  // what a reader still alive might have posted in the meantime. Neither may raise the count.
  Queue.RunPending();
  std::this_thread::sleep_for(20ms);
  Queue.RunPending();
  EXPECT_EQ(reports.load(), atEnd) << "a report reached the component after its end";
  EXPECT_GE(Backend.Closes(kPath), 1);
}

}  // namespace
}  // namespace wm
