// Test support in the test machine: whether the system's listing gives a
// remote (either product) at `path` now.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <kyrrowen/remote/hid_backend.h>
#include <kyrrowen/remote/wm_device_ids.h>

namespace vmtest {

inline bool Listed(const std::string& path) {
  std::vector<wm::THidSkippedDevice> skipped;
  const auto list = wm::SystemHidBackend().ListDevices(wm::kWiimoteVendorId, wm::kWiimoteProductIds, skipped);
  return std::ranges::find(list, path) != list.end();
}

}  // namespace vmtest
