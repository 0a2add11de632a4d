// The one form of a device interface path that the listing and the device
// notices give, so that a notice names a device as the listing did. Windows
// compares these paths without case, and gives them in either case.
#pragma once

#include <string>
#include <string_view>

namespace wm {

// `path` in lower case (ASCII letters only; the rest as it is).
std::string DevicePathForm(std::string_view path);

}  // namespace wm
