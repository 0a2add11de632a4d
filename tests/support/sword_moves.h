// Test support: what a simulated remote does in the window's tests: held at
// rest, swung, button A pressed, as samples and scripts of 10 ms ticks.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "tests/sim/remote_model.h"

namespace wmtest {

// Raw acceleration with the default calibration (zero 128, one g 154):
// at rest with every axis below 1 g, and a swing of 53/26 g on x.
inline constexpr std::array<std::uint8_t, 3> kRest{128, 128, 150};
inline constexpr std::array<std::uint8_t, 3> kSwingX{181, 128, 150};
inline constexpr std::uint8_t kButtonA = 0x08;  // byte 2
inline constexpr std::uint8_t kButtonB = 0x04;  // byte 2

inline wmsim::TSample Sample(std::array<std::uint8_t, 3> accel, std::uint8_t buttons2 = 0) {
  wmsim::TSample sample;
  sample.Accel = accel;
  sample.Buttons = {0x00, buttons2};
  return sample;
}

inline void Append(std::vector<wmsim::TSample>& script, const wmsim::TSample& sample, int ticks) {
  script.insert(script.end(), static_cast<std::size_t>(ticks), sample);
}

// Button A to ignite the blade, then one swing on x, then rest.
inline std::vector<wmsim::TSample> IgniteAndSwing() {
  std::vector<wmsim::TSample> script;
  Append(script, Sample(kRest, kButtonA), 3);
  Append(script, Sample(kRest), 3);
  Append(script, Sample(kSwingX), 3);
  Append(script, Sample(kRest), 3);
  return script;
}

// Every output report the host wrote to `remote`, in order.
inline std::vector<wmsim::TBytes> OutputBytes(const wmsim::TRemoteModel& remote) {
  std::vector<wmsim::TBytes> bytes;
  for (const auto& record : remote.Outputs()) bytes.push_back(record.Bytes);
  return bytes;
}

inline bool Starts(const wmsim::TBytes& bytes, std::initializer_list<std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace wmtest
