/*
 * Exercises a simulated remote entirely from outside: the tests write raw output reports, move a
 * hand-driven clock, take the input reports that have come due, and compare bytes, times and model
 * state. Most tests share a fixture whose clock stands still until told to move, so replies, due
 * at the moment of their request, can be told from streamed reports, which need a tick. Some
 * replies also go through the library's own decoder, which checks that both sides agree on the
 * format. The two thread tests at the end use the model's real clock instead, and so assert only
 * totals and bounds.
 */
#include "tests/sim/remote_model.h"
#include "tests/support/known_reports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <kyrrowen/remote/wm_input_reports.h>
#include <kyrrowen/remote/wm_report.h>
#include <kyrrowen/remote/wm_report_factory.h>

namespace wmsim {
namespace {

using namespace std::chrono_literals;

// 22 bytes: `leading`, then zeros, as the host writes them.
const auto Out = wmtest::Report22;

// `leading`, then zeros up to `length`.
TBytes In(std::size_t length, std::initializer_list<std::uint8_t> leading) {
  // The copy has no bound of its own, so `leading` must not be longer than `length`.
  TBytes bytes(length, 0);
  std::ranges::copy(leading, bytes.begin());
  return bytes;
}

// The range is not checked: from + count must not exceed the size of `bytes`, so callers assert
// the report's length or know it from its id.
TBytes Slice(const TBytes& bytes, std::size_t from, std::size_t count) {
  return TBytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// A received report as the library decodes it (padded to 22 bytes).
std::unique_ptr<wm::TwmReport> Decode(const TBytes& bytes) {
  // The value-initialised buffer supplies the zero padding for short reports such as a 7-byte
  // status. When the library refuses the data, the expectation fails but the function still
  // returns, so callers cast the result and assert that it is not null before using it.
  wm::TwmReportData data{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), data.size()), data.begin());
  std::unique_ptr<wm::TwmReport> report;
  EXPECT_TRUE(wm::TryCreateFromData(data, report));
  return report;
}

using Points = std::array<std::optional<TIRPoint>, 4>;
using IRBytes = std::array<std::uint8_t, 12>;
// What bytes 6 to 17 of a 0x33 report hold when the camera is off, its mode has no format there,
// or no point is seen.
constexpr IRBytes kDark{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The default acceleration equals that of a default TSample, so two samples that differ only in
// buttons also give the same acceleration bytes.
TSample Sample(std::uint8_t b1, std::uint8_t b2, std::array<std::uint8_t, 3> accel = {128, 128, 154}) {
  TSample s;
  s.Buttons = {b1, b2};
  s.Accel = accel;
  return s;
}

// A model on a clock that only moves when the test moves it. Time starts
// on tick 0 of the model.
class RemoteModelTest : public testing::Test {
 protected:
  // The time is kept as a bare count of clock units since the epoch, because an atomic can add to
  // that directly; the time point is rebuilt here for each call.
  TTime Now() const { return TTime(TClock::duration(FNow.load())); }
  void Advance(TClock::duration d) { FNow += d.count(); }
  void AdvanceTo(TTime t) { FNow = t.time_since_epoch().count(); }

  // Padding to 22 bytes means an omitted byte 1 is written as 0, so Write({0x15}) also switches
  // the rumble motor off.
  void Write(std::initializer_list<std::uint8_t> leading) { Model.HandleOutput(Out(leading)); }

  // A memory read of `size` bytes at `address` (of the EEPROM: bits 23..0).
  void ReadMemory(std::uint32_t address, std::uint16_t size) {
    // Byte 1 stays 0, which selects the EEPROM, and the top eight bits of `address` are dropped.
    // For example, address 0x16F0 with size 24 goes out as 17 00 00 16 F0 00 18.
    Write({0x17, 0x00, static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 8),
           static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)});
  }

  // Reads at the fixture's present time, so a streamed report appears here only once a test has
  // moved the clock onto its tick.
  std::optional<TBytes> Take() { return Model.TakeDueInput(Now()); }

  // Everything due now.
  std::vector<TBytes> TakeAll() {
    // The clock stands still during the loop, so it ends as soon as the model has nothing more due
    // at this one moment.
    std::vector<TBytes> all;
    while (auto r = Take()) all.push_back(*r);
    return all;
  }

  // Every report that comes while the clock runs forward by `span` in 1 ms
  // steps (the first look is at the current time).
  std::vector<TBytes> RunFor(TClock::duration span) {
    std::vector<TBytes> all;
    // The end is exclusive: no look is taken at `end` itself, though the clock stops there.
    // Started on a tick, a span of 1 s therefore covers the ticks at 0, 10, ... 990 ms, which is
    // 100 of them, and leaves the next one untaken.
    const TTime end = Now() + span;
    while (Now() < end) {
      for (auto& r : TakeAll()) all.push_back(std::move(r));
      Advance(1ms);
    }
    return all;
  }

  // Turns the IR camera on in `mode` the way the library does.
  void CameraOn(std::uint8_t mode) {
    // Neither enable has the 0x02 bit, so only the two register writes below are acknowledged. The
    // reporting mode is left as it was; a test that wants IR bytes must still write 0x12 with mode
    // 0x33.
    Write({0x13, 0x04});
    Write({0x1A, 0x04});
    Write({0x16, 0x04, 0xB0, 0x00, 0x30, 0x01, 0x08});
    Write({0x16, 0x04, 0xB0, 0x00, 0x33, 0x01, mode});
    TakeAll();  // the acknowledgements
  }

  // Must stay declared before Model. Members are initialised in order of declaration, and the
  // model anchors its tick grid at construction through the clock function, which reads this
  // count.
  std::atomic<TClock::rep> FNow{(TTime{} + 1h).time_since_epoch().count()};
  TRemoteModel Model{[this] { return Now(); }};
};

// --- Lengths ---------------------------------------------------------------

