/*
 * Builds output reports through their setters and compares the result with a literal run of
 * expected bytes, so a setter that disturbs a neighbouring byte fails just like one that writes a
 * wrong value. Byte 0 holds the report id. Byte 1 is shared: rumble uses bit 0, continuous
 * reporting and the IR enables use bit 2, the LEDs use the high nibble, and a memory address puts
 * its top byte there. Many tests therefore preload byte 1 with SetFlag before they call the setter
 * under test, to show which bits it leaves alone.
 */
#include <kyrrowen/remote/wm_output_reports.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <kyrrowen/remote/wm_input_reports.h>
#include "tests/support/expect_twm_error.h"
#include "tests/support/known_reports.h"

namespace wm {
namespace {

using wmtest::ExpectTwmError;
// The 22 bytes `leading`, then zeros.
const auto Bytes = wmtest::Data22;

// Gives `count` consecutive values from `first`, so that a byte in the wrong place shows by its
// value. Sequence(3, 0x61) is 0x61, 0x62, 0x63. The cast wraps past 0xFF: from 0x80, element 128
// is 0x00 again.
TwmRawData Sequence(std::size_t count, std::uint8_t first) {
  TwmRawData data(count);
  for (std::size_t i = 0; i < count; ++i) data[i] = static_cast<std::uint8_t>(first + i);
  return data;
}

// --- Whole reports as they go out -----------------------------------------

TEST(TwmOutputReportsTest, FilledReportsHaveTheirExactWireBytes) {
  struct Case {
    const char* what;
    // Returns the bytes by value, since the report is a local of the lambda and is gone once the
    // lambda returns.
    std::function<TwmReportData()> build;
    TwmReportData expected;
  };
  const std::vector<Case> cases = {
      {"status request with rumble",
       [] {
         TwmOutputReportStatus r;
         r.SetRumble(true);
         return r.Bytes();
       },
       Bytes({0x15, 0x01})},
      {"LED 1 with rumble",
       [] {
         TwmOutputReportLEDs r;
         r.SetLEDs(0x01);
         // Both setters share byte 1: mask 0x01 moves up to 0x10, and the rumble bit makes it
         // 0x11.
         r.SetRumble(true);
         return r.Bytes();
       },
       Bytes({0x11, 0x11})},
      {"all four LEDs",
       [] {
         TwmOutputReportLEDs r;
         r.SetLEDs(0x0F);
         return r.Bytes();
       },
       Bytes({0x11, 0xF0})},
      {"continuous buttons, acceleration and IR",
       [] {
         TwmOutputReportReporting r;
         // Byte 2 takes the id of the class passed here, 0x33, while SetContinuous puts 0x04 into
         // byte 1.
         r.SetReportType(ClassOf<TwmInputReportButtonsAccelIR>());
         r.SetContinuous(true);
         return r.Bytes();
       },
       Bytes({0x12, 0x04, 0x33})},
      {"reporting with rumble, not continuous",
       [] {
         TwmOutputReportReporting r;
         r.SetRumble(true);
         r.SetReportType(ClassOf<TwmInputReportButtonsAccel>());
         return r.Bytes();
       },
       Bytes({0x12, 0x01, 0x31})},
      {"IR clock on",
       [] {
         TwmOutputReportIR r;
         r.SetEnabled(true);
         return r.Bytes();
       },
       Bytes({0x13, 0x04})},
      {"IR camera on with rumble",
       [] {
         TwmOutputReportIR2 r;
         r.SetEnabled(true);
         r.SetRumble(true);
         return r.Bytes();
       },
       Bytes({0x1A, 0x05})},
      {"calibration read",
       [] {
         TwmOutputReportReadMemory r;
         // The address takes four bytes, 1 to 4, with the highest first, so 0x16 ends up in byte
         // 4. The size follows in bytes 5 and 6.
         r.SetAddress(0x16);
         r.SetSize(7);
         return r.Bytes();
       },
       Bytes({0x17, 0x00, 0x00, 0x00, 0x16, 0x00, 0x07})},
      {"register write of one byte",
       [] {
         TwmOutputReportWriteMemory r;
         r.SetAddress(0x04B00030);
         // The data length goes into byte 5 and the data itself starts at byte 6, hence 0x01, 0x08
         // at the end.
         r.SetData(TwmRawData{0x08});
         return r.Bytes();
       },
       Bytes({0x16, 0x04, 0xB0, 0x00, 0x30, 0x01, 0x08})},
      {"register write with rumble",
       [] {
         TwmOutputReportWriteMemory r;
         // Rumble comes before the address on purpose of the check: the address's top byte 0x04
         // must be added to the 0x01 already there, giving 0x05. A plain assignment would switch
         // the rumble off.
         r.SetRumble(true);
         r.SetAddress(0x04B0001A);
         r.SetData(TwmRawData{0x40, 0x00});
         return r.Bytes();
       },
       Bytes({0x16, 0x05, 0xB0, 0x00, 0x1A, 0x02, 0x40, 0x00})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.build(), c.expected);
  }
}

// --- Rumble ---------------------------------------------------------------

TEST(TwmOutputReportsTest, RumbleTogglesOnlyBitZeroOfByteOneInEveryOutputClass) {
  const TwmReportClass* classes[] = {
      &ClassOf<TwmOutputReport>(),       &ClassOf<TwmOutputReportLEDs>(),        &ClassOf<TwmOutputReportReporting>(),
      &ClassOf<TwmOutputReportIR>(),     &ClassOf<TwmOutputReportIR2>(),         &ClassOf<TwmOutputReportStatus>(),
      &ClassOf<TwmOutputReportMemory>(), &ClassOf<TwmOutputReportWriteMemory>(), &ClassOf<TwmOutputReportReadMemory>(),
  };
  for (const TwmReportClass* c : classes) {
    SCOPED_TRACE(std::string(c->name));
    // createEmpty hands back the base type, which is why the cast below is needed to reach the
    // output setters. A class that is not an output report stops the test at the ASSERT.
    const std::unique_ptr<TwmReport> report = c->createEmpty();
    auto* output = dynamic_cast<TwmOutputReport*>(report.get());
    ASSERT_NE(output, nullptr);
    // Sets every bit of byte 1 except the rumble bit, so a SetRumble that overwrote the whole byte
    // would lose them and fail.
    output->SetFlag(true, 1, 0xFE);
    TwmReportData expected = Bytes({c->id, 0xFE});

    output->SetRumble(true);
    expected[1] = 0xFF;
    EXPECT_EQ(output->Bytes(), expected);
    // Repeats the same value: a setter that flipped the bit, rather than setting it, would turn
    // the rumble off here.
    output->SetRumble(true);
    EXPECT_EQ(output->Bytes(), expected);
    output->SetRumble(false);
    expected[1] = 0xFE;
    EXPECT_EQ(output->Bytes(), expected);
  }
}

// --- LEDs -----------------------------------------------------------------

TEST(TwmOutputReportsTest, LEDsSetTheHighNibbleOfByteOneFromTheMaskAndKeepTheLowNibble) {
  struct Case {
    const char* what;
    std::uint8_t before;  // byte 1 before SetLEDs
    std::uint8_t mask;
    std::uint8_t after;
  };
  // The result is the old low nibble plus the mask shifted up by four, cut to one byte. For 0x0F
  // and mask 0x09 that is 0x0F + 0x90 = 0x9F; mask 0xFA shifts to 0xFA0, of which 0xA0 remains.
  const Case cases[] = {
      {"none", 0x00, 0x00, 0x00},
      {"LED 1", 0x00, 0x01, 0x10},
      {"LED 2", 0x00, 0x02, 0x20},
      {"LED 3", 0x00, 0x04, 0x40},
      {"LED 4", 0x00, 0x08, 0x80},
      {"all four", 0x00, 0x0F, 0xF0},
      {"LEDs 1 and 3", 0x00, 0x05, 0x50},
      {"bit four lights no LED", 0x00, 0x10, 0x00},
      {"bits four to seven are not LEDs", 0x00, 0xFA, 0xA0},
      {"every bit of the mask", 0x00, 0xFF, 0xF0},
      {"all four off again, the rumble stays", 0xF1, 0x00, 0x01},
      {"a new mask replaces the old one", 0xF0, 0x06, 0x60},
      {"the low nibble stays", 0x0F, 0x09, 0x9F},
      {"the low nibble stays, all off", 0xFF, 0x00, 0x0F},
      {"rumble and LED 1", 0x01, 0x01, 0x11},
      {"rumble and all four", 0x01, 0x0F, 0xF1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwmOutputReportLEDs report;
    // A new report has zero in byte 1, so this makes it exactly `before`.
    report.SetFlag(true, 1, c.before);
    report.SetLEDs(c.mask);
    EXPECT_EQ(report.Bytes(), Bytes({0x11, c.after}));
  }
}

// --- Continuous reporting and the IR enables ------------------------------

TEST(TwmOutputReportsTest, ContinuousAndEnabledToggleOnlyBitTwoOfByteOne) {
  struct Case {
    const char* what;
    std::uint8_t id;
    std::function<std::unique_ptr<TwmOutputReport>()> make;
    // Takes the common base so that one table can hold all three setters, then casts back. A cast
    // to the wrong class throws std::bad_cast. The IR2 row casts to TwmOutputReportIR, so it also
    // relies on IR2 deriving from IR.
    std::function<void(TwmOutputReport&, bool)> set;
  };
  const std::vector<Case> cases = {
      {"continuous", 0x12, [] { return std::make_unique<TwmOutputReportReporting>(); },
       [](TwmOutputReport& r, bool v) { dynamic_cast<TwmOutputReportReporting&>(r).SetContinuous(v); }},
      {"IR enabled", 0x13, [] { return std::make_unique<TwmOutputReportIR>(); },
       [](TwmOutputReport& r, bool v) { dynamic_cast<TwmOutputReportIR&>(r).SetEnabled(v); }},
      {"IR2 enabled", 0x1A, [] { return std::make_unique<TwmOutputReportIR2>(); },
       [](TwmOutputReport& r, bool v) { dynamic_cast<TwmOutputReportIR&>(r).SetEnabled(v); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Bit 2 starts clear in both values, with the other seven bits all clear or all set. From
    // 0xFB, switching on gives 0xFF and switching off gives 0xFB again.
    for (const std::uint8_t others : {std::uint8_t{0x00}, std::uint8_t{0xFB}}) {
      // Widened to int because a uint8_t would be printed as a character.
      SCOPED_TRACE(int{others});
      const auto report = c.make();
      report->SetFlag(true, 1, others);
      c.set(*report, true);
      EXPECT_EQ(report->Bytes(), Bytes({c.id, static_cast<std::uint8_t>(others | 0x04)}));
      c.set(*report, false);
      EXPECT_EQ(report->Bytes(), Bytes({c.id, others}));
    }
  }
}

// --- Report type ----------------------------------------------------------

TEST(TwmOutputReportsTest, ReportTypeIsTheIdOfExactlyTheFiveInputClassesAndZeroOtherwise) {
  struct Case {
    const TwmReportClass* reportClass;
    std::uint8_t byte2;
  };
  // The first five rows are the input classes that have a report type; the base classes and the
  // output classes after them must give 0x00, although most of them have an id of their own.
  const Case cases[] = {
      {&ClassOf<TwmInputReportButtons>(), 0x30},
      {&ClassOf<TwmInputReportStatus>(), 0x20},
      {&ClassOf<TwmInputReportReadMemory>(), 0x21},
      {&ClassOf<TwmInputReportButtonsAccel>(), 0x31},
      {&ClassOf<TwmInputReportButtonsAccelIR>(), 0x33},
      {&ClassOf<TwmReport>(), 0x00},
      {&ClassOf<TwmOutputReport>(), 0x00},
      {&ClassOf<TwmOutputReportLEDs>(), 0x00},
      {&ClassOf<TwmOutputReportReporting>(), 0x00},
      {&ClassOf<TwmOutputReportIR>(), 0x00},
      {&ClassOf<TwmOutputReportIR2>(), 0x00},
      {&ClassOf<TwmOutputReportStatus>(), 0x00},
      {&ClassOf<TwmOutputReportMemory>(), 0x00},
      {&ClassOf<TwmOutputReportWriteMemory>(), 0x00},
      {&ClassOf<TwmOutputReportReadMemory>(), 0x00},
  };
  // Each case starts from an earlier, different type, which it must replace.
  for (const TwmReportClass* earlier : {&ClassOf<TwmInputReportButtonsAccelIR>(), &ClassOf<TwmInputReportStatus>()}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.reportClass->name << " after " << earlier->name);
      TwmOutputReportReporting report;
      // Puts 0x04 into byte 1, which both SetReportType calls below must leave as it is.
      report.SetContinuous(true);
      report.SetReportType(*earlier);
      // A class without a report type must write the zero, not skip the write: an LED class after
      // 0x33 has to leave 0x00 in byte 2.
      report.SetReportType(*c.reportClass);
      EXPECT_EQ(report.Bytes(), Bytes({0x12, 0x04, c.byte2}));
    }
  }
}

// --- Memory address -------------------------------------------------------

TEST(TwmOutputReportsTest, AddressOrsItsTopByteIntoByteOneAndWritesTheRestBigEndian) {
  struct Case {
    std::uint32_t address;
    std::uint8_t byte1Before;
    std::array<std::uint8_t, 4> bytes1To4;
  };
  // The top address byte is combined with what byte 1 holds, the other three are written as they
  // are. With 0x04 in byte 1, address 0x80000001 gives 0x84, 0x00, 0x00, 0x01.
  const Case cases[] = {
      {0x00000016, 0x00, {0x00, 0x00, 0x00, 0x16}}, {0x04B00030, 0x00, {0x04, 0xB0, 0x00, 0x30}},
      {0x04B00030, 0x01, {0x05, 0xB0, 0x00, 0x30}}, {0x00000000, 0x01, {0x01, 0x00, 0x00, 0x00}},
      {0x01000000, 0x00, {0x01, 0x00, 0x00, 0x00}}, {0x12345678, 0x00, {0x12, 0x34, 0x56, 0x78}},
      {0xFFFFFFFF, 0x00, {0xFF, 0xFF, 0xFF, 0xFF}}, {0x80000001, 0x04, {0x84, 0x00, 0x00, 0x01}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.address << " byte1 " << int{c.byte1Before});
    // Runs each address through the shared memory class and both classes built on it, so a
    // subclass that changed the layout would be noticed. std::function converts each lambda's
    // pointer to the common type.
    for (const auto& make : std::initializer_list<std::function<std::unique_ptr<TwmOutputReportMemory>()>>{
             [] { return std::make_unique<TwmOutputReportMemory>(); },
             [] { return std::make_unique<TwmOutputReportWriteMemory>(); },
             [] { return std::make_unique<TwmOutputReportReadMemory>(); }}) {
      const auto report = make();
      // Read from the report itself, because the id differs between the classes while the address
      // bytes must not.
      const std::uint8_t id = report->GetByte(0);
      SCOPED_TRACE(int{id});
      report->SetFlag(true, 1, c.byte1Before);
      report->SetAddress(c.address);
      EXPECT_EQ(report->Bytes(), Bytes({id, c.bytes1To4[0], c.bytes1To4[1], c.bytes1To4[2], c.bytes1To4[3]}));
    }
  }
}

// Bits 24 to 31 of an address are only ever added to byte 1, as the rumble bit lives there too.
// After 0x04B00030, address 0x16 replaces the lower three bytes but leaves 0x04 in place. Use a
// new report when the next address has a different top byte.
TEST(TwmOutputReportsTest, LaterAddressKeepsEveryTopBitOfTheEarlierOne) {
  TwmOutputReportWriteMemory report;
  report.SetAddress(0x04B00030);
  report.SetAddress(0x16);
  EXPECT_EQ(report.Bytes(), Bytes({0x16, 0x04, 0x00, 0x00, 0x16}));
}

TEST(TwmOutputReportsTest, AddressLeavesSizeAndDataAlone) {
  TwmOutputReportWriteMemory report;
  // Sixteen bytes fill the report to its end, so a stray write anywhere after the address would
  // change a nonzero byte or the length.
  report.SetData(Sequence(16, 0x40));
  const TwmReportData before = report.Bytes();
  report.SetAddress(0x04B00033);
  TwmReportData expected = before;
  expected[1] = 0x04;
  expected[2] = 0xB0;
  expected[3] = 0x00;
  expected[4] = 0x33;
  EXPECT_EQ(report.Bytes(), expected);
}

// --- Memory write data ----------------------------------------------------

TEST(TwmOutputReportsTest, DataOfUpToSixteenBytesSetsItsLengthAndFillsFromByteSix) {
  struct Case {
    std::size_t n;  // bytes 0x61, 0x62, ...
    TwmReportData expected;
  };
  // The length in byte 5 runs from 0 to 16. At 16 the data covers bytes 6 to 21, the last of the
  // 22, so there is no room for a longer block.
  const Case cases[] = {
      {0, Bytes({0x16, 0x04, 0xB0, 0x00, 0x00, 0x00})},
      {1, Bytes({0x16, 0x04, 0xB0, 0x00, 0x00, 0x01, 0x61})},
      {2, Bytes({0x16, 0x04, 0xB0, 0x00, 0x00, 0x02, 0x61, 0x62})},
      {9, Bytes({0x16, 0x04, 0xB0, 0x00, 0x00, 0x09, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69})},
      {15, Bytes({0x16, 0x04, 0xB0, 0x00, 0x00, 0x0F, 0x61, 0x62, 0x63, 0x64, 0x65,
                  0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F})},
      {16, Bytes({0x16, 0x04, 0xB0, 0x00, 0x00, 0x10, 0x61, 0x62, 0x63, 0x64, 0x65,
                  0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    TwmOutputReportWriteMemory report;
    report.SetAddress(0x04B00000);
    report.SetData(Sequence(c.n, 0x61));
    EXPECT_EQ(report.Bytes(), c.expected);
  }
}

TEST(TwmOutputReportsTest, DataOverSixteenBytesFailsAndChangesNothing) {
  // 17 is the first size over the limit, 22 is the size of a whole report, and 300 does not even
  // fit into the one-byte length.
  for (const std::size_t n : {std::size_t{17}, std::size_t{22}, std::size_t{300}}) {
    SCOPED_TRACE(n);
    TwmOutputReportWriteMemory report;
    report.SetRumble(true);
    report.SetAddress(0x04B00030);
    // Leaves a length and data to lose: the size check must come before the first write, or the
    // comparison with `before` fails.
    report.SetData(Sequence(5, 0x11));
    const TwmReportData before = report.Bytes();
    ExpectTwmError([&] { report.SetData(Sequence(n, 0x80)); }, "Data size is limited to 16 byte");
    EXPECT_EQ(report.Bytes(), before);
  }
}

// Only the length tells which data bytes count. The second call writes length 2 and bytes 6 and 7,
// while bytes 8 to 14 still hold 0x23 to 0x29 from the first.
TEST(TwmOutputReportsTest, ShorterDataLeavesTheTailOfTheLongerOneInPlace) {
  TwmOutputReportWriteMemory report;
  report.SetData(Sequence(9, 0x21));
  report.SetData(TwmRawData{0xA1, 0xA2});
  EXPECT_EQ(report.Bytes(),
            Bytes({0x16, 0x00, 0x00, 0x00, 0x00, 0x02, 0xA1, 0xA2, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29}));
}

TEST(TwmOutputReportsTest, EmptyDataSetsLengthZeroAndKeepsEarlierData) {
  TwmOutputReportWriteMemory report;
  report.SetData(TwmRawData{0x55, 0x66});
  // Only byte 5 changes, from 2 to 0; 0x55 and 0x66 stay behind it.
  report.SetData(TwmRawData{});
  EXPECT_EQ(report.Bytes(), Bytes({0x16, 0x00, 0x00, 0x00, 0x00, 0x00, 0x55, 0x66}));
}

// --- Memory read size -----------------------------------------------------

TEST(TwmOutputReportsTest, SizeGoesBigEndianIntoBytesFiveAndSix) {
  struct Case {
    std::uint16_t size;
    std::uint8_t high;
    std::uint8_t low;
  };
  // 0x00FF and 0x0100 lie on either side of the carry into the high byte, and 0xABCD would show
  // swapped bytes.
  const Case cases[] = {{0x0000, 0x00, 0x00}, {0x0007, 0x00, 0x07}, {0x00FF, 0x00, 0xFF},
                        {0x0100, 0x01, 0x00}, {0xABCD, 0xAB, 0xCD}, {0xFFFF, 0xFF, 0xFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    TwmOutputReportReadMemory report;
    // Puts a nonzero value into byte 4, right before the size, where a size written one byte too
    // early would overwrite it.
    report.SetAddress(0x00000016);
    report.SetSize(0xFFFF);  // an earlier size, replaced in full
    report.SetSize(c.size);
    EXPECT_EQ(report.Bytes(), Bytes({0x17, 0x00, 0x00, 0x00, 0x16, c.high, c.low}));
  }
}

}  // namespace
}  // namespace wm
