// The virtual remotes' event log: one line per event, "<seconds> <what>",
// seconds of CLOCK_MONOTONIC (wmsim::TClock) with six decimals; flushed at
// every line, since the checks read it while the remote runs.
#pragma once

#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "tests/sim/remote_model.h"

namespace vremote {

class TEventLog {
 public:
  // Throws std::system_error when `path` cannot be written.
  explicit TEventLog(const std::string& path);
  void Line(wmsim::TTime t, const std::string& what);
  // Stamped now.
  void Line(const std::string& what);

 private:
  std::ofstream FOut;
};

double Seconds(wmsim::TTime t);

// "A1 00 FF": each byte in two hex digits.
std::string Hex(std::span<const std::uint8_t> bytes);

// Writes `lines` to `path` at once: whoever waits for the file finds it whole.
void WriteReadyFile(const std::string& path, const std::vector<std::string>& lines);

}  // namespace vremote
