/*
 * Parses the virtual remote's text log into entries and lets a test wait for something to appear
 * in it. Both specific waits go through WaitForLog, which reads the whole file anew on each round,
 * so no position or state is kept between calls. The counting, filtering and dumping work on
 * entries already read.
 */
#include "tests/vm/guest/remote_log.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

namespace vmtest {

TLog ReadLog(const std::filesystem::path& path) {
  TLog entries;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    TLogEntry entry;
    // A line without a number and a word after it is skipped, and a file that can't be opened
    // gives an empty log.
    if (!(fields >> entry.Time >> entry.What)) continue;
    if (entry.What == "out" || entry.What == "kout" || entry.What == "in") {
      for (std::string byte; fields >> byte;) {
        // Base 16 without a prefix: "a1" becomes 161. A field that doesn't start as a hex number
        // makes std::stoul throw out of ReadLog.
        entry.Bytes.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<std::vector<std::uint8_t>> OutputsOf(const TLog& log) {
  std::vector<std::vector<std::uint8_t>> outputs;
  for (const auto& entry : log) {
    if (entry.What == "out") outputs.push_back(entry.Bytes);
  }
  return outputs;
}

long CountOf(const TLog& log, const std::string& what) {
  return static_cast<long>(std::ranges::count(log, what, &TLogEntry::What));
}

bool WaitForLog(const std::filesystem::path& path, const std::function<bool(const TLog&)>& done,
                std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The log is read before the clock is checked, so a timeout of 0 ms still gives one look.
  while (!done(ReadLog(path))) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool WaitForOutputs(const std::filesystem::path& path, std::size_t count, std::chrono::milliseconds timeout) {
  return WaitForLog(
      path, [count](const TLog& log) { return static_cast<std::size_t>(CountOf(log, "out")) >= count; }, timeout);
}

bool WaitForEntry(const std::filesystem::path& path, const std::string& what, std::chrono::milliseconds timeout) {
  return WaitForLog(
      path, [&what](const TLog& log) { return CountOf(log, what) > 0; }, timeout);
}

std::string Dump(const TLog& log) {
  std::ostringstream out;
  out << "device log:\n";
  for (const auto& e : log) {
    out << "  " << std::fixed << e.Time << ' ' << e.What;
    // Without int{b} the stream would print the byte as a character.
    for (const auto b : e.Bytes) out << ' ' << std::hex << int{b} << std::dec;
    out << '\n';
  }
  return out.str();
}

}  // namespace vmtest
