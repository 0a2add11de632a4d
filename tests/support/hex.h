// Test support: reports as lines of hex bytes, so that a difference between
// two sequences reads plainly in a failure.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace wmtest {

// "11 10 00 ...": two upper-case digits a byte, one space between.
inline std::string HexLine(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string line;
  for (const std::uint8_t b : bytes) {
    if (!line.empty()) line += ' ';
    line += kDigits[b >> 4];
    line += kDigits[b & 0x0F];
  }
  return line;
}

inline std::vector<std::string> Hex(const std::vector<std::vector<std::uint8_t>>& reports) {
  std::vector<std::string> lines;
  lines.reserve(reports.size());
  for (const auto& r : reports) lines.push_back(HexLine(r));
  return lines;
}

}  // namespace wmtest
