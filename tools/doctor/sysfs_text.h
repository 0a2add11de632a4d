// Pure parsers for the texts the doctor reads: sysfs uevent files, device
// numbers, udev's database entries, POSIX ACL extended attributes and
// modprobe configuration. None reads a file; each takes what is untrusted
// input and never fails by throwing.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <kyrrowen/remote/linux/sysfs_uevent.h>

namespace doctor {

// KEY=VALUE lines of a uevent file; a line without '=' is skipped, a later
// key replaces an earlier one.
std::map<std::string, std::string> ParseUevent(std::string_view text);

using wm::THidId;

// The value of HID_ID, "BUS:VENDOR:PRODUCT" in hex (0005:0000057E:00000306),
// or of a HID device's sysfs name, "BUS:VENDOR:PRODUCT.INSTANCE", blanks
// around it left out; the fields as the library reads them.
std::optional<THidId> ParseHidId(std::string_view text);

struct TDevNumbers {
  unsigned Major = 0;
  unsigned Minor = 0;
  friend bool operator==(const TDevNumbers&, const TDevNumbers&) = default;
};

// A sysfs dev file, "MAJOR:MINOR" with an optional line end.
std::optional<TDevNumbers> ParseDevNumbers(std::string_view text);

struct TAclEntry {
  std::uint16_t Tag = 0;
  std::uint16_t Permissions = 0;
  std::uint32_t Id = 0;
};

// Tags and permission bits of a POSIX ACL entry.
inline constexpr std::uint16_t kAclUserObj = 0x01;
inline constexpr std::uint16_t kAclUser = 0x02;
inline constexpr std::uint16_t kAclGroupObj = 0x04;
inline constexpr std::uint16_t kAclGroup = 0x08;
inline constexpr std::uint16_t kAclMask = 0x10;
inline constexpr std::uint16_t kAclOther = 0x20;
inline constexpr std::uint16_t kAclRead = 4;
inline constexpr std::uint16_t kAclWrite = 2;

// The entries of a system.posix_acl_access attribute: a little-endian
// 32-bit version 2, then 8-byte entries (16-bit tag, 16-bit permissions,
// 32-bit id). Nothing for another version or a size that is not whole
// entries.
std::optional<std::vector<TAclEntry>> ParsePosixAcl(std::span<const std::uint8_t> bytes);

// True when a named-user entry for `uid` grants reading and writing, after
// the mask (when there is one).
bool AclGrantsUserReadWrite(std::span<const TAclEntry> entries, std::uint32_t uid);

// True when a modprobe configuration text has "blacklist MODULE" for this
// module; '-' and '_' in module names are the same, '#' starts a comment.
bool BlacklistsModule(std::string_view config, std::string_view module);

}  // namespace doctor