TEST_F(RemoteModelTest, InputReportsHaveTheRealDeviceLengths) {
  struct Case {
    std::uint8_t id;
    std::size_t length;
  };
  // Ids with length 0 are the ones that are no input report, such as the output id 0x11, and the
  // gaps beside known ids, 0x38 and 0x3E.
  const std::vector<Case> cases = {{0x20, 7},  {0x21, 22}, {0x22, 5},  {0x30, 3},  {0x31, 6},  {0x33, 18},
                                   {0x00, 0},  {0x11, 0},  {0x32, 11}, {0x34, 22}, {0x35, 22}, {0x36, 22},
                                   {0x37, 22}, {0x3D, 22}, {0x38, 0},  {0x3E, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id 0x" << std::hex << int{c.id});
    EXPECT_EQ(TRemoteModel::InputLength(c.id), c.length);
  }

  // And every report the model sends has the length of its id.
  Write({0x15});
  // Seven bytes fit in one 0x21 reply; a size above 16 would split and upset the count of six
  // below.
  Write({0x17, 0x00, 0x00, 0x00, 0x16, 0x00, 0x07});
  Write({0x16, 0x04, 0xB0, 0x00, 0x30, 0x01, 0x08});
  std::vector<TBytes> sent = TakeAll();
  // Ten milliseconds hold exactly one tick, so each mode adds one streamed report to the three
  // replies: 3 + 3 = 6.
  for (const std::uint8_t mode : {0x30, 0x31, 0x33}) {
    Write({0x12, 0x04, mode});
    Advance(10ms);
    for (auto& r : TakeAll()) sent.push_back(r);
  }
  ASSERT_EQ(sent.size(), 6u);
  for (const TBytes& r : sent) {
    SCOPED_TRACE(testing::Message() << "id 0x" << std::hex << int{r[0]});
    EXPECT_EQ(r.size(), TRemoteModel::InputLength(r[0]));
  }
}

// --- Output records and rumble ---------------------------------------------

TEST_F(RemoteModelTest, EveryOutputReportIsRecordedByteForByteWithItsTime) {
  // Full-length, one-byte, three-byte and unknown reports are mixed, to show that the record
  // neither pads, trims nor filters what was written.
  const std::vector<TBytes> written = {Out({0x11, 0x10}), TBytes{0x15}, Out({0x99, 0x42}), TBytes{0x12, 0x04, 0x31}};
  std::vector<TTime> times;
  for (const TBytes& w : written) {
    times.push_back(Now());
    Model.HandleOutput(w);
    // Moving the clock between writes gives each record a different time, so a wrong stamp cannot
    // pass by coincidence.
    Advance(3ms);
  }
  Model.HandleOutput(TBytes{});  // nothing to record

  const std::vector<TOutputRecord> records = Model.Outputs();
  ASSERT_EQ(records.size(), written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records[i].Bytes, written[i]);
    EXPECT_EQ(records[i].Time, times[i]);
  }

  Model.ClearRecords();
  EXPECT_TRUE(Model.Outputs().empty());
  // The LED write was the first of the four, and 0x10 in its byte 1 is LED 1, hence mask 0x01.
  EXPECT_EQ(Model.LEDs(), 0x01) << "clearing the records keeps the state";
}

TEST_F(RemoteModelTest, RumbleFollowsTheBitOfEveryKindOfOutputReport) {
  struct Step {
    TBytes report;
    bool rumble;
  };
  // The order matters: a step whose rumble equals that of the step before must add nothing to the
  // history. The first step repeats the initial off state, and the ten steps make seven switches
  // in all.
  const std::vector<Step> steps = {
      {Out({0x15, 0x00}), false},
      {Out({0x11, 0x11}), true},  // LEDs
      {Out({0x12, 0x05, 0x33}), true},
      {Out({0x13, 0x00}), false},  // IR
      {Out({0x1A, 0x05}), true},   // IR2
      {Out({0x16, 0x05, 0xB0, 0x00, 0x30, 0x01, 0x08}), true},
      {Out({0x17, 0x00, 0x00, 0x00, 0x16, 0x00, 0x07}), false},
      {Out({0x15, 0x01}), true},
      {TBytes{0x15}, false},      // a one-byte report carries no rumble
      {Out({0x42, 0x01}), true},  // whatever the id
  };
  // Built from the steps rather than from the model: an entry is added only where the bit differs
  // from the previous step, with the time at which that step was written.
  std::vector<TRumbleChange> expected;
  bool on = false;
  for (const Step& s : steps) {
    Advance(7ms);
    Model.HandleOutput(s.report);
    if (s.rumble != on) expected.push_back({Now(), s.rumble});
    on = s.rumble;
    SCOPED_TRACE(testing::Message() << "after report 0x" << std::hex << int{s.report[0]});
    EXPECT_EQ(Model.Rumble(), s.rumble);
  }
  const std::vector<TRumbleChange> history = Model.RumbleHistory();
  ASSERT_EQ(history.size(), expected.size());
  for (std::size_t i = 0; i < history.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(history[i].On, expected[i].On);
    EXPECT_EQ(history[i].Time, expected[i].Time);
  }
}

TEST_F(RemoteModelTest, LedReportSetsTheFourLedsAndKeepsThemOtherwise) {
  struct Case {
    std::uint8_t byte1;
    std::uint8_t mask;
  };
  // The mask is the high half of byte 1 moved down by four, so 0xA1 gives 0x0A. The low half holds
  // other flags: 0x0F lights nothing, although it carries the rumble and acknowledgement bits.
  const std::vector<Case> cases = {{0x10, 0x01}, {0x11, 0x01}, {0x20, 0x02}, {0x80, 0x08},
                                   {0xF0, 0x0F}, {0xA1, 0x0A}, {0x0F, 0x00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "byte 1 = 0x" << std::hex << int{c.byte1});
    Write({0x11, c.byte1});
    EXPECT_EQ(Model.LEDs(), c.mask);
    Write({0x15, 0x00});  // other reports leave the LEDs alone
    EXPECT_EQ(Model.LEDs(), c.mask);
  }
}

// --- Status ----------------------------------------------------------------

TEST_F(RemoteModelTest, StatusReplyCarriesButtonsLedsCameraFlagAndBattery) {
  struct Case {
    const char* what;
    std::uint8_t leds;  // byte 1 of 0x11
    bool camera;
    std::uint8_t battery;
    std::array<std::uint8_t, 2> buttons;
    TBytes expected;
  };
  // Byte 3 of the reply joins the LED bits with the camera flag: LED 4 with the camera on is 0x80
  // | 0x08 = 0x88.
  const std::vector<Case> cases = {
      {"nothing set", 0x00, false, 0xC0, {0x00, 0x00}, {0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0}},
      {"LED 1, button A", 0x10, false, 0x53, {0x00, 0x08}, {0x20, 0x00, 0x08, 0x10, 0x00, 0x00, 0x53}},
      {"all LEDs, plus and home", 0xF0, false, 0x00, {0x10, 0x80}, {0x20, 0x10, 0x80, 0xF0, 0x00, 0x00, 0x00}},
      {"LED 4, camera on", 0x80, true, 0xFF, {0x00, 0x00}, {0x20, 0x00, 0x00, 0x88, 0x00, 0x00, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write({0x11, c.leds});
    // Both enables are written in each row, because the model is shared by all rows and would
    // otherwise keep the camera state of the row before.
    Write({0x13, static_cast<std::uint8_t>(c.camera ? 0x04 : 0x00)});
    Write({0x1A, static_cast<std::uint8_t>(c.camera ? 0x04 : 0x00)});
    Model.SetBattery(c.battery);
    Model.SetSample(Sample(c.buttons[0], c.buttons[1]));
    // The clock never moves in this test, so changed buttons wait for a tick that does not come
    // and the status reply is the only report taken.
    EXPECT_TRUE(TakeAll().empty()) << "nothing is due before the request";

    Write({0x15, 0x00});
    const std::vector<TBytes> replies = TakeAll();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], c.expected);

    const auto report = Decode(replies[0]);
    const auto* status = dynamic_cast<const wm::TwmInputReportStatus*>(report.get());
    ASSERT_NE(status, nullptr);
    // The library gives the LEDs as a mask from bit 0, so byte 1 of the LED report is shifted:
    // 0x80 becomes 0x08.
    EXPECT_EQ(status->GetLEDs(), c.leds >> 4);
    EXPECT_EQ(status->GetByte(6), c.battery);
    EXPECT_EQ(Model.Battery(), c.battery);
  }
}

