/*
 * Checks that the id in a report's first byte decides which class TryCreateFromData builds, by
 * trying all 256 ids against a table of the known ones. The table gives the expected answer for
 * the type of the object built and for ClassForId. The other tests look at the pointer passed in
 * for the result, which may already hold a report: an unknown id empties it, and the old report
 * may even supply the bytes for the new one.
 */
#include <kyrrowen/remote/wm_report_factory.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <typeindex>
#include <typeinfo>

#include <kyrrowen/remote/wm_extension_reports.h>
#include <kyrrowen/remote/wm_input_reports.h>
#include <kyrrowen/remote/wm_output_reports.h>
#include "tests/support/known_reports.h"

namespace wm {
namespace {

using wmtest::Patterned;

// The factory's table: every id it knows and the class it builds.
struct TFactoryRow {
  std::uint8_t id;
  const TwmReportClass* reportClass;
  std::type_index type;
};

// Takes the class entry and the type from the same C, so the two cannot disagree within a row.
template <class C>
TFactoryRow Row(std::uint8_t id) {
  return {id, &ClassOf<C>(), std::type_index(typeid(C))};
}

// Returns a pointer into a static table, valid after the call, or nullptr for an id the factory
// must refuse. A class added to the factory needs a row here, or the test over all ids fails.
const TFactoryRow* RowFor(int id) {
  static const TFactoryRow kRows[] = {
      Row<TwmOutputReportLEDs>(0x11),
      Row<TwmOutputReportReporting>(0x12),
      Row<TwmOutputReportIR>(0x13),
      Row<TwmOutputReportStatus>(0x15),
      Row<TwmOutputReportWriteMemory>(0x16),
      Row<TwmOutputReportReadMemory>(0x17),
      Row<TwmOutputReportIR2>(0x1A),
      Row<TwmInputReportStatus>(0x20),
      Row<TwmInputReportReadMemory>(0x21),
      Row<TwmInputReportButtons>(0x30),
      Row<TwmInputReportButtonsAccel>(0x31),
      Row<TwmInputReportButtonsAccelIR>(0x33),
      // The acknowledgement and the modes with extension bytes.
      Row<TwmInputReportAck>(0x22),
      Row<TwmInputReportButtonsExt8>(0x32),
      Row<TwmInputReportButtonsExt19>(0x34),
      Row<TwmInputReportButtonsAccelExt16>(0x35),
      Row<TwmInputReportButtonsIRExt9>(0x36),
      Row<TwmInputReportButtonsAccelIRExt6>(0x37),
      Row<TwmInputReportExt21>(0x3D),
  };
  for (const TFactoryRow& row : kRows) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

TEST(TwmReportFactoryTest, TableIdsGiveExactlyTheirClassAndEveryOtherIdGivesNothing) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int id = 0; id < 256; ++id) {
    SCOPED_TRACE(id);
    const TwmReportData data = Patterned(static_cast<std::uint8_t>(id));
    std::unique_ptr<TwmReport> report;
    const bool made = TryCreateFromData(data, report);
    if (const TFactoryRow* row = RowFor(id)) {
      ASSERT_TRUE(made);
      ASSERT_NE(report, nullptr);
      // typeid needs the object, not the pointer, to give the class actually built.
      const TwmReport& object = *report;
      EXPECT_EQ(std::type_index(typeid(object)), row->type);
      EXPECT_EQ(report->Bytes(), data);
      EXPECT_EQ(ClassForId(static_cast<std::uint8_t>(id)), row->reportClass);
    } else {
      EXPECT_FALSE(made);
      EXPECT_EQ(report, nullptr);
      EXPECT_EQ(ClassForId(static_cast<std::uint8_t>(id)), nullptr);
    }
  }
}

TEST(TwmReportFactoryTest, AnIRReportFromTheFactoryHasModeZero) {
  std::unique_ptr<TwmReport> report;
  ASSERT_TRUE(TryCreateFromData(TwmReportData{0x33, 1, 2, 3}, report));
  const auto* ir = dynamic_cast<TwmInputReportButtonsAccelIR*>(report.get());
  ASSERT_NE(ir, nullptr);
  // Code that needs another mode cannot count on the factory to set it.
  EXPECT_EQ(ir->FIRMode, 0);
}

TEST(TwmReportFactoryTest, UnknownIdDropsTheReportItWasGiven) {
  // 0x14 is a gap between known ids, and 0x3E comes right after the highest, 0x3D.
  for (const std::uint8_t id : {std::uint8_t{0x00}, std::uint8_t{0x14}, std::uint8_t{0x3E}}) {
    SCOPED_TRACE(int{id});
    // Starts with a live report, so the null below shows that it was dropped.
    std::unique_ptr<TwmReport> report = TwmReport::CreateEmpty<TwmInputReportButtons>();
    EXPECT_FALSE(TryCreateFromData(Patterned(id), report));
    EXPECT_EQ(report, nullptr);
  }
}

TEST(TwmReportFactoryTest, DataTakenFromTheReportItReplacesIsReadBeforeThatReportGoes) {
  std::unique_ptr<TwmReport> report;
  ASSERT_TRUE(TryCreateFromData(Patterned(0x31), report));
  // The bytes come from the very report that the result pointer holds. Releasing it before they
  // are read would leave the factory reading freed memory.
  ASSERT_TRUE(TryCreateFromData(report->Bytes(), report));
  ASSERT_NE(report, nullptr);
  const TwmReport& object = *report;
  EXPECT_EQ(std::type_index(typeid(object)), std::type_index(typeid(TwmInputReportButtonsAccel)));
  EXPECT_EQ(report->Bytes(), Patterned(0x31));
}

}  // namespace
}  // namespace wm
