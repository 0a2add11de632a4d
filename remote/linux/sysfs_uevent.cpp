/*
 * Reads a small sysfs file up to a limit and picks values out of its KEY=value lines, among them
 * the bus, vendor and product of HID_ID. ReadSmallFile supplies the text, UeventHidId finds the
 * line and ParseHidId splits it; a malformed value gives nullopt, never partial ids. The views
 * UeventValue returns point into the caller's text, which has to outlive them.
 */
#include <kyrrowen/remote/linux/sysfs_uevent.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <system_error>

#include "unique_fd.h"

namespace wm {
namespace {

constexpr std::string_view kHidIdKey = "HID_ID";

THidError SystemError(int code) { return {code, std::system_category().message(code)}; }

// One field of HID_ID: hex digits only, nothing else.
std::optional<std::uint32_t> HexField(std::string_view field) {
  if (field.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value, 16);
  // from_chars stops at the first character that is not a hex digit, so "12G" is caught by the end
  // check; a value above 32 bits is caught by ec.
  if (ec != std::errc{} || end != field.data() + field.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<THidId> ParseHidId(std::string_view value) {
  const auto first = value.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = value.find(':', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto bus = HexField(value.substr(0, first));
  const auto vendor = HexField(value.substr(first + 1, second - first - 1));
  // "0003:00001234:0000ABCD" gives 3, 0x1234 and 0xABCD. The last field takes all that remains, so
  // a third colon makes it fail.
  const auto product = HexField(value.substr(second + 1));
  if (!bus || !vendor || !product) return std::nullopt;
  return THidId{*bus, *vendor, *product};
}

std::optional<std::string_view> UeventValue(std::string_view uevent, std::string_view key) {
  while (!uevent.empty()) {
    const auto end = uevent.find('\n');
    const std::string_view line = uevent.substr(0, end);
    uevent = end == std::string_view::npos ? std::string_view{} : uevent.substr(end + 1);
    // The '=' test keeps a key from matching a longer one that starts with it. The first match
    // wins, and "KEY=" gives an empty view, not nullopt.
    if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=')
      return line.substr(key.size() + 1);
  }
  return std::nullopt;
}

std::optional<THidId> UeventHidId(std::string_view uevent) {
  const std::optional<std::string_view> value = UeventValue(uevent, kHidIdKey);
  return value ? ParseHidId(*value) : std::nullopt;
}

bool ReadSmallFile(const std::string& path, std::size_t limit, std::string& text, THidError& error) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the type is then checked on the
  // open descriptor, not on the path.
  const TFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.Get() < 0) {
    error = SystemError(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) {
    error = SystemError(errno);
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    error = SystemError(EISDIR);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error = {EINVAL, "Not a regular file"};
    return false;
  }
  text.assign(limit, '\0');
  std::size_t got = 0;
  // A read may return less than asked, so it repeats until end of file or `limit`. A longer file
  // is cut there and still counts as success.
  while (got < text.size()) {
    const ssize_t n = ::read(fd.Get(), text.data() + got, text.size() - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = SystemError(errno);
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  return true;
}

}  // namespace wm