// Requests made at the same moment are not merged; three writes without a take in between leave
// three replies waiting.
TEST_F(RemoteModelTest, EveryStatusRequestGetsItsOwnReply) {
  Write({0x15});
  Write({0x15, 0x01});
  Write({0x15});
  const std::vector<TBytes> replies = TakeAll();
  ASSERT_EQ(replies.size(), 3u);
  for (const TBytes& r : replies) EXPECT_EQ(r[0], 0x20);
}

// --- Memory ----------------------------------------------------------------

TEST_F(RemoteModelTest, CalibrationReadGivesSevenBytesInOneReply) {
  struct Case {
    const char* what;
    std::optional<TCalibration> set;
    TCalibration expected;
  };
  // The default row has to come first, as the calibration set by the second row stays in the
  // model.
  const std::vector<Case> cases = {
      {"default", std::nullopt, {128, 128, 128, 0, 154, 154, 154}},
      {"set", TCalibration{120, 131, 125, 0x55, 145, 158, 150}, {120, 131, 125, 0x55, 145, 158, 150}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.set) Model.SetCalibration(*c.set);
    EXPECT_EQ(Model.Calibration(), c.expected);
    Model.SetSample(Sample(0x00, 0x08));

    Write({0x17, 0x00, 0x00, 0x00, 0x16, 0x00, 0x07});
    const std::vector<TBytes> replies = TakeAll();
    ASSERT_EQ(replies.size(), 1u);
    // Byte 3 is the size less one in the high half and the error in the low half: (7 - 1) << 4 | 0
    // = 0x60. Bytes 4 and 5 repeat the address 0x0016, and the data starts at byte 6.
    TBytes expected = In(22, {0x21, 0x00, 0x08, 0x60, 0x00, 0x16});
    std::ranges::copy(c.expected, expected.begin() + 6);
    EXPECT_EQ(replies[0], expected);

    const auto report = Decode(replies[0]);
    const auto* reply = dynamic_cast<const wm::TwmInputReportReadMemory*>(report.get());
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->GetData(), wm::TwmRawData(c.expected.begin(), c.expected.end()));
  }
}

TEST_F(RemoteModelTest, LongReadsAreSplitIntoRepliesOfSixteenBytes) {
  // The EEPROM is zero apart from the calibration at 0x16..0x1C.
  const auto eeprom = [](std::uint32_t address) -> std::uint8_t {
    // The lower bound is tested before the subtraction, which would otherwise wrap round on an
    // unsigned address.
    if (address < 0x16 || address > 0x1C) return 0;
    return kDefaultCalibration[address - 0x16];
  };
  struct Case {
    std::uint32_t address;
    std::uint16_t size;
    std::vector<std::size_t> chunks;
  };
  std::vector<std::size_t> many(18, 16);  // 0x123 bytes: 18 x 16 + 3
  many.push_back(3);
  // The rows cover a full chunk, one byte over, and borders in awkward places. The read at 0x0008
  // splits the calibration between two replies, 0x16 and 0x17 in the first and the rest in the
  // second. The size 0x0123 needs both of its size bytes.
  const std::vector<Case> cases = {
      {0x0000, 16, {16}}, {0x0000, 17, {16, 1}}, {0x0010, 32, {16, 16}}, {0x0008, 40, {16, 16, 8}},
      {0x0016, 1, {1}},   {0x00F8, 20, {16, 4}}, {0x0100, 0x0123, many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "0x" << std::hex << c.address << ", size " << std::dec << c.size);
    ReadMemory(c.address, c.size);
    const std::vector<TBytes> replies = TakeAll();
    ASSERT_EQ(replies.size(), c.chunks.size());
    // Follows the address each reply should name. For the read of 20 bytes at 0x00F8 it goes from
    // 0x00F8 to 0x0108, so the second reply must carry into byte 4.
    std::uint32_t at = c.address;
    for (std::size_t i = 0; i < replies.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "reply " << i);
      const TBytes& r = replies[i];
      const std::size_t n = c.chunks[i];
      ASSERT_EQ(r.size(), 22u);
      EXPECT_EQ(r[0], 0x21);
      EXPECT_EQ(r[3], (n - 1) << 4);
      EXPECT_EQ(r[4], (at >> 8) & 0xFF);
      EXPECT_EQ(r[5], at & 0xFF);
      for (std::size_t k = 0; k < 16; ++k) {
        // Data bytes beyond the chunk must be 0: a last chunk of 3 bytes has byte 3 = 0x20 and
        // thirteen zero bytes after its data.
        EXPECT_EQ(r[6 + k], k < n ? eeprom(at + static_cast<std::uint32_t>(k)) : 0) << "data byte " << k;
      }
      at += static_cast<std::uint32_t>(n);
    }
  }
}

