// The virtual remote's log, read back by the tests on either side of wine:
// one entry a line, "TIME WHAT [hex bytes]".
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vmtest {

struct TLogEntry {
  double Time = 0.0;                // seconds, CLOCK_MONOTONIC
  std::string What;                 // "open", "close", "out", "kout", "vanish", ...
  std::vector<std::uint8_t> Bytes;  // "out", "kout" and "in": the report
};

using TLog = std::vector<TLogEntry>;

TLog ReadLog(const std::filesystem::path& path);
// The bytes of every output report in the log, in order, but for those the
// kernel's driver sent by itself ("kout").
std::vector<std::vector<std::uint8_t>> OutputsOf(const TLog& log);
long CountOf(const TLog& log, const std::string& what);

// Reads the log at `path` until `done` holds for it or `timeout` has passed.
bool WaitForLog(const std::filesystem::path& path, const std::function<bool(const TLog&)>& done,
                std::chrono::milliseconds timeout);
bool WaitForOutputs(const std::filesystem::path& path, std::size_t count, std::chrono::milliseconds timeout);
bool WaitForEntry(const std::filesystem::path& path, const std::string& what, std::chrono::milliseconds timeout);

// What a test reads of a running remote's log, kept at FLogPath.
class TRemoteLogReader {
 public:
  TLog Log() const { return ReadLog(FLogPath); }
  // The bytes of every output report the device received from its host (not
  // the kernel's driver), in order.
  std::vector<std::vector<std::uint8_t>> Outputs() const { return OutputsOf(Log()); }
  bool WaitForOutputs(std::size_t count, std::chrono::milliseconds timeout) const {
    return vmtest::WaitForOutputs(FLogPath, count, timeout);
  }
  bool WaitForEntry(const std::string& what, std::chrono::milliseconds timeout) const {
    return vmtest::WaitForEntry(FLogPath, what, timeout);
  }

 protected:
  std::filesystem::path FLogPath;
};

// The log for a failure message.
std::string Dump(const TLog& log);

}  // namespace vmtest
