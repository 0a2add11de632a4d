// Arbitrary bytes through every text parser of kyrrowen-doctor: the sysfs
// uevent, HID id and device number texts, POSIX ACL attributes and modprobe
// configuration; and through the escaping of device texts. Each takes the
// whole input; what a parser accepts must read back the same way.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include <kyrrowen/remote/linux/sysfs_uevent.h>
#include "fuzz/fuzz_support.h"
#include "tools/doctor/device_text.h"
#include "tools/doctor/sysfs_text.h"

namespace {

using wmfuzz::Require;

void CheckHidId(std::string_view text) {
  const auto id = doctor::ParseHidId(text);
  if (!id) return;
  char again[32];
  std::snprintf(again, sizeof again, "%04X:%08X:%08X", static_cast<unsigned>(id->Bus),
                static_cast<unsigned>(id->Vendor), static_cast<unsigned>(id->Product));
  Require(doctor::ParseHidId(again) == id, "a HID id reads back as itself");
}

void CheckDevNumbers(std::string_view text) {
  const auto numbers = doctor::ParseDevNumbers(text);
  if (!numbers) return;
  const std::string again = std::to_string(numbers->Major) + ":" + std::to_string(numbers->Minor) + "\n";
  Require(doctor::ParseDevNumbers(again) == numbers, "device numbers read back as themselves");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  for (const auto& [key, value] : doctor::ParseUevent(text)) {
    Require(!key.empty() && key.find('\n') == std::string::npos, "a uevent key is one non-empty line");
    Require(value.find('\n') == std::string::npos, "a uevent value is one line");
    CheckHidId(value);
    CheckDevNumbers(value);
  }
  CheckHidId(text);
  CheckDevNumbers(text);

  // The first HID_ID line is the one taken, as the library's listing takes it.
  if (const auto id = wm::UeventHidId(text)) {
    const std::size_t at = text.starts_with("HID_ID=") ? 0 : text.find("\nHID_ID=") + 1;
    const std::string_view line = text.substr(at + 7, text.find('\n', at) - at - 7);
    Require(wm::ParseHidId(line) == id, "the ids of a uevent are those of its first HID_ID line");
  }

  const std::string printable = doctor::Printable(text);
  Require(std::ranges::none_of(printable, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }),
          "no control byte reaches the terminal");

  if (const auto entries = doctor::ParsePosixAcl(bytes)) {
    Require(size == 4 + 8 * entries->size(), "an ACL is its version and whole entries");
    for (const doctor::TAclEntry& entry : *entries) doctor::AclGrantsUserReadWrite(*entries, entry.Id);
  }

  Require(doctor::BlacklistsModule(text, "hid_wiimote") == doctor::BlacklistsModule(text, "hid-wiimote"),
          "'-' and '_' in a module name are the same");
  return 0;
}