TEST_F(RemoteModelTest, ReadPastTheEepromEndEndsWithAnError8Reply) {
  struct Case {
    std::uint32_t address;
    std::uint16_t size;
    std::vector<std::uint8_t> byte3;  // of each reply
    std::vector<std::uint16_t> at;    // bytes 4..5 of each reply
  };
  // The EEPROM ends at 0x1700. Reading 24 bytes from 0x16F0 gives 16 good bytes, then a chunk of 8
  // with error 8: (8 - 1) << 4 | 8 = 0x78. A chunk that only partly passes the end fails whole, as
  // at 0x16F8, and the first failure ends the read, so 40 bytes at 0x2000 give one reply, not
  // three.
  const std::vector<Case> cases = {
      {0x16F0, 24, {0xF0, 0x78}, {0x16F0, 0x1700}},
      {0x16F8, 16, {0xF8}, {0x16F8}},
      {0x2000, 40, {0xF8}, {0x2000}},
      {0x16F0, 16, {0xF0}, {0x16F0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "0x" << std::hex << c.address << ", size " << std::dec << c.size);
    ReadMemory(c.address, c.size);
    const std::vector<TBytes> replies = TakeAll();
    ASSERT_EQ(replies.size(), c.byte3.size());
    for (std::size_t i = 0; i < replies.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(replies[i][3], c.byte3[i]);
      EXPECT_EQ((replies[i][4] << 8) | replies[i][5], c.at[i]);
      // A failed chunk still announces its size in the high half of byte 3, but carries no data,
      // not even the bytes that lie before the end.
      if ((c.byte3[i] & 0x0F) != 0) {
        EXPECT_EQ(Slice(replies[i], 6, 16), TBytes(16, 0));
      }
    }
  }
}

TEST_F(RemoteModelTest, TheExtensionsRegistersAnswerError7WithNothingPluggedIn) {
  struct Case {
    const char* what;
    TBytes read;
    std::uint8_t byte3;
    std::uint16_t at;
  };
  // Error 7 sits in the low half of byte 3: six bytes give (6 - 1) << 4 | 7 = 0x57, and the first
  // 16 of 32 give 0xF7. The camera row is the contrast: an unwritten register outside the
  // extension's ranges reads as 0 without an error.
  const std::vector<Case> cases = {
      {"the extension's id", Out({0x17, 0x04, 0xA4, 0x00, 0xFA, 0x00, 0x06}), 0x57, 0x00FA},
      {"the Motion Plus's id", Out({0x17, 0x04, 0xA6, 0x00, 0xFA, 0x00, 0x06}), 0x57, 0x00FA},
      {"the extension's calibration", Out({0x17, 0x04, 0xA4, 0x00, 0x20, 0x00, 0x20}), 0xF7, 0x0020},
      {"the camera's registers read", Out({0x17, 0x04, 0xB0, 0x00, 0x30, 0x00, 0x01}), 0x00, 0x0030},
  };
  // The write is accepted with error 0 although nothing is plugged in, and it must not make the
  // reads below succeed.
  Write({0x16, 0x04, 0xA4, 0x00, 0xF0, 0x01, 0x55});
  EXPECT_EQ(TakeAll(), (std::vector<TBytes>{{0x22, 0x00, 0x00, 0x16, 0x00}})) << "a register write is acknowledged";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model.HandleOutput(c.read);
    const std::vector<TBytes> replies = TakeAll();
    ASSERT_EQ(replies.size(), 1u) << "an error ends the read";
    EXPECT_EQ(replies[0][3], c.byte3);
    EXPECT_EQ((replies[0][4] << 8) | replies[0][5], c.at);
    EXPECT_EQ(Slice(replies[0], 6, 16), TBytes(16, 0));
  }
}

