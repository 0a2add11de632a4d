/*
 * Picks the extension controller's bytes out of an input report: the id in byte 0 selects a table
 * row that gives their offset and length.
 */
#include <kyrrowen/remote/wm_extension_reports.h>

namespace wm {
namespace {

struct ExtensionField {
  std::uint8_t id;
  std::size_t first;
  std::size_t size;
};

constexpr ExtensionField kExtensionFields[] = {
    {TwmInputReportButtonsExt8::kId, 3, 8},         {TwmInputReportButtonsExt19::kId, 3, 19},
    {TwmInputReportButtonsAccelExt16::kId, 6, 16},  {TwmInputReportButtonsIRExt9::kId, 13, 9},
    {TwmInputReportButtonsAccelIRExt6::kId, 16, 6}, {TwmInputReportExt21::kId, 1, 21},
};

}  // namespace

std::span<const std::uint8_t> ExtensionBytes(const TwmReport& report) {
  const TwmReportData& bytes = report.Bytes();
  for (const auto& field : kExtensionFields) {
    if (field.id == bytes[0]) return std::span<const std::uint8_t>(bytes).subspan(field.first, field.size);
  }
  // An id without a row gives an empty span, not an error.
  return {};
}

}  // namespace wm
