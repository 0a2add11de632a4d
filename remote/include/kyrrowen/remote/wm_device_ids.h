// The USB ids a Wii Remote shows on the HID bus.
#pragma once

#include <array>
#include <cstdint>

namespace wm {
inline constexpr std::uint16_t kWiimoteVendorId = 0x057E;
inline constexpr std::uint16_t kWiimoteProductId = 0x0306;
inline constexpr std::uint16_t kWiimotePlusProductId = 0x0330;
// Every product that speaks the remote's reports: the original and the Plus.
inline constexpr std::array<std::uint16_t, 2> kWiimoteProductIds{kWiimoteProductId, kWiimotePlusProductId};
}  // namespace wm