TEST_F(RemoteModelTest, AnotherHostSeesEveryReplyAndItsWritesCountAsAnyHosts) {
  std::vector<TBytes> seen;
  Model.SetOtherHost([&](const TBytes& reply) {
    seen.push_back(reply);
    // Writes back from inside the reply callback, which works only because the model's lock is not
    // held there. The 0x12 has no acknowledgement bit, so it causes no further reply and no
    // recursion.
    if (reply.at(0) == 0x20) Model.HandleOutput(Out({0x12, 0x00, 0x30}));
  });
  // Sets the opposite of what the other host will write: continuous, mode 0x33 and rumble on.
  Write({0x12, 0x05, 0x33});
  Write({0x15, 0x01});
  Write({0x16, 0x04, 0xA4, 0x00, 0xF0, 0x01, 0x55});
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen.at(0).at(0), 0x20);
  EXPECT_EQ(seen.at(1), (TBytes{0x22, 0x00, 0x00, 0x16, 0x00}));
  // Its mode and its rumble bit took over; its write is recorded as ours.
  EXPECT_EQ(Model.ReportingMode(), 0x30);
  EXPECT_FALSE(Model.Continuous());
  EXPECT_FALSE(Model.Rumble());
  // Our three writes and the other host's one. Its 0x12 is written while our status request is
  // being handled, so it stands third, between our 0x15 and our 0x16.
  ASSERT_EQ(Model.Outputs().size(), 4u);
  EXPECT_EQ(Model.Outputs()[2].Bytes, Out({0x12, 0x00, 0x30}));
  // Once removed, the callback must not see the next status reply, so the count stays at two.
  Model.SetOtherHost({});
  Write({0x15, 0x00});
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(RemoteModelTest, MemoryWritesAreAcknowledgedAndKept) {
  struct Case {
    const char* what;
    TBytes report;
    std::uint8_t error;
    bool rumble;
  };
  // The second row has byte 1 = 0x05: the rumble bit is masked off, which leaves address space
  // 0x04. The EEPROM write of two bytes at 0x16FF would reach 0x1700, one past the end, and 0x11
  // announces 17 bytes, one above the limit.
  const std::vector<Case> cases = {
      {"register", Out({0x16, 0x04, 0xB0, 0x00, 0x30, 0x01, 0x08}), 0x00, false},
      {"register with rumble", Out({0x16, 0x05, 0xB0, 0x00, 0x33, 0x01, 0x03}), 0x00, true},
      {"EEPROM", Out({0x16, 0x00, 0x00, 0x00, 0x16, 0x07, 1, 2, 3, 4, 5, 6, 7}), 0x00, false},
      {"EEPROM past its end", Out({0x16, 0x00, 0x00, 0x16, 0xFF, 0x02, 1, 2}), 0x08, false},
      {"more than 16 bytes", Out({0x16, 0x04, 0xB0, 0x00, 0x00, 0x11}), 0x08, false},
  };
  Model.SetSample(Sample(0x01, 0x04));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model.HandleOutput(c.report);
    const std::vector<TBytes> replies = TakeAll();
    ASSERT_EQ(replies.size(), 1u);
    // Bytes 1 and 2 are the buttons set above, byte 3 is the id of the report acknowledged, and
    // byte 4 is the error.
    EXPECT_EQ(replies[0], (TBytes{0x22, 0x01, 0x04, 0x16, c.error}));
    EXPECT_EQ(Model.Rumble(), c.rumble);
  }
  EXPECT_EQ(Model.Register(0x04B00030), 0x08);
  EXPECT_EQ(Model.Register(0x04B00033), 0x03) << "the rumble bit is not part of the address";
  EXPECT_EQ(Model.Register(0x05B00033), std::nullopt);
  EXPECT_EQ(Model.IRMode(), 3);
  EXPECT_EQ(Model.Calibration(), (TCalibration{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(Model.Register(0x04B00000), std::nullopt) << "a refused write keeps nothing";
  // Only the two camera registers count; the calibration written to the EEPROM is not part of the
  // register map.
  EXPECT_EQ(Model.Registers().size(), 2u);
}

TEST_F(RemoteModelTest, CameraSetupKeepsOnlyTheBytesEachWriteAnnounces) {
  // The library reuses one report: bytes behind the size are left over.
  const std::vector<TBytes>& setup = wmtest::IRModeOneSequence();
  for (const TBytes& r : setup) Model.HandleOutput(r);

  // The whole map is compared, so a leftover byte stored by mistake fails the test just as a
  // missing one does.
  const std::map<std::uint32_t, std::uint8_t> expected = {
      {0x04B00000, 0x02}, {0x04B00001, 0x00}, {0x04B00002, 0x00}, {0x04B00003, 0x71}, {0x04B00004, 0x01},
      {0x04B00005, 0x00}, {0x04B00006, 0x64}, {0x04B00007, 0x00}, {0x04B00008, 0xFE}, {0x04B0001A, 0xFD},
      {0x04B0001B, 0x05}, {0x04B00030, 0x08}, {0x04B00033, 0x01},
  };
  EXPECT_EQ(Model.Registers(), expected);
  EXPECT_TRUE(Model.IREnabled());
  EXPECT_EQ(Model.IRMode(), 1);
  EXPECT_EQ(Model.ReportingMode(), 0x33);
  EXPECT_FALSE(Model.Continuous());

  const std::vector<TBytes> acks = TakeAll();
  ASSERT_EQ(acks.size(), 5u);
  for (const TBytes& a : acks) EXPECT_EQ(a, (TBytes{0x22, 0x00, 0x00, 0x16, 0x00}));

  // The registers read back as written; unwritten ones as 0.
  Write({0x17, 0x04, 0xB0, 0x00, 0x00, 0x00, 0x0A});
  const std::vector<TBytes> replies = TakeAll();
  ASSERT_EQ(replies.size(), 1u);
  // Ten bytes from 0x04B00000 give byte 3 = (10 - 1) << 4 = 0x90. The last one, 0x04B00009, was
  // never written and so reads 0.
  EXPECT_EQ(replies[0],
            In(22, {0x21, 0x00, 0x00, 0x90, 0x00, 0x00, 0x02, 0x00, 0x00, 0x71, 0x01, 0x00, 0x64, 0x00, 0xFE, 0x00}));
}

TEST_F(RemoteModelTest, OtherReportsAreAcknowledgedOnlyWhenTheyAskForIt) {
  // Byte 1 is shared by several flags: 0x12 here is LED 1 (0x10) plus the request for an
  // acknowledgement (0x02), and 0x06 below is the camera enable plus the same request.
  Write({0x11, 0x12});  // LED 1 and the acknowledgement bit
  Write({0x11, 0x10});
  Write({0x13, 0x06});
  const std::vector<TBytes> acks = TakeAll();
  ASSERT_EQ(acks.size(), 2u);
  EXPECT_EQ(acks[0], (TBytes{0x22, 0x00, 0x00, 0x11, 0x00}));
  EXPECT_EQ(acks[1], (TBytes{0x22, 0x00, 0x00, 0x13, 0x00}));
}

// --- Reporting -------------------------------------------------------------

TEST_F(RemoteModelTest, ReportingModeTakesOnlyTheModesTheRemoteKnows) {
  struct Case {
    TBytes report;
    std::uint8_t mode;
    bool continuous;
  };
  // The rows build on each other, so their order matters. An unknown mode must leave both settings
  // alone: after 0x33 without the flag, writing 0x20 with flag 0x04 still expects 0x33 and not
  // continuous.
  const std::vector<Case> cases = {
      {Out({0x12, 0x04, 0x31}), 0x31, true},  {Out({0x12, 0x00, 0x33}), 0x33, false},
      {Out({0x12, 0x04, 0x20}), 0x33, false}, {Out({0x12, 0x04, 0x21}), 0x33, false},
      {Out({0x12, 0x04, 0x00}), 0x33, false}, {Out({0x12, 0x05, 0x30}), 0x30, true},
      {Out({0x12, 0x00, 0x32}), 0x32, false}, {Out({0x12, 0x04, 0x3E}), 0x32, false},
      {Out({0x12, 0x04, 0x38}), 0x32, false}, {Out({0x12, 0x04, 0x3D}), 0x3D, true},
      {Out({0x12, 0x00, 0x31}), 0x31, false},
  };
  EXPECT_EQ(Model.ReportingMode(), 0x30);
  EXPECT_FALSE(Model.Continuous());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "0x12 0x" << std::hex << int{c.report[1]} << " 0x" << int{c.report[2]});
    Model.HandleOutput(c.report);
    EXPECT_EQ(Model.ReportingMode(), c.mode);
    EXPECT_EQ(Model.Continuous(), c.continuous);
  }
}

TEST_F(RemoteModelTest, ContinuousModeStreamsOneReportEveryTenMilliseconds) {
  for (const std::uint8_t mode : {0x30, 0x31, 0x33}) {
    SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << int{mode});
    Write({0x12, 0x04, mode});
    // The first report comes at the next tick.
    const std::optional<TTime> first = Model.NextDueTime();
    ASSERT_TRUE(first.has_value());
    EXPECT_GT(*first, Now());
    EXPECT_LE(*first, Now() + 10ms);
    AdvanceTo(*first);

    // Starts on a tick that has not been taken yet, so the hundred reports include that one, and
    // the clock ends on the next tick.
    const std::vector<TBytes> second = RunFor(1s);
    EXPECT_EQ(second.size(), 100u);
    for (const TBytes& r : second) {
      ASSERT_EQ(r[0], mode);
      ASSERT_EQ(r.size(), TRemoteModel::InputLength(mode));
    }
    // At each moment the next report is exactly one period ahead.
    ASSERT_TRUE(Take().has_value());
    // Valid only because the report of this very tick was just taken; before that, the next due
    // time would be no later than now.
    EXPECT_EQ(Model.NextDueTime(), Now() + 10ms);
    EXPECT_FALSE(Take().has_value());
  }
}

