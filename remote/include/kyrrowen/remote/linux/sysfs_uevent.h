// The small text files of sysfs, and the HID_ID field of a HID device's
// uevent: the one reader and parser for the library's listing and for
// kyrrowen-doctor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <kyrrowen/remote/hid_backend.h>

namespace wm {

struct THidId {
  std::uint32_t Bus = 0;
  std::uint32_t Vendor = 0;
  std::uint32_t Product = 0;
  friend bool operator==(const THidId&, const THidId&) = default;
};

// "BUS:VENDOR:PRODUCT", each field hex digits only (0005:0000057E:00000306).
std::optional<THidId> ParseHidId(std::string_view value);

// The value of a uevent text's first KEY= line (`key` without its "=");
// nothing when there is none.
std::optional<std::string_view> UeventValue(std::string_view uevent, std::string_view key);

// The ids of a uevent text's first HID_ID= line, as the kernel writes it
// (once); nothing when there is none or that line is not well formed.
std::optional<THidId> UeventHidId(std::string_view uevent);

// Any thread. The first `limit` bytes of the regular file at `path`. It
// opens without blocking, so that a named pipe in its place never holds the
// caller, and reads nothing but a regular file. False with `error` filled
// when it cannot: the system's number and text (EACCES, ELOOP, ...), EISDIR
// for a folder, EINVAL for another kind of file.
bool ReadSmallFile(const std::string& path, std::size_t limit, std::string& text, THidError& error);

}  // namespace wm
