// Test support: the HID seam's causes as a failing expectation shows them.
#pragma once

#include <ostream>

#include "remote/hid_backend.h"

namespace wm {

inline void PrintTo(const THidError& error, std::ostream* os) {
  *os << "{" << error.code << ", \"" << error.message << "\"}";
}

inline void PrintTo(const THidSkippedDevice& skipped, std::ostream* os) {
  *os << skipped.path << ": ";
  PrintTo(skipped.error, os);
}

}  // namespace wm