TEST_F(RemoteModelTest, WithoutContinuousFlagOnlyChangedDataIsReported) {
  struct Case {
    const char* what;
    std::uint8_t mode;
    TSample change;
    bool reported;
  };
  const TSample rest = Sample(0x00, 0x00);
  TSample ir = rest;
  ir.IR[0] = TIRPoint{100, 200, 3};
  const std::vector<Case> cases = {
      {"button A in 0x30", 0x30, Sample(0x00, 0x08), true},
      {"acceleration in 0x30", 0x30, Sample(0x00, 0x00, {200, 128, 154}), false},
      {"button in 0x31", 0x31, Sample(0x10, 0x00), true},
      {"acceleration in 0x31", 0x31, Sample(0x00, 0x00, {200, 128, 154}), true},
      {"IR point in 0x31", 0x31, ir, false},
      {"IR point in 0x33", 0x33, ir, true},
      {"the same sample again", 0x33, rest, false},
  };
  // Without an active camera the IR bytes would be 0xFF whatever the points, and the row that
  // expects an IR change in 0x33 could not pass.
  CameraOn(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Returns to the resting sample before the mode is written, so that the previous row's change
    // is absorbed into the one report a new mode always sends.
    Model.SetSample(rest);
    Write({0x12, 0x00, c.mode});
    // A new mode reports once, at its first tick.
    std::vector<TBytes> got = RunFor(100ms);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][0], c.mode);
    // With no change ahead there is nothing to wait for, so a carrier may sleep until the change
    // hook calls it.
    EXPECT_EQ(Model.NextDueTime(), std::nullopt);

    Model.SetSample(c.change);
    got = RunFor(100ms);
    if (!c.reported) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][0], c.mode);
    EXPECT_EQ(Slice(got[0], 1, 2), (TBytes{c.change.Buttons[0], c.change.Buttons[1]}));
    EXPECT_EQ(Model.NextDueTime(), std::nullopt);
  }
}

TEST_F(RemoteModelTest, ChangesWithinAScriptAreReportedAtTheirTicks) {
  Write({0x12, 0x00, 0x30});
  // Uses up the report that follows a mode write, so that the ones collected below come from the
  // script alone.
  RunFor(20ms);
  const TSample up = Sample(0x00, 0x00);
  const TSample a = Sample(0x00, 0x08);
  Model.SetScript({up, a, a, a, up, up, a});
  std::vector<TTime> dues;
  std::vector<TBytes> got;
  // Each pass either takes a report or moves 1 ms. Three takes leave 197 ms of running time, well
  // past the 70 ms the seven samples need.
  for (int i = 0; i < 200; ++i) {
    if (auto r = Take()) {
      dues.push_back(Now());
      got.push_back(*r);
    } else {
      Advance(1ms);
    }
  }
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], (TBytes{0x30, 0x00, 0x08}));
  EXPECT_EQ(got[1], (TBytes{0x30, 0x00, 0x00}));
  EXPECT_EQ(got[2], (TBytes{0x30, 0x00, 0x08}));
  // The button goes down at sample 1, up at sample 4 and down at sample 6, so the gaps are three
  // ticks and then two.
  EXPECT_EQ(dues[1] - dues[0], 30ms);
  EXPECT_EQ(dues[2] - dues[1], 20ms);
}

TEST_F(RemoteModelTest, StreamTakesTheNextScriptSampleForEachReport) {
  struct Case {
    const char* what;
    bool loop;
    std::vector<std::uint8_t> xs;  // acceleration X of the streamed reports
  };
  const std::vector<Case> cases = {
      {"held", false, {10, 20, 30, 30, 30, 30}},
      {"looped", true, {10, 20, 30, 10, 20, 30}},
  };
  Write({0x12, 0x04, 0x31});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set exactly at the moment a report was taken: the next report still
    // carries the first sample.
    AdvanceTo(*Model.NextDueTime());
    ASSERT_TRUE(Take().has_value());
    Model.SetScript({Sample(0, 0, {10, 1, 2}), Sample(0, 0, {20, 1, 2}), Sample(0, 0, {30, 1, 2})}, c.loop);
    // Sensing and reporting differ here: the model already senses sample 0 between ticks, yet the
    // next tick still reports sample 0 and not sample 1.
    EXPECT_EQ(Model.SampleAt(Now()).Accel[0], 10) << "the first sample is sensed at once";
    std::vector<std::uint8_t> xs;
    while (xs.size() < c.xs.size()) {
      Advance(1ms);
      // Byte 3 of a 0x31 report is the X acceleration, after the id and two button bytes. One
      // millisecond holds at most one tick, so the list grows by one at a time and stops at the
      // wanted length.
      for (const TBytes& r : TakeAll()) xs.push_back(r[3]);
    }
    EXPECT_EQ(xs, c.xs);
  }
}

TEST_F(RemoteModelTest, RepliesComeBeforeTheNextStreamedReport) {
  Write({0x12, 0x04, 0x31});
  AdvanceTo(*Model.NextDueTime());
  ASSERT_TRUE(Take().has_value());
  // A tick passes without being taken, then a request comes in between ticks.
  Advance(14ms);
  Write({0x15});
  Write({0x17, 0x00, 0x00, 0x00, 0x16, 0x00, 0x07});
  Advance(6ms);
  std::vector<std::uint8_t> ids;
  for (const TBytes& r : TakeAll()) ids.push_back(r[0]);
  // Counted from the report taken first: the missed tick at 10 ms, the two replies at 14 ms in the
  // order asked, then the tick at 20 ms.
  EXPECT_EQ(ids, (std::vector<std::uint8_t>{0x31, 0x20, 0x21, 0x31}));
}

TEST_F(RemoteModelTest, ReplyIsDueAtOnceWhileTheStreamIsOff) {
  EXPECT_EQ(Model.NextDueTime(), std::nullopt);
  Write({0x15});
  // A reply does not wait for the 10 ms grid; it is due at the time of the request itself.
  EXPECT_EQ(Model.NextDueTime(), Now());
  ASSERT_TRUE(Take().has_value());
  EXPECT_EQ(Model.NextDueTime(), std::nullopt);
}

TEST_F(RemoteModelTest, LateCarrierGetsOnlyTheNewestReports) {
  std::vector<TSample> script;
  // The X byte numbers the samples. 250 of them fit in a byte and outlast the 201 ticks used, so
  // the script never reaches its held last sample.
  for (int i = 0; i < 250; ++i) script.push_back(Sample(0, 0, {static_cast<std::uint8_t>(i), 0, 0}));
  Model.SetScript(script);
  Write({0x12, 0x04, 0x31});
  const TTime first = *Model.NextDueTime();
  AdvanceTo(first + 2s);
  const std::vector<TBytes> got = TakeAll();
  ASSERT_EQ(got.size(), TRemoteModel::kMaxQueued);
  // Each still carries the sample of its own tick: 200 ticks have passed.
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Sample 0 falls on the first tick and sample 200 on the tick 2 s later. Of these 201 reports
    // the newest 64 remain, so X runs from 137 to 200.
    EXPECT_EQ(got[i][3], 200 - TRemoteModel::kMaxQueued + 1 + i) << i;
  }
  EXPECT_EQ(Model.NextDueTime(), first + 2s + 10ms);
}

