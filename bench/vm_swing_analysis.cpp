// The swing row from one session in the test machine: for each swing, the
// report that makes the program play (the one after the remote's first
// report of the swing, which the program judges by the report before) to
// the first sample at the sound server; for each paplay, its start to its
// first sample. All times are the guest's CLOCK_MONOTONIC.
//
//   vm_swing_analysis --log device.log --onsets FILE --paplay FILE
//       --swings "T1 T2 ..." [--out DIR]
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_table.h"

namespace {

struct TLogLine {
  double time = 0;
  std::string what;  // "in", "out", ...
  std::string bytes;
};

std::vector<TLogLine> ReadLog(const std::string& path) {
  std::vector<TLogLine> lines;
  std::ifstream file(path);
  for (std::string text; std::getline(file, text);) {
    std::istringstream fields(text);
    TLogLine line;
    if (!(fields >> line.time >> line.what)) continue;
    std::getline(fields, line.bytes);
    if (!line.bytes.empty() && line.bytes[0] == ' ') line.bytes.erase(0, 1);
    lines.push_back(line);
  }
  return lines;
}

std::vector<double> ReadTimes(const std::string& path) {
  std::vector<double> times;
  std::ifstream file(path);
  for (double t = 0; file >> t;) times.push_back(t);
  return times;
}

// Milliseconds from `from` to the first onset after it, within 1.8 s (the
// next contender starts 2 s after).
std::optional<double> Latency(const std::vector<double>& onsets, double from) {
  for (const double onset : onsets) {
    if (onset >= from) return onset - from < 1.8 ? std::optional<double>((onset - from) * 1000) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<TLogLine> log = ReadLog(kybench::TextFromArgs(argc, argv, "--log", ""));
  const std::vector<double> onsets = ReadTimes(kybench::TextFromArgs(argc, argv, "--onsets", ""));
  const std::vector<double> stamps = ReadTimes(kybench::TextFromArgs(argc, argv, "--paplay", ""));
  std::istringstream swingText(kybench::TextFromArgs(argc, argv, "--swings", ""));
  std::vector<double> swings;
  for (double s = 0; swingText >> s;) swings.push_back(s);

  std::optional<double> connect;
  for (const TLogLine& line : log) {
    if (line.what == "out") {
      connect = line.time;
      break;
    }
  }
  kybench::TSeries program{"program", {}};
  kybench::TSeries paplay{"paplay", {}};
  for (const double s : swings) {
    if (!connect) break;
    // The swing's first report, then whichever report follows it.
    std::size_t i = 0;
    while (i < log.size() &&
           !(log[i].what == "in" && log[i].bytes.rfind("33", 0) == 0 && log[i].time >= *connect + s - 0.005)) {
      ++i;
    }
    while (++i < log.size() && log[i].what != "in") {
    }
    if (i >= log.size()) continue;
    if (const auto latency = Latency(onsets, log[i].time)) program.values.push_back(*latency);
  }
  for (const double stamp : stamps) {
    if (const auto latency = Latency(onsets, stamp)) paplay.values.push_back(*latency);
  }
  const kybench::TTable table(kybench::OutDirFromArgs(argc, argv), "vm");
  table.Row("Swing report at the remote -> first sample, in the VM, against paplay", "ms", program, paplay,
            kybench::TGoal::RatioAtMost(0.6));
  return 0;
}
