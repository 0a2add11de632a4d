/*
 * Feeds hand-built payloads to the input report classes and checks what their accessors decode:
 * buttons, status LEDs, memory replies and IR camera points. Two builders fill a payload, stamp
 * the class's id and set chosen bytes, so each case states just the bytes it is about. Many cases
 * run over a background of 0xFF or 0x00 to show that neighbouring bytes do not leak into a result.
 * IR decoding also depends on a mode stored on the report object, which has to be set before the
 * accessors are called.
 */
#include <kyrrowen/remote/wm_input_reports.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/button_map.h"

namespace wm {
namespace {

using ByteAt = std::pair<int, std::uint8_t>;

// A report of class C: its id, every payload byte `fill`, then `bytes` set.
template <class C>
std::unique_ptr<C> Make(const std::vector<ByteAt>& bytes, std::uint8_t fill = 0x00) {
  // The order matters: the id goes in after the fill, which would overwrite it, and the chosen
  // bytes go in last so that they win. Indices must lie within 0 to 21, because operator[] does
  // not check them.
  TwmReportData data{};
  data.fill(fill);
  data[0] = C::kId;
  for (const auto& [index, value] : bytes) data[static_cast<std::size_t>(index)] = value;
  return TwmReport::CreateFromData<C>(data);
}

std::unique_ptr<TwmInputReportButtonsAccelIR> MakeIR(std::uint8_t mode, const std::vector<ByteAt>& bytes,
                                                     std::uint8_t fill = 0x00) {
  auto report = Make<TwmInputReportButtonsAccelIR>(bytes, fill);
  // The mode is a field of the object and not part of the payload, so the same bytes can be
  // decoded under different modes.
  report->FIRMode = mode;
  return report;
}

// Every input class, built from the same payload.
std::vector<std::unique_ptr<TwmInputReportButtons>> EveryInputReport(const std::vector<ByteAt>& bytes,
                                                                     std::uint8_t fill = 0x00) {
  // Holding each report by the shared base class lets one loop check that the derived reports
  // decode buttons as the plain one does.
  std::vector<std::unique_ptr<TwmInputReportButtons>> reports;
  reports.push_back(Make<TwmInputReportButtons>(bytes, fill));
  reports.push_back(Make<TwmInputReportStatus>(bytes, fill));
  reports.push_back(Make<TwmInputReportReadMemory>(bytes, fill));
  reports.push_back(Make<TwmInputReportButtonsAccel>(bytes, fill));
  reports.push_back(Make<TwmInputReportButtonsAccelIR>(bytes, fill));
  return reports;
}

// --- Buttons --------------------------------------------------------------

TEST(TwmInputButtonsTest, EachButtonBitGivesThatButtonAloneInEveryInputReport) {
  for (const wmtest::TButtonBit& bit : wmtest::kButtonBits) {
    SCOPED_TRACE(bit.name);
    for (const auto& report : EveryInputReport({{bit.byte, bit.mask}})) {
      SCOPED_TRACE(int{report->GetByte(0)});
      const TwmButtons buttons = report->GetButtons();
      EXPECT_EQ(buttons.Value(), bit.bit);
      EXPECT_TRUE(buttons.Contains(bit.button));
      // Comparing with a set built from the raw bit also shows that the constructor's mask keeps
      // each of these bits.
      EXPECT_EQ(buttons, TwmButtons(bit.bit));
    }
  }
}

TEST(TwmInputButtonsTest, EveryValueOfEitherButtonByteGivesWhatItsBitsGiveAlone) {
  for (const int byte : {1, 2}) {
    for (int v = 0; v < 256; ++v) {
      SCOPED_TRACE(testing::Message() << "byte " << byte << " = " << v);
      // The expected value is the OR of what each set bit gives in a report of its own: v = 6
      // combines the reports for 0x02 and 0x04. Equality for all 256 values shows that no bit
      // changes the meaning of another, and unread bits add nothing.
      std::uint16_t alone = 0;
      for (int b = 0; b < 8; ++b) {
        if (((v >> b) & 1) == 0) continue;
        alone |= Make<TwmInputReportButtons>({{byte, static_cast<std::uint8_t>(1 << b)}})->GetButtons().Value();
      }
      const auto report = Make<TwmInputReportButtons>({{byte, static_cast<std::uint8_t>(v)}});
      EXPECT_EQ(report->GetButtons().Value(), alone);
    }
  }
}

TEST(TwmInputButtonsTest, ButtonBytesDecodeAsTheirCombinations) {
  struct Case {
    std::uint8_t byte1;
    std::uint8_t byte2;
    std::uint16_t value;
  };
  // The first two rows are complements: 0x1F and 0x9F hold the 5 + 6 bits that are buttons, 0xE0
  // and 0x60 the remaining five, which must give an empty set.
  const Case cases[] = {
      {0x1F, 0x9F, 0x07FF},  // all eleven
      {0xE0, 0x60, 0x0000},  // only bits that are not read
      {0x00, 0x08, 0x0001},  // A
      {0x10, 0x00, 0x0004},  // Plus
      {0x08, 0x0C, 0x0083},  // Up, A and B together
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.byte1} << " " << int{c.byte2});
    // The bytes around the buttons are all set and must not leak in.
    for (const auto& report : EveryInputReport({{1, c.byte1}, {2, c.byte2}}, 0xFF)) {
      SCOPED_TRACE(int{report->GetByte(0)});
      EXPECT_EQ(report->GetButtons().Value(), c.value);
      EXPECT_EQ(report->GetButtons().Empty(), c.value == 0);
    }
  }
}