TEST_F(RemoteModelTest, FullQueueDropsTheOldestReplies) {
  // Each read asks for one byte at address `a`, which comes back in byte 5 of its reply and so
  // identifies it. Of 0 to 69, the first six are lost and 6 to 69 remain.
  for (std::uint8_t a = 0; a < 70; ++a) Write({0x17, 0x00, 0x00, 0x00, a, 0x00, 0x01});
  const std::vector<TBytes> got = TakeAll();
  ASSERT_EQ(got.size(), TRemoteModel::kMaxQueued);
  EXPECT_EQ(got.front()[5], 70 - TRemoteModel::kMaxQueued);
  EXPECT_EQ(got.back()[5], 69);
}

TEST_F(RemoteModelTest, LateCarrierStillGetsEveryChangeThatFits) {
  struct Case {
    const char* what;
    TClock::duration late;
    bool loop;
    std::size_t reports;
  };
  // Three hours are 1,080,000 ticks. The looping script changes the buttons at each of them, so
  // only the queue's limit bounds the result, while the held script changes once however late the
  // carrier is.
  const std::vector<Case> cases = {
      // The first tick of the mode, then the press of A.
      {"one change, two seconds", 2s, false, 2},
      {"one change, three hours", 3h, false, 2},
      {"a change every tick, three hours", 3h, true, TRemoteModel::kMaxQueued},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write({0x12, 0x00, 0x30});
    Model.SetScript({Sample(0x00, 0x00), Sample(0x00, 0x08)}, c.loop);
    Advance(c.late);
    const std::vector<TBytes> got = TakeAll();
    ASSERT_EQ(got.size(), c.reports);
    // The script ends on button A after an odd number of ticks.
    EXPECT_EQ(got.back(), (TBytes{0x30, 0x00, 0x08}));
    // Without the continuous flag two equal reports in a row would mean that an unchanged tick was
    // reported.
    for (std::size_t i = 1; i < got.size(); ++i) EXPECT_NE(got[i], got[i - 1]) << i;
    if (!c.loop) {
      EXPECT_EQ(Model.NextDueTime(), std::nullopt);
    }
  }
}

TEST_F(RemoteModelTest, DiscardDueDropsWhatNobodyTook) {
  Write({0x12, 0x04, 0x31});
  Advance(55ms);
  Write({0x15});
  // Drops the five ticks at 10 to 50 ms and the status reply alike, but does not stop the stream:
  // the next report is due at 60 ms.
  Model.DiscardDue(Now());
  EXPECT_FALSE(Take().has_value());
  const std::optional<TTime> next = Model.NextDueTime();
  ASSERT_TRUE(next.has_value());
  EXPECT_GT(*next, Now());
}

// --- IR data ---------------------------------------------------------------

