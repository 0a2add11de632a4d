/*
 * Builds reports from raw payloads and checks three things: which slice of each report is handed
 * out as extension bytes, what an acknowledgement decodes to, and which mode id the reporting
 * request sends. The slice tests use payloads whose byte values equal their offsets, so a value
 * read back names the place it came from. Reports go through the factory, which picks the class
 * from byte 0.
 */
#include <kyrrowen/remote/wm_extension_reports.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <kyrrowen/remote/wm_output_reports.h>
#include <kyrrowen/remote/wm_report_factory.h>

namespace wm {
namespace {

// 22 bytes: `id`, then byte i = i.
TwmReportData Counting(std::uint8_t id) {
  TwmReportData data{};
  data[0] = id;
  for (std::size_t i = 1; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  return data;
}

TEST(ExtensionReportsTest, EachModeGivesItsExtensionBytesFromTheirFirstByte) {
  const struct {
    std::uint8_t id;
    std::uint8_t first;
    std::size_t size;
    bool hasButtons;
  } cases[] = {
      {0x32, 3, 8, true},  {0x34, 3, 19, true}, {0x35, 6, 16, true},
      {0x36, 13, 9, true}, {0x37, 16, 6, true}, {0x3D, 1, 21, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.id});
    std::unique_ptr<TwmReport> report;
    ASSERT_TRUE(TryCreateFromData(Counting(c.id), report));
    const auto bytes = ExtensionBytes(*report);
    ASSERT_EQ(bytes.size(), c.size);
    EXPECT_EQ(bytes.front(), c.first);
    // With offsets as values, the last byte proves where the slice stops: 0x36 gives 13 + 9 - 1 =
    // 21, the end of the report, while 0x32 stops at 3 + 8 - 1 = 10.
    EXPECT_EQ(bytes.back(), c.first + c.size - 1);
    EXPECT_EQ(dynamic_cast<const TwmInputReportButtons*>(report.get()) != nullptr, c.hasButtons);
    EXPECT_TRUE(ClassForId(c.id)->isInput);
  }
  // The acceleration of 0x35 and 0x37 reaches the component as that of 0x31.
  std::unique_ptr<TwmReport> accel;
  ASSERT_TRUE(TryCreateFromData(Counting(0x37), accel));
  EXPECT_NE(dynamic_cast<const TwmInputReportButtonsAccel*>(accel.get()), nullptr);
  // These ids have no extension bytes, so the result must be empty instead of a slice of their
  // other data.
  for (std::uint8_t id : {std::uint8_t{0x30}, std::uint8_t{0x33}, std::uint8_t{0x21}, std::uint8_t{0x22}}) {
    std::unique_ptr<TwmReport> other;
    ASSERT_TRUE(TryCreateFromData(Counting(id), other));
    EXPECT_TRUE(ExtensionBytes(*other).empty()) << int{id};
  }
}

TEST(ExtensionReportsTest, TheAcknowledgementGivesTheReportItAnswersAndItsError) {
  const auto ack = TwmReport::CreateFromData<TwmInputReportAck>({0x22, 0x00, 0x08, 0x16, 0x07});
  EXPECT_EQ(ack->GetReportId(), 0x16);
  EXPECT_EQ(ack->GetError(), 0x07);
  // Byte 2 is 0x08, the A bit, so an acknowledgement still delivers button state.
  EXPECT_EQ(ack->GetButtons().Value(), 1u << static_cast<int>(TwmButton::wmbA));
}

TEST(ExtensionReportsTest, TheReportingModeTakesEachNewModesId) {
  for (const TwmReportClass* c : {&ClassOf<TwmInputReportButtonsExt8>(), &ClassOf<TwmInputReportButtonsExt19>(),
                                  &ClassOf<TwmInputReportButtonsAccelExt16>(), &ClassOf<TwmInputReportButtonsIRExt9>(),
                                  &ClassOf<TwmInputReportButtonsAccelIRExt6>(), &ClassOf<TwmInputReportExt21>()}) {
    TwmOutputReportReporting reporting;
    reporting.SetReportType(*c);
    EXPECT_EQ(reporting.GetByte(2), c->id);
  }
}

}  // namespace
}  // namespace wm
