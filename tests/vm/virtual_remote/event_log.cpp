/*
 * Formats and writes the "<seconds> <what>" lines of a running remote, plus the file that
 * announces it is ready.
 */
#include "tests/vm/virtual_remote/event_log.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace vremote {

TEventLog::TEventLog(const std::string& path) : FOut(path, std::ios::trunc) {
  if (!FOut) throw std::system_error(errno, std::generic_category(), "cannot write " + path);
}

void TEventLog::Line(wmsim::TTime t, const std::string& what) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%.6f ", Seconds(t));
  FOut << stamp << what << '\n';
  FOut.flush();
}

void TEventLog::Line(const std::string& what) { Line(wmsim::TClock::now(), what); }

double Seconds(wmsim::TTime t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  char byte[4];
  for (const auto b : bytes) {
    // The separator goes before every byte but the first; four chars hold a space, two digits and
    // the terminating zero.
    std::snprintf(byte, sizeof byte, out.empty() ? "%02X" : " %02X", b);
    out += byte;
  }
  return out;
}

void WriteReadyFile(const std::string& path, const std::vector<std::string>& lines) {
  const std::string temporary = path + ".part";
  {
    // The inner block closes the stream, so the buffered text is in the file before the rename
    // makes it visible under `path`.
    std::ofstream out(temporary, std::ios::trunc);
    for (const auto& line : lines) out << line << '\n';
  }
  std::filesystem::rename(temporary, path);
}

}  // namespace vremote