TEST_F(RemoteModelTest, IRBytesFollowTheCameraMode) {
  struct Case {
    const char* what;
    bool enable1;
    bool enable2;
    std::optional<std::uint8_t> mode;  // register 0x04B00033
    Points points;
    IRBytes expected;
  };
  // The coordinates are chosen with high bits set, as these travel in a shared byte. In basic mode
  // 308 = 0x134, 530 = 0x212, 888 = 0x378 and 598 = 0x256 pack as Y0, X0, Y1, X1, two bits each:
  // 2, 1, 2, 3 gives 0x9B.
  const TIRPoint p308{308, 530, 5};
  const TIRPoint p888{888, 598, 9};
  const TIRPoint p272{272, 288, 10};
  const TIRPoint p1023{1023, 0, 15};
  // An empty point fills its own bits with ones, so point 1 alone turns the shared byte into 0xF0
  // | 0x0B = 0xFB. In extended mode the third byte of an entry holds two bits of Y, two of X and
  // the size: for 272, 288 and size 10 that is 0x40 | 0x10 | 0x0A = 0x5A.
  const std::vector<Case> cases = {
      {"basic, two points", true, true, 1, Points{p308, p888, std::nullopt, std::nullopt},
       IRBytes{0x34, 0x12, 0x9B, 0x78, 0x56, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"basic, points 2 and 3", true, true, 1, Points{std::nullopt, std::nullopt, p272, p1023},
       IRBytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0x20, 0x53, 0xFF, 0x00, 0xFF, 0xFF}},
      {"basic, point 1 only", true, true, 1, Points{std::nullopt, p888, std::nullopt, std::nullopt},
       IRBytes{0xFF, 0xFF, 0xFB, 0x78, 0x56, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"extended, one point in entry 1", true, true, 3, Points{std::nullopt, p272, std::nullopt, std::nullopt},
       IRBytes{0xFF, 0xFF, 0xFF, 0x10, 0x20, 0x5A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"extended, four points", true, true, 3, Points{p308, p888, p272, p1023},
       IRBytes{0x34, 0x12, 0x95, 0x78, 0x56, 0xB9, 0x10, 0x20, 0x5A, 0xFF, 0x00, 0x3F}},
      {"camera clock off", false, true, 3, Points{p308, std::nullopt, std::nullopt, std::nullopt}, kDark},
      {"camera enable off", true, false, 1, Points{p308, std::nullopt, std::nullopt, std::nullopt}, kDark},
      {"mode never written", true, true, std::nullopt, Points{p308, std::nullopt, std::nullopt, std::nullopt}, kDark},
      {"mode 0", true, true, 0, Points{p308, std::nullopt, std::nullopt, std::nullopt}, kDark},
      {"full mode has no place in 0x33", true, true, 5, Points{p308, std::nullopt, std::nullopt, std::nullopt}, kDark},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh model for each row: enables and registers persist, and the row whose mode was never
    // written needs a remote where that is true.
    TRemoteModel model([this] { return Now(); });
    const auto write = [&model](std::initializer_list<std::uint8_t> bytes) { model.HandleOutput(Out(bytes)); };
    write({0x13, static_cast<std::uint8_t>(c.enable1 ? 0x04 : 0x00)});
    write({0x1A, static_cast<std::uint8_t>(c.enable2 ? 0x04 : 0x00)});
    if (c.mode) write({0x16, 0x04, 0xB0, 0x00, 0x33, 0x01, *c.mode});
    write({0x12, 0x04, 0x33});
    TSample s = Sample(0x00, 0x08, {154, 128, 102});
    s.IR = c.points;
    model.SetSample(s);
    // Removes the acknowledgement of the register write, which would otherwise be taken in place
    // of the streamed report. The tick grid starts at this model's construction, so 10 ms later
    // exactly one report is due.
    model.DiscardDue(Now());
    Advance(10ms);
    const std::optional<TBytes> r = model.TakeDueInput(Now());
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->size(), 18u);
    EXPECT_EQ(Slice(*r, 0, 6), (TBytes{0x33, 0x00, 0x08, 154, 128, 102}));
    EXPECT_EQ(Slice(*r, 6, 12), TBytes(c.expected.begin(), c.expected.end()));
  }
}

TEST_F(RemoteModelTest, IRPointsDecodeBackThroughTheLibrary) {
  struct Case {
    std::uint8_t mode;
    Points points;
    int count;
  };
  // The points must fill the slots from 0 without a gap, because decoded point i is compared with
  // slot i. The point at 1023, 1023 with size 0 is an edge case: it packs as FF FF F0 and differs
  // from an empty entry only in its size.
  const std::vector<Case> cases = {
      {1, Points{TIRPoint{0, 1023, 1}, TIRPoint{1023, 0, 2}, std::nullopt, std::nullopt}, 2},
      {1, Points{TIRPoint{512, 384, 7}, std::nullopt, std::nullopt, std::nullopt}, 1},
      {3, Points{TIRPoint{1, 2, 3}, TIRPoint{700, 900, 15}, TIRPoint{1023, 1023, 0}, TIRPoint{256, 768, 8}}, 4},
      {3, Points{TIRPoint{300, 301, 4}, TIRPoint{5, 6, 1}, std::nullopt, std::nullopt}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int{c.mode} << ", " << c.count << " points");
    TRemoteModel model([this] { return Now(); });
    for (const TBytes& r : {Out({0x13, 0x04}), Out({0x1A, 0x04}), Out({0x16, 0x04, 0xB0, 0x00, 0x33, 0x01, c.mode}),
                            Out({0x12, 0x04, 0x33})}) {
      model.HandleOutput(r);
    }
    TSample s;
    s.IR = c.points;
    model.SetSample(s);
    model.DiscardDue(Now());
    Advance(10ms);
    const std::optional<TBytes> r = model.TakeDueInput(Now());
    ASSERT_TRUE(r.has_value());
    const auto report = Decode(*r);
    auto* ir = dynamic_cast<wm::TwmInputReportButtonsAccelIR*>(report.get());
    ASSERT_NE(ir, nullptr);
    // The report does not say which IR format it carries, so the decoder has to be told the camera
    // mode before it can count or read the points.
    ir->FIRMode = c.mode;
    ASSERT_EQ(ir->GetIRCount(), c.count);
    for (int i = 0; i < c.count; ++i) {
      SCOPED_TRACE(i);
      wm::TwmIRPoint p;
      ir->GetIRPoint(i, p);
      EXPECT_EQ(p.X, c.points[static_cast<std::size_t>(i)]->X);
      EXPECT_EQ(p.Y, c.points[static_cast<std::size_t>(i)]->Y);
      // Basic mode has no room for sizes, so they are compared in extended mode only.
      if (c.mode == 3) {
        EXPECT_EQ(ir->GetIRSize(i), c.points[static_cast<std::size_t>(i)]->Size);
      }
    }
  }
}

// --- Threads ---------------------------------------------------------------

TEST_F(RemoteModelTest, ChangeHookRunsAfterEveryChangeWithoutTheLock) {
  int calls = 0;
  std::optional<TTime> seen;
  // The hook may call back into the model.
  Model.SetChangeHook([&] {
    ++calls;
    // Calling the model from its own hook would deadlock if the lock were still held.
    seen = Model.NextDueTime();
  });
  Write({0x15});
  EXPECT_EQ(calls, 1);
  // The reply was already queued when the hook ran, which shows that the hook follows the change
  // and does not precede it.
  EXPECT_EQ(seen, Now());
  TakeAll();
  Model.SetSample(Sample(0, 0x08));
  Model.SetScript({Sample(0, 0)});
  Model.SetBattery(3);
  Model.SetCalibration(kDefaultCalibration);
  // One write and four setters. Taking the reply in between does not count, as it cannot make a
  // report due sooner.
  EXPECT_EQ(calls, 5);
  // The hook refers to locals of this test, which end before the fixture's model does, so it must
  // not stay installed.
  Model.SetChangeHook({});
  Write({0x15});
  EXPECT_EQ(calls, 5);
}

TEST(RemoteModelThreadsTest, SettersAndWritesRaceWithACarrierSafely) {
  TRemoteModel model;
  std::atomic<bool> stop{false};
  std::atomic<int> taken{0};
  std::atomic<int> hooks{0};
  model.SetChangeHook([&] { ++hooks; });
  std::thread carrier([&] {
    while (!stop) {
      // Uses the same steady clock the model has by default; times from any other clock would not
      // fit its tick grid.
      if (model.TakeDueInput(TClock::now())) ++taken;
      (void)model.NextDueTime();
    }
  });
  model.HandleOutput(Out({0x12, 0x04, 0x33}));
  for (int i = 0; i < 200; ++i) {
    model.SetSample(Sample(static_cast<std::uint8_t>(i & 0x1F), 0x00));
    // The rumble bit alternates with `i`, so the history gets a switch at every pass but the
    // first, where the motor is already off: 199 in all.
    model.HandleOutput(Out({0x15, static_cast<std::uint8_t>(i & 1)}));
    model.SetBattery(static_cast<std::uint8_t>(i));
    (void)model.Outputs();
    (void)model.RumbleHistory();
  }
  // One mode write and 200 status requests make 201 reports. They were all written on this thread,
  // so the wait should find them there at once.
  ASSERT_TRUE(model.WaitForOutputs(201, 5s));
  const TTime guard = TClock::now() + 10s;
  while (taken == 0 && TClock::now() < guard) std::this_thread::yield();
  // The carrier is stopped and joined before the counters are read and before the model and the
  // flags it uses go out of scope.
  stop = true;
  carrier.join();
  EXPECT_EQ(model.Outputs().size(), 201u);
  EXPECT_EQ(model.RumbleHistory().size(), 199u);
  // 201 output reports and two setters in each of 200 passes call the hook at least 601 times; the
  // count is a lower bound, not an exact figure.
  EXPECT_GE(hooks.load(), 201 + 400);
  EXPECT_GT(taken.load(), 0);
}

TEST(RemoteModelThreadsTest, WaitForOutputsReturnsOnceEnoughAreWritten) {
  TRemoteModel model;
  // With no writer yet the wait must run out and report false.
  EXPECT_FALSE(model.WaitForOutputs(1, 1ms));
  std::thread writer([&] {
    for (int i = 0; i < 3; ++i) model.HandleOutput(Out({0x15}));
  });
  // Waits before joining, so the reports really arrive from another thread while this one may be
  // blocked. The join still has to follow, since the count can be reached before the writer has
  // returned from its last call.
  EXPECT_TRUE(model.WaitForOutputs(3, 10s));
  writer.join();
}

}  // namespace
}  // namespace wmsim
