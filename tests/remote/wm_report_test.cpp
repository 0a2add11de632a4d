/*
 * Checks that report objects hold a 22-byte array whose byte 0 is the report id, and that they
 * refuse data or indexes that do not fit. AllClasses holds one row per report class, and the
 * creation, tree and clearing tests loop over it, so a row added there is picked up by those
 * loops. Raw input mostly comes from Patterned, the expected empty state from IdThenZeros, and
 * failing calls go through ExpectTwmError with the message they must give. Tests build their own
 * reports and share only the constant table.
 */
#include <kyrrowen/remote/wm_report.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include <kyrrowen/remote/wm_input_reports.h>
#include <kyrrowen/remote/wm_output_reports.h>
#include "tests/support/expect_twm_error.h"
#include "tests/support/known_reports.h"

namespace wm {
namespace {

using wmtest::ExpectTwmError;

// Code that catches std::runtime_error or std::exception also catches a TwmError.
static_assert(std::is_base_of_v<std::runtime_error, TwmError>);
// Reports are owned through std::unique_ptr<TwmReport>, so a derived report is deleted through its
// base, which is undefined behaviour without a virtual destructor.
static_assert(std::has_virtual_destructor_v<TwmReport>);

using wmtest::Patterned;

// The empty initialiser zeroes the whole array before byte 0 is set, so id 0x11 gives 0x11
// followed by 21 zero bytes.
TwmReportData IdThenZeros(std::uint8_t id) {
  TwmReportData data{};
  data[0] = id;
  return data;
}

// One row per report class: its class value, its id, its C++ type, and the
// kind of report it is.
struct ClassRow {
  // Points at the object ClassOf returns. The address serves as the identity of the class when
  // rows are compared with each other.
  const TwmReportClass* reportClass;
  std::uint8_t id;
  // Compared with the dynamic type of a created report, to prove that the factory built this class
  // and not a base of it.
  std::type_index type;
  const char* name;
  // Must match the flag in the class value, and also whether the report derives from
  // TwmInputReportButtons.
  bool isInput;
  // Tells whether the report derives from TwmOutputReport. The root class has both flags false.
  bool isOutput;
};

// Takes the class value and the type from the same C, so the two cannot disagree within a row.
template <class C>
ClassRow Row(std::uint8_t id, const char* name, bool isInput, bool isOutput) {
  return {&ClassOf<C>(), id, std::type_index(typeid(C)), name, isInput, isOutput};
}

// The table is built on the first call and then reused. An id does not identify a class:
// TwmReport, TwmOutputReport and TwmOutputReportMemory all have 0x00.
const std::vector<ClassRow>& AllClasses() {
  static const std::vector<ClassRow> rows = {
      Row<TwmReport>(0x00, "TwmReport", false, false),
      Row<TwmOutputReport>(0x00, "TwmOutputReport", false, true),
      Row<TwmOutputReportLEDs>(0x11, "TwmOutputReportLEDs", false, true),
      Row<TwmOutputReportReporting>(0x12, "TwmOutputReportReporting", false, true),
      Row<TwmOutputReportIR>(0x13, "TwmOutputReportIR", false, true),
      Row<TwmOutputReportIR2>(0x1A, "TwmOutputReportIR2", false, true),
      Row<TwmOutputReportStatus>(0x15, "TwmOutputReportStatus", false, true),
      Row<TwmOutputReportMemory>(0x00, "TwmOutputReportMemory", false, true),
      Row<TwmOutputReportWriteMemory>(0x16, "TwmOutputReportWriteMemory", false, true),
      Row<TwmOutputReportReadMemory>(0x17, "TwmOutputReportReadMemory", false, true),
      Row<TwmInputReportButtons>(0x30, "TwmInputReportButtons", true, false),
      Row<TwmInputReportStatus>(0x20, "TwmInputReportStatus", true, false),
      Row<TwmInputReportReadMemory>(0x21, "TwmInputReportReadMemory", true, false),
      Row<TwmInputReportButtonsAccel>(0x31, "TwmInputReportButtonsAccel", true, false),
      Row<TwmInputReportButtonsAccelIR>(0x33, "TwmInputReportButtonsAccelIR", true, false),
  };
  return rows;
}

// --- Creation -------------------------------------------------------------

TEST(TwmReportCreationTest, EveryEmptyReportIsItsIdFollowedByTwentyOneZeros) {
  for (const ClassRow& row : AllClasses()) {
    SCOPED_TRACE(row.name);
    const std::unique_ptr<TwmReport> report = row.reportClass->createEmpty();
    // A fatal check, because the next line dereferences the pointer.
    ASSERT_NE(report, nullptr);
    // typeid looks up the dynamic type through this reference, since TwmReport is polymorphic.
    const TwmReport& object = *report;
    EXPECT_EQ(std::type_index(typeid(object)), row.type);
    EXPECT_EQ(report->Bytes(), IdThenZeros(row.id));
  }
}

// The template form returns a pointer to the requested class, which is why FIRMode can be read
// below without a cast.
TEST(TwmReportCreationTest, TemplateCreateEmptyGivesTheSameBytesAsTheClassValue) {
  EXPECT_EQ(TwmReport::CreateEmpty<TwmReport>()->Bytes(), IdThenZeros(0x00));
  EXPECT_EQ(TwmReport::CreateEmpty<TwmOutputReportIR2>()->Bytes(), IdThenZeros(0x1A));
  EXPECT_EQ(TwmReport::CreateEmpty<TwmInputReportButtonsAccelIR>()->Bytes(), IdThenZeros(0x33));
  EXPECT_EQ(TwmReport::CreateEmpty<TwmInputReportButtonsAccelIR>()->FIRMode, 0);
}

TEST(TwmReportCreationTest, ClassValuesCarryTheirIdNameAndKindAndAreDistinct) {
  const auto& rows = AllClasses();
  for (const ClassRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.reportClass->id, row.id);
    EXPECT_EQ(row.reportClass->name, row.name);
    EXPECT_EQ(row.reportClass->isInput, row.isInput);
    for (const ClassRow& other : rows) {
      // Compares every pair, including each row with itself. Equality must agree with address
      // identity, so two classes that share id 0x00 still have to differ.
      EXPECT_EQ(*row.reportClass == *other.reportClass, row.reportClass == other.reportClass)
          << "against " << other.name;
    }
  }
  EXPECT_TRUE(ClassOf<TwmInputReportButtons>() == ClassOf<TwmInputReportButtons>());
  EXPECT_FALSE(ClassOf<TwmInputReportButtons>() == ClassOf<TwmInputReportButtonsAccel>());
  EXPECT_FALSE(ClassOf<TwmReport>() == ClassOf<TwmOutputReport>());
}

// Tries all 256 ids on each class. Exactly one may pass, and its payload must come through
// unchanged.
TEST(TwmReportCreationTest, CreateFromDataAcceptsExactlyTheClassIdAndKeepsAllBytes) {
  for (const ClassRow& row : AllClasses()) {
    SCOPED_TRACE(row.name);
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
    // never end.
    for (int id = 0; id < 256; ++id) {
      SCOPED_TRACE(id);
      const TwmReportData data = Patterned(static_cast<std::uint8_t>(id));
      if (id == row.id) {
        const std::unique_ptr<TwmReport> report = row.reportClass->createFromData(data);
        ASSERT_NE(report, nullptr);
        const TwmReport& object = *report;
        EXPECT_EQ(std::type_index(typeid(object)), row.type);
        EXPECT_EQ(report->Bytes(), data);
      } else {
        ExpectTwmError([&] { (void)row.reportClass->createFromData(data); }, "Invalid raw data for this report type");
      }
    }
  }
}

// The id match is exact and ignores inheritance. Id 0x31 belongs to TwmInputReportButtonsAccel, so
// TwmInputReportButtons refuses it although it is the base class.
TEST(TwmReportCreationTest, CreateFromDataRefusesTheIdOfADerivedClass) {
  ExpectTwmError([] { (void)TwmReport::CreateFromData<TwmInputReportButtons>(Patterned(0x31)); },
                 "Invalid raw data for this report type");
  ExpectTwmError([] { (void)TwmReport::CreateFromData<TwmInputReportButtonsAccel>(Patterned(0x33)); },
                 "Invalid raw data for this report type");
  ExpectTwmError([] { (void)TwmReport::CreateFromData<TwmOutputReportIR>(Patterned(0x1A)); },
                 "Invalid raw data for this report type");
  ExpectTwmError([] { (void)TwmReport::CreateFromData<TwmOutputReportMemory>(Patterned(0x16)); },
                 "Invalid raw data for this report type");
  ExpectTwmError([] { (void)TwmReport::CreateFromData<TwmReport>(Patterned(0x11)); },
                 "Invalid raw data for this report type");
}

// Three classes have id 0x00, so the type of the result has to come from the template argument and
// not from the data.
TEST(TwmReportCreationTest, CreateFromDataForTheRootAcceptsIdZero) {
  const auto report = TwmReport::CreateFromData<TwmReport>(Patterned(0x00));
  const TwmReport& object = *report;
  EXPECT_EQ(std::type_index(typeid(object)), std::type_index(typeid(TwmReport)));
  EXPECT_EQ(report->Bytes(), Patterned(0x00));
}

// Building from raw data leaves the mode at 0, just as CreateEmpty does, so a caller that needs
// another mode has to set it afterwards.
TEST(TwmReportCreationTest, CreateFromDataLeavesAFreshIRModeOfZero) {
  const auto report = TwmReport::CreateFromData<TwmInputReportButtonsAccelIR>(Patterned(0x33));
  EXPECT_EQ(report->FIRMode, 0);
}

// --- The class tree ---------------------------------------------------------

TEST(TwmReportTreeTest, ReportsKeepTheDerivationTheComponentTestsFor) {
  for (const ClassRow& row : AllClasses()) {
    SCOPED_TRACE(row.name);
    const std::unique_ptr<TwmReport> report = row.reportClass->createEmpty();
    // Comparing the cast result with the flag tests both directions: an input report must convert,
    // and any other report must give null.
    EXPECT_EQ(dynamic_cast<TwmInputReportButtons*>(report.get()) != nullptr, row.isInput);
    EXPECT_EQ(dynamic_cast<TwmOutputReport*>(report.get()) != nullptr, row.isOutput);
  }
  // The temporary report lives until the end of the full expression, so the cast pointer is still
  // valid while it is compared with null.
  EXPECT_NE(dynamic_cast<TwmOutputReportIR*>(TwmReport::CreateEmpty<TwmOutputReportIR2>().get()), nullptr);
  EXPECT_NE(dynamic_cast<TwmInputReportButtonsAccel*>(TwmReport::CreateEmpty<TwmInputReportButtonsAccelIR>().get()),
            nullptr);
  // The reverse direction: a plain accelerometer report is not an IR report.
  EXPECT_EQ(dynamic_cast<TwmInputReportButtonsAccelIR*>(TwmReport::CreateEmpty<TwmInputReportButtonsAccel>().get()),
            nullptr);
  EXPECT_NE(dynamic_cast<TwmOutputReportMemory*>(TwmReport::CreateEmpty<TwmOutputReportWriteMemory>().get()), nullptr);
  EXPECT_NE(dynamic_cast<TwmOutputReportMemory*>(TwmReport::CreateEmpty<TwmOutputReportReadMemory>().get()), nullptr);
}

// --- Byte and bit access --------------------------------------------------

TEST(TwmReportAccessTest, CheckIndexPassesInsideTheReportAndFailsOutside) {
  struct Case {
    int index;
    bool passes;
  };
  // The valid range is 0 to 21. The values -1 and 22 sit just outside it, and 256 would turn into
  // 0 if the index were cut down to one byte.
  const Case cases[] = {{INT_MIN, false}, {-1, false}, {0, true},    {1, true},
                        {21, true},       {22, false}, {256, false}, {INT_MAX, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    if (c.passes) {
      EXPECT_NO_THROW(TwmReport::CheckIndex(c.index));
    } else {
      ExpectTwmError([&] { TwmReport::CheckIndex(c.index); }, "Index out of range");
    }
  }
}

TEST(TwmReportAccessTest, OutOfRangeAccessFailsAndLeavesTheReportUnchanged) {
  for (const int index : {-1, 22, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(index);
    auto report = TwmReport::CreateFromData<TwmInputReportButtonsAccel>(Patterned(0x31));
    // A copy, so that the comparison at the end of the loop sees any byte a failed call had
    // changed.
    const TwmReportData before = report->Bytes();
    ExpectTwmError([&] { (void)report->GetByte(index); }, "Index out of range");
    ExpectTwmError([&] { (void)report->GetFlag(index, 0xFF); }, "Index out of range");
    ExpectTwmError([&] { report->SetFlag(true, index, 0xFF); }, "Index out of range");
    // Clearing is tried as well as setting, since either one could write before the index is
    // checked.
    ExpectTwmError([&] { report->SetFlag(false, index, 0xFF); }, "Index out of range");
    EXPECT_EQ(report->Bytes(), before);
  }
}

TEST(TwmReportAccessTest, GetByteReadsEveryIndex) {
  const auto report = TwmReport::CreateFromData<TwmInputReportStatus>(Patterned(0x20));
  for (int i = 0; i < 22; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(report->GetByte(i), Patterned(0x20)[static_cast<std::size_t>(i)]);
  }
}

// One matching bit is enough: 0x04 & 0x05 is 0x04, so the flag is true, while 0xFA & 0x05 is 0. An
// empty mask gives false even for 0xFF.
TEST(TwmReportAccessTest, GetFlagIsTrueWhenAnyBitOfTheMaskIsSet) {
  struct Case {
    std::uint8_t byte;
    std::uint8_t mask;
    bool expected;
  };
  const Case cases[] = {
      {0x00, 0x05, false}, {0x01, 0x05, true},  {0x04, 0x05, true}, {0x05, 0x05, true},
      {0xFA, 0x05, false}, {0xFF, 0x00, false}, {0x80, 0x80, true}, {0x7F, 0x80, false},
  };
  for (const Case& c : cases) {
    // The conversion to int makes the trace print numbers, because a std::uint8_t is streamed as a
    // character.
    SCOPED_TRACE(testing::Message() << "byte " << int{c.byte} << " mask " << int{c.mask});
    TwmReportData data{};
    // Byte 0 stays 0 so that TwmReport accepts the data. Bytes 1 and 21 are the two ends of the
    // payload.
    data[1] = c.byte;
    data[21] = c.byte;
    const auto report = TwmReport::CreateFromData<TwmReport>(data);
    EXPECT_EQ(report->GetFlag(1, c.mask), c.expected);
    EXPECT_EQ(report->GetFlag(21, c.mask), c.expected);
  }
}

// Setting ORs the mask in, as in 0x5A | 0x05 = 0x5F, and clearing removes it again, as in 0x5F to
// 0x5A. A mask of 0x00 changes nothing either way.
TEST(TwmReportAccessTest, SetFlagChangesOnlyTheBitsOfItsMask) {
  struct Case {
    std::uint8_t before;
    bool value;
    std::uint8_t mask;
    std::uint8_t after;
  };
  const Case cases[] = {
      {0x00, true, 0x05, 0x05}, {0xFF, false, 0x05, 0xFA}, {0x5A, true, 0x05, 0x5F}, {0x5F, false, 0x05, 0x5A},
      {0x01, true, 0x01, 0x01}, {0x00, false, 0x05, 0x00}, {0x3C, true, 0x00, 0x3C}, {0x3C, false, 0x00, 0x3C},
      {0x00, true, 0xFF, 0xFF}, {0xFF, false, 0xFF, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "before " << int{c.before} << " value " << c.value << " mask " << int{c.mask});
    for (const int index : {1, 21}) {
      TwmReportData data = Patterned(0x00);
      data[static_cast<std::size_t>(index)] = c.before;
      auto report = TwmReport::CreateFromData<TwmReport>(data);
      report->SetFlag(c.value, index, c.mask);
      // Starts from the full input and alters one byte, so a write to a neighbouring byte fails
      // the comparison too.
      TwmReportData expected = data;
      expected[static_cast<std::size_t>(index)] = c.after;
      EXPECT_EQ(report->Bytes(), expected) << "index " << index;
    }
  }
}

TEST(TwmReportAccessTest, ClearZeroesThePayloadAndKeepsTheId) {
  for (const ClassRow& row : AllClasses()) {
    SCOPED_TRACE(row.name);
    // Starts from patterned data rather than an empty report, so that Clear has a payload to wipe.
    const std::unique_ptr<TwmReport> report = row.reportClass->createFromData(Patterned(row.id));
    report->Clear();
    EXPECT_EQ(report->Bytes(), IdThenZeros(row.id));
  }
}

}  // namespace
}  // namespace wm
