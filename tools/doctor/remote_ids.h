// The ids a Wii Remote shows on the HID layer, for the doctor.
#pragma once

#include <algorithm>
#include <cstdint>

#include <kyrrowen/remote/wm_device_ids.h>

namespace doctor {

using wm::kWiimotePlusProductId;
using wm::kWiimoteProductId;
using wm::kWiimoteVendorId;
// The Bluetooth bus in HID_ID.
inline constexpr std::uint16_t kBusBluetooth = 0x0005;

constexpr bool IsWiimoteProduct(std::uint32_t product) {
  return std::ranges::find(wm::kWiimoteProductIds, product) != wm::kWiimoteProductIds.end();
}

}  // namespace doctor
