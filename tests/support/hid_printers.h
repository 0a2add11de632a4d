// Test support: the HID seam's causes as a failing expectation shows them.
#pragma once

#include <ostream>

#include <kyrrowen/remote/hid_backend.h>

namespace wm {

inline void PrintTo(const THidError& error, std::ostream* os) {
  *os << "{" << error.code << ", \"" << error.message << "\"}";
}

inline void PrintTo(const THidSkippedDevice& skipped, std::ostream* os) {
  *os << skipped.path << ": ";
  PrintTo(skipped.error, os);
}

inline void PrintTo(const THidDeviceInfo& device, std::ostream* os) {
  *os << "{" << device.path << ", 0x" << std::hex << device.productId << std::dec << ", \"" << device.name << "\", \""
      << device.address << "\"}";
}

}  // namespace wm
