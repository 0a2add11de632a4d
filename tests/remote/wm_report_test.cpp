#include "remote/wm_report.h"

#include <gtest/gtest.h>

#include "remote/wm_input_reports.h"

namespace wm {
namespace {

TEST(TwmReportTest, FactoryBuildsTheClassThatByteZeroNames) {
  TwmReportData data{0x33, 1, 2, 3};
  std::unique_ptr<TwmReport> report;
  ASSERT_TRUE(TwmReport::TryCreateFromData(data, report));
  auto* ir = dynamic_cast<TwmInputReportButtonsAccelIR*>(report.get());
  ASSERT_NE(ir, nullptr);
  EXPECT_EQ(ir->Bytes(), data);
  EXPECT_EQ(ir->FIRMode, 0);
}

}  // namespace
}  // namespace wm
