// Test support: the report sequences the library must send, byte for byte,
// shared by the component's tests, the simulated remote's tests and the tests
// on a real kernel.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include <kyrrowen/remote/wm_report.h>

namespace wmtest {

using TBytes = std::vector<std::uint8_t>;

// A whole 22-byte report: these first bytes, then zeros.
inline TBytes Report22(std::initializer_list<std::uint8_t> head) {
  TBytes bytes(wm::kReportSize, 0x00);
  std::copy(head.begin(), head.end(), bytes.begin());
  return bytes;
}

// The same as the report model holds it.
inline wm::TwmReportData Data22(std::initializer_list<std::uint8_t> head) {
  wm::TwmReportData data{};
  std::copy(head.begin(), head.end(), data.begin());
  return data;
}

// 22 bytes: `id`, then a payload in which no byte is 0 and no two are equal.
inline wm::TwmReportData Patterned(std::uint8_t id) {
  wm::TwmReportData data{};
  data[0] = id;
  for (std::size_t i = 1; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0xA0 + i);
  return data;
}

// What Connect sends with the rumble off.
inline const std::vector<TBytes>& ConnectSequence() {
  static const std::vector<TBytes> kSequence = {
      Report22({0x13, 0x00}),                                // IR camera clock off
      Report22({0x1A, 0x00}),                                // IR camera off
      Report22({0x12, 0x00, 0x31}),                          // buttons and acceleration
      Report22({0x17, 0x00, 0x00, 0x00, 0x16, 0x00, 0x07}),  // read the calibration
      Report22({0x12, 0x04, 0x33}),                          // continuous buttons, acceleration, IR
  };
  return kSequence;
}

// What SetIRMode(1) sends at sensitivity level 0 with the rumble off: one
// write-memory report serves all five register writes, so bytes behind each
// write's size are left over from the writes before.
inline const std::vector<TBytes>& IRModeOneSequence() {
  static const std::vector<TBytes> kSequence = {
      Report22({0x13, 0x04}),
      Report22({0x1A, 0x04}),
      Report22({0x16, 0x04, 0xB0, 0x00, 0x30, 0x01, 0x08}),
      Report22({0x16, 0x04, 0xB0, 0x00, 0x00, 0x09, 0x02, 0x00, 0x00, 0x71, 0x01, 0x00, 0x64, 0x00, 0xFE}),
      Report22({0x16, 0x04, 0xB0, 0x00, 0x1A, 0x02, 0xFD, 0x05, 0x00, 0x71, 0x01, 0x00, 0x64, 0x00, 0xFE}),
      Report22({0x16, 0x04, 0xB0, 0x00, 0x33, 0x01, 0x01, 0x05, 0x00, 0x71, 0x01, 0x00, 0x64, 0x00, 0xFE}),
      Report22({0x16, 0x04, 0xB0, 0x00, 0x30, 0x01, 0x08, 0x05, 0x00, 0x71, 0x01, 0x00, 0x64, 0x00, 0xFE}),
      Report22({0x12, 0x00, 0x33}),
  };
  return kSequence;
}

}  // namespace wmtest