TEST(TwmInputButtonsTest, ButtonSetKeepsOnlyTheElevenButtonBits) {
  // The mask is 0x07FF, one bit for each of the eleven buttons. 0xF800 has nothing but bits above
  // it, so the set counts as empty and not merely as unequal to any button.
  EXPECT_EQ(TwmButtons(0xFFFF).Value(), 0x07FF);
  EXPECT_TRUE(TwmButtons(0xF800).Empty());
  TwmButtons buttons;
  EXPECT_TRUE(buttons.Empty());
  buttons.Include(TwmButton::wmbRight);
  buttons.Include(TwmButton::wmbA);
  // Right is 0x0400 and A is 0x0001. Include adds to the set, so the earlier button must survive
  // the second call.
  EXPECT_EQ(buttons.Value(), 0x0401);
  EXPECT_TRUE(buttons.Contains(TwmButton::wmbRight));
  EXPECT_FALSE(buttons.Contains(TwmButton::wmbLeft));
}

// --- Status LEDs ----------------------------------------------------------

TEST(TwmInputStatusTest, LEDMaskComesFromTheHighNibbleOfByteThree) {
  struct Case {
    std::uint8_t byte3;
    std::uint8_t mask;
  };
  // The mask is byte 3 shifted down by four: 0xA5 gives 0x0A, and 0x0F gives 0 because the low
  // nibble is not part of it.
  const Case cases[] = {{0x1F, 0x01}, {0xF0, 0x0F}, {0x0F, 0x00}, {0x00, 0x00}, {0x10, 0x01},
                        {0x20, 0x02}, {0x40, 0x04}, {0x80, 0x08}, {0xA5, 0x0A}, {0x6C, 0x06}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.byte3});
    // Running both backgrounds shows that the result depends on byte 3 alone.
    for (const std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
      const auto report = Make<TwmInputReportStatus>({{3, c.byte3}}, fill);
      EXPECT_EQ(report->GetLEDs(), c.mask) << "fill " << int{fill};
    }
  }
}

// --- Memory read reply ----------------------------------------------------

TEST(TwmInputReadMemoryTest, DataLengthIsTheHighNibbleOfByteThreePlusOne) {
  struct Case {
    std::uint8_t byte3;
    std::size_t length;
  };
  // The nibble stores the length minus one, so a reply holds 1 to 16 bytes and cannot be empty by
  // this field. 0x6F gives 6 + 1 = 7; its low nibble must not change the length.
  const Case cases[] = {
      {0x00, 1},  {0x10, 2},  {0x20, 3},  {0x30, 4},  {0x40, 5},  {0x50, 6},  {0x60, 7},
      {0x70, 8},  {0x80, 9},  {0x90, 10}, {0xA0, 11}, {0xB0, 12}, {0xC0, 13}, {0xD0, 14},
      {0xE0, 15}, {0xF0, 16}, {0x0F, 1},  {0x6F, 7},  {0x68, 7},  {0xFF, 16},
  };
  // Bytes 6 to 21 hold 0xC6 to 0xD5.
  const TwmRawData all{0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.byte3});
    TwmReportData data{};
    data[0] = 0x21;
    data[3] = c.byte3;
    // Starting at 4 keeps the length in byte 3 intact. Bytes 4 and 5 get 0xC4 and 0xC5, so data
    // taken from too early an offset would show at once.
    for (std::size_t i = 4; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0xC0 + i);
    const auto report = TwmReport::CreateFromData<TwmInputReportReadMemory>(data);
    EXPECT_EQ(report->GetData(), TwmRawData(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.length)));
  }
}

