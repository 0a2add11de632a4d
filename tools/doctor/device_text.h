// Text that comes from a device (its name, its sysfs entries) as it may
// reach a terminal.
#pragma once

#include <string>
#include <string_view>

namespace doctor {

// `text` with every control byte (below 0x20, and 0x7F) written as \xHH, so
// that a device named with escape sequences cannot retitle or clear the
// terminal that shows it.
std::string Printable(std::string_view text);

}  // namespace doctor
