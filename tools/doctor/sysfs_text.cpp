/*
 * Turns the raw texts and bytes of sysfs, modprobe files and ACL attributes into values, without
 * touching the system. Line-based formats go through ForEachLine, and numbers through Number,
 * which takes the whole text or nothing. A malformed single value gives an empty optional, while a
 * malformed line among others is skipped. The entries from ParsePosixAcl are what
 * AclGrantsUserReadWrite judges.
 */
#include "tools/doctor/sysfs_text.h"

#include <algorithm>
#include <charconv>

namespace doctor {
namespace {

// Calls `line` for each line of `text`, without its line end.
template <typename F>
void ForEachLine(std::string_view text, F&& line) {
  // "a\nb\n" gives "a" and "b" and no empty line at the end; empty lines in between are passed on.
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view current = text.substr(0, end);
    if (!current.empty() && current.back() == '\r') current.remove_suffix(1);
    line(current);
    // Needed before the step below: npos + 1 wraps to 0, nothing would be removed and the loop
    // would not end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

template <typename T>
std::optional<T> Number(std::string_view digits, int base) {
  if (digits.empty()) return std::nullopt;
  T value{};
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // Trailing characters and overflow both give nothing, so "12x" is not read as 12.
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// One spelling for both sides of a comparison: "hid-wiimote" becomes "hid_wiimote".
std::string ModuleName(std::string_view name) {
  std::string out(name);
  std::replace(out.begin(), out.end(), '-', '_');
  return out;
}

std::uint32_t LittleEndian(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  // Runs from the last byte down, so the first ends up lowest: 02 00 00 00 gives 2. At most four
  // bytes fit.
  for (std::size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

std::map<std::string, std::string> ParseUevent(std::string_view text) {
  std::map<std::string, std::string> fields;
  ForEachLine(text, [&](std::string_view line) {
    const auto equals = line.find('=');
    // The first '=' splits the line, so a value may hold more of them. A line with an empty key is
    // skipped too.
    if (equals == std::string_view::npos || equals == 0) return;
    fields[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
  });
  return fields;
}

std::optional<THidId> ParseHidId(std::string_view text) {
  text = Trim(text);
  // A HID device's sysfs name carries ".INSTANCE" after the product.
  if (const auto dot = text.find('.'); dot != std::string_view::npos) {
    // The instance is dropped, but must be a hex number that fits 32 bits; otherwise the whole
    // text is refused.
    if (!Number<std::uint32_t>(text.substr(dot + 1), 16)) return std::nullopt;
    text = text.substr(0, dot);
  }
  return wm::ParseHidId(text);
}

std::optional<TDevNumbers> ParseDevNumbers(std::string_view text) {
  // Only one line end is dropped. Any other blank makes Number fail: "242:3\n" gives 242 and 3,
  // "242: 3" nothing.
  if (text.ends_with('\n')) text.remove_suffix(1);
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto major = Number<unsigned>(text.substr(0, colon), 10);
  const auto minor = Number<unsigned>(text.substr(colon + 1), 10);
  if (!major || !minor) return std::nullopt;
  return TDevNumbers{*major, *minor};
}

std::optional<std::vector<TAclEntry>> ParsePosixAcl(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kHeader = 4;
  constexpr std::size_t kEntry = 8;
  constexpr std::uint32_t kVersion = 2;
  // Keeps every slice below within range: 20 bytes are the header and two entries, 21 are refused.
  // The header alone gives an empty list, not nothing.
  if (bytes.size() < kHeader || (bytes.size() - kHeader) % kEntry != 0) return std::nullopt;
  if (LittleEndian(bytes.first(kHeader)) != kVersion) return std::nullopt;
  std::vector<TAclEntry> entries;
  for (std::size_t at = kHeader; at < bytes.size(); at += kEntry) {
    const auto entry = bytes.subspan(at, kEntry);
    entries.push_back({static_cast<std::uint16_t>(LittleEndian(entry.first(2))),
                       static_cast<std::uint16_t>(LittleEndian(entry.subspan(2, 2))),
                       LittleEndian(entry.subspan(4, 4))});
  }
  return entries;
}

bool AclGrantsUserReadWrite(std::span<const TAclEntry> entries, std::uint32_t uid) {
  constexpr std::uint16_t kReadWrite = kAclRead | kAclWrite;
  // Without a mask entry this leaves all permissions as they are. The mask is looked up first, so
  // its place among the entries does not matter.
  std::uint16_t mask = kReadWrite;
  for (const TAclEntry& e : entries) {
    if (e.Tag == kAclMask) mask = e.Permissions;
  }
  return std::ranges::any_of(entries, [&](const TAclEntry& e) {
    // Both bits must survive the mask: permissions 6 under mask 4 leave 4, reading only, which is
    // not enough. Owner and group entries are not considered.
    return e.Tag == kAclUser && e.Id == uid && (e.Permissions & mask & kReadWrite) == kReadWrite;
  });
}

bool BlacklistsModule(std::string_view config, std::string_view module) {
  const std::string wanted = ModuleName(module);
  bool found = false;
  ForEachLine(config, [&](std::string_view line) {
    line = Trim(line.substr(0, line.find('#')));
    constexpr std::string_view kKeyword = "blacklist";
    if (!line.starts_with(kKeyword)) return;
    const std::string_view rest = line.substr(kKeyword.size());
    // A blank must follow the keyword, so a longer word that merely begins with it does not count.
    if (rest.empty() || (rest.front() != ' ' && rest.front() != '\t')) return;
    if (ModuleName(Trim(rest)) == wanted) found = true;
  });
  return found;
}

}  // namespace doctor