// --- IR camera data -------------------------------------------------------

// Set where an accessor must leave the point alone.
constexpr TwmIRPoint kUntouched{-7, -9};

// One decode of one point: the mode and index to ask for, the bytes set over a zero payload, and
// the expected outcome.
struct IRPointCase {
  const char* what;
  std::uint8_t mode;
  int index;
  std::vector<ByteAt> bytes;
  std::optional<TwmIRPoint> point;  // none: the point stays as it was
};

TEST(TwmInputIRTest, PointsDecodeByModeAndIndex) {
  // Each coordinate is ten bits: a low byte plus two high bits from a packed byte. In mode 3,
  // entry i starts at 6 + 3 * i and its third byte holds Y's high bits in 7-6 and X's in 5-4:
  // 0x34, 0x12, 0x9B give X = 0x134 = 308 and Y = 0x212 = 530. In mode 1, points 0 and 1 share
  // byte 8, where point 1 uses bits 3-2 for Y and 1-0 for X: 0x78, 0x56 give 0x378 = 888 and 0x256
  // = 598. Point 0 decodes in every mode tried here.
  const std::vector<IRPointCase> cases = {
      {"basic point 0", 1, 0, {{6, 0x34}, {7, 0x12}, {8, 0x9B}, {9, 0x78}, {10, 0x56}}, TwmIRPoint{308, 530}},
      {"basic point 1", 1, 1, {{6, 0x34}, {7, 0x12}, {8, 0x9B}, {9, 0x78}, {10, 0x56}}, TwmIRPoint{888, 598}},
      {"basic point 1 high bits X", 1, 1, {{8, 0x03}, {9, 0xFF}, {10, 0x00}}, TwmIRPoint{1023, 0}},
      {"basic point 1 high bits Y", 1, 1, {{8, 0x0C}, {9, 0x00}, {10, 0xFF}}, TwmIRPoint{0, 1023}},
      {"basic point 1 ignores entry 1 packed byte", 1, 1, {{9, 0x10}, {10, 0x20}, {11, 0xF0}}, TwmIRPoint{0x10, 0x20}},
      {"extended point 0", 3, 0, {{6, 0x34}, {7, 0x12}, {8, 0x9B}}, TwmIRPoint{308, 530}},
      {"extended point 0 ignores point 1 high bits", 3, 0, {{6, 0x01}, {7, 0x02}, {8, 0x0F}}, TwmIRPoint{1, 2}},
      {"extended point 1", 3, 1, {{9, 0x10}, {10, 0x20}, {11, 0x5A}}, TwmIRPoint{272, 288}},
      {"extended point 2", 3, 2, {{12, 0xAB}, {13, 0xCD}, {14, 0x6F}}, TwmIRPoint{0x2AB, 0x1CD}},
      {"extended point 3", 3, 3, {{15, 0xFF}, {16, 0xFF}, {17, 0xF0}}, TwmIRPoint{1023, 1023}},
      {"extended point 3 X high bits only", 3, 3, {{15, 0x00}, {16, 0x00}, {17, 0x30}}, TwmIRPoint{768, 0}},
      {"point 0 in mode 0", 0, 0, {{6, 0x34}, {7, 0x12}, {8, 0x9B}}, TwmIRPoint{308, 530}},
      {"point 0 in mode 2", 2, 0, {{6, 0x05}, {7, 0x06}, {8, 0xC0}}, TwmIRPoint{5, 0x306}},
      {"point 0 in mode 255", 255, 0, {{6, 0x05}, {7, 0x06}, {8, 0x30}}, TwmIRPoint{0x305, 6}},
      {"index 1 in mode 0", 0, 1, {{9, 0x10}, {10, 0x20}}, std::nullopt},
      {"index 1 in mode 2", 2, 1, {{9, 0x10}, {10, 0x20}}, std::nullopt},
      {"index 2 in mode 1", 1, 2, {{12, 0x10}, {13, 0x20}}, std::nullopt},
      {"index 3 in mode 1", 1, 3, {{15, 0x10}, {16, 0x20}}, std::nullopt},
      {"index 2 in mode 0", 0, 2, {{12, 0x10}, {13, 0x20}}, std::nullopt},
      {"index -1 in mode 3", 3, -1, {{6, 0x10}, {7, 0x20}}, std::nullopt},
      {"index 4 in mode 3", 3, 4, {{6, 0x10}, {7, 0x20}}, std::nullopt},
      {"index -1 in mode 1", 1, -1, {{6, 0x10}, {7, 0x20}}, std::nullopt},
      {"huge index in mode 3", 3, 1 << 30, {{6, 0x10}, {7, 0x20}}, std::nullopt},
  };
  for (const IRPointCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto report = MakeIR(c.mode, c.bytes);
    // Ten-bit coordinates cannot be negative, so this start value cannot be mistaken for a decoded
    // point. A caller that passes an index the mode lacks keeps whatever its variable held before.
    TwmIRPoint point = kUntouched;
    report->GetIRPoint(c.index, point);
    EXPECT_EQ(point, c.point.value_or(kUntouched)) << "got " << point.X << ", " << point.Y;
  }
}

