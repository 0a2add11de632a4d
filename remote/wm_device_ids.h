// The USB ids a Wii Remote reports as a HID device.
#pragma once

#include <cstdint>

namespace wm {
inline constexpr std::uint16_t kWiimoteVendorId = 0x057E;
inline constexpr std::uint16_t kWiimoteProductId = 0x0306;
inline constexpr std::uint16_t kWiimotePlusProductId = 0x0330;
}  // namespace wm
