// An output report as the virtual remote receives it from a host that sends
// each report at the length the remote's report descriptor declares.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/vm/virtual_remote/report_descriptor.h"

namespace vmtest {

// `report` cut to the length declared for its id; whole for an id the
// descriptor does not declare.
inline std::vector<std::uint8_t> AsDeclared(const std::vector<std::uint8_t>& report) {
  for (const auto& declared : vremote::OutputReportLengths()) {
    if (!report.empty() && declared.Id == report[0] && declared.Length < report.size()) {
      return {report.begin(), report.begin() + static_cast<std::ptrdiff_t>(declared.Length)};
    }
  }
  return report;
}

}  // namespace vmtest