TEST(TwmInputIRTest, CountIsTheNumberOfNonEmptyEntriesForTheMode) {
  struct Case {
    const char* what;
    std::uint8_t mode;
    std::uint8_t fill;  // bytes 1 to 21 before `bytes` are set
    std::vector<ByteAt> bytes;
    int count;
  };
  // An entry is empty when all the bytes checked for it are 0xFF; zeros count as a point. Mode 3
  // checks all three bytes of an entry, so 0x0F in byte 17 alone makes entry 3 present. Mode 1
  // checks just the two coordinate bytes, 6-7 and 9-10, and so disregards the shared byte 8. Other
  // modes count 0 whatever the payload holds.
  const std::vector<Case> cases = {
      {"new report data in mode 0", 0, 0x00, {}, 0},
      {"points present in mode 0", 0, 0x11, {}, 0},
      {"points present in mode 2", 2, 0x11, {}, 0},
      {"points present in mode 4", 4, 0x11, {}, 0},
      {"points present in mode 255", 255, 0x11, {}, 0},
      {"extended, all empty", 3, 0xFF, {}, 0},
      {"extended, all zero", 3, 0x00, {}, 4},
      {"extended, only entry 2", 3, 0xFF, {{12, 0x10}, {13, 0x20}, {14, 0x00}}, 1},
      {"extended, only entry 3 packed byte", 3, 0xFF, {{17, 0x0F}}, 1},
      {"extended, entries 0 and 3", 3, 0xFF, {{6, 0x00}, {16, 0x00}}, 2},
      {"extended, entry 1 empty", 3, 0x00, {{9, 0xFF}, {10, 0xFF}, {11, 0xFF}}, 3},
      {"extended, bytes past 17 not read", 3, 0xFF, {{18, 0x00}, {19, 0x00}, {20, 0x00}, {21, 0x00}}, 0},
      {"basic, all empty", 1, 0xFF, {}, 0},
      {"basic, all zero", 1, 0x00, {}, 2},
      {"basic, example", 1, 0x00, {{6, 0x34}, {7, 0x12}, {8, 0x9B}, {9, 0x78}, {10, 0x56}}, 2},
      {"a point in entry 0 in mode 0", 0, 0x00, {{6, 0x34}, {7, 0x12}, {8, 0x9B}}, 0},
      {"basic, only point 1", 1, 0xFF, {{9, 0x10}, {10, 0x20}}, 1},
      {"basic, only point 0", 1, 0xFF, {{6, 0x10}}, 1},
      {"basic, point 1 with Y only", 1, 0xFF, {{10, 0x00}}, 1},
      {"basic, packed byte not read", 1, 0xFF, {{8, 0x00}}, 0},
      {"basic, bytes 11 to 17 not read", 1, 0xFF, {{11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0}, {16, 0}, {17, 0}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto report = MakeIR(c.mode, c.bytes, c.fill);
    EXPECT_EQ(report->GetIRCount(), c.count);
  }
}

TEST(TwmInputIRTest, SizeIsTheLowNibbleOfEachPackedByteInModeThreeFifteenInModeOneAndZeroOtherwise) {
  struct Case {
    const char* what;
    std::uint8_t mode;
    std::uint8_t fill;
    std::vector<ByteAt> bytes;
    std::vector<std::pair<int, std::uint8_t>> sizes;  // index, size
  };
  // The high nibbles are set to varied values to show that they are masked off: 0xF3 gives size 3,
  // 0x5A gives 10 and 0xC0 gives 0.
  const std::vector<ByteAt> packed = {{8, 0xF3}, {11, 0x5A}, {14, 0x0F}, {17, 0xC0}};
  // Shared by the modes that have no sizes; it includes an index on either side of the four
  // entries.
  const std::vector<std::pair<int, std::uint8_t>> none = {{-1, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
  // Mode 3 answers 0 for an index outside 0 to 3, whereas mode 1 answers 15 without regard to the
  // index, even for -1.
  const std::vector<Case> cases = {
      {"extended", 3, 0xFF, packed, {{0, 3}, {1, 10}, {2, 15}, {3, 0}}},
      {"extended, no entry beyond the four", 3, 0xFF, packed, {{4, 0}, {-1, 0}, {7, 0}, {1 << 30, 0}}},
      {"basic, whatever the bytes",
       1,
       0x00,
       {{8, 0x00}, {11, 0x03}, {14, 0x04}},
       {{0, 15}, {1, 15}, {2, 15}, {3, 15}, {4, 15}, {7, 15}, {-1, 15}}},
      {"mode 0", 0, 0x37, {}, none},
      {"mode 0, a point in entry 0", 0, 0x00, {{6, 0x34}, {7, 0x12}, {8, 0x9B}}, none},
      {"mode 2", 2, 0x37, {}, none},
      {"mode 4", 4, 0x37, {}, none},
      {"mode 255", 255, 0x37, {}, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto report = MakeIR(c.mode, c.bytes, c.fill);
    for (const auto& [index, size] : c.sizes) EXPECT_EQ(report->GetIRSize(index), size) << "index " << index;
  }
}

TEST(TwmInputIRTest, ExtendedCountTakesTheFirstEntriesNotTheNonEmptyOnes) {
  // One point, in entry 2: the count is 1, and index 0 decodes the empty entry.
  const auto report = MakeIR(3, {{12, 0x10}, {13, 0x20}, {14, 0x5A}}, 0xFF);
  ASSERT_EQ(report->GetIRCount(), 1);
  TwmIRPoint first = kUntouched;
  report->GetIRPoint(0, first);
  // The empty entry is three 0xFF bytes, so both coordinates come out as 0xFF + (3 << 8) = 1023.
  // The count is therefore no upper bound for indices: a loop from 0 to count - 1 would see this
  // placeholder and miss the real point at index 2.
  EXPECT_EQ(first, (TwmIRPoint{1023, 1023}));
  EXPECT_EQ(report->GetIRSize(0), 15);
  TwmIRPoint third = kUntouched;
  report->GetIRPoint(2, third);
  EXPECT_EQ(third, (TwmIRPoint{272, 288}));
  EXPECT_EQ(report->GetIRSize(2), 10);
}

TEST(TwmInputIRTest, DecodingLeavesTheReportBytesUnchanged) {
  TwmReportData data{};
  // The values run from 92 to 92 + 7 * 21 = 239 without wrapping, so all differ and a moved or
  // swapped byte would be noticed. Byte 0 is then replaced by the report's id.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0x5C + 7 * i);
  data[0] = 0x33;
  auto report = TwmReport::CreateFromData<TwmInputReportButtonsAccelIR>(data);
  // These modes take the three different routes through the IR accessors: no entries, two entries
  // and four entries.
  for (const std::uint8_t mode : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{3}}) {
    report->FIRMode = mode;
    (void)report->GetButtons();
    (void)report->GetIRCount();
    // The range goes one past the valid indices at both ends, so the rejecting paths are covered
    // as well.
    for (int i = -1; i <= 4; ++i) {
      TwmIRPoint point;
      report->GetIRPoint(i, point);
      (void)report->GetIRSize(i);
    }
  }
  EXPECT_EQ(report->Bytes(), data);
  const auto status = Make<TwmInputReportStatus>({{3, 0xF0}, {6, 0x80}}, 0x3C);
  // This is a copy and not a reference; a reference would follow any change to the report and make
  // the later comparison meaningless.
  const TwmReportData statusBefore = status->Bytes();
  (void)status->GetLEDs();
  // 0xF0 asks for the full 16 bytes, so the longest read, up to byte 21, is the one checked for
  // side effects.
  const auto reply = Make<TwmInputReportReadMemory>({{3, 0xF0}}, 0x3C);
  const TwmReportData replyBefore = reply->Bytes();
  (void)reply->GetData();
  EXPECT_EQ(status->Bytes(), statusBefore);
  EXPECT_EQ(reply->Bytes(), replyBefore);
}

}  // namespace
}  // namespace wm
