// The cause of a failed Windows call: the system's error code and its text.
#pragma once

#include <string>

#include "remote/hid_backend.h"

namespace wm {

struct TWin32Error {
  unsigned long code = 0;  // a GetLastError value; 0 while nothing failed
  std::string message;     // the system's text for it, without line breaks
};

// The cause for `code`, with the system's own text (or "error N" when the
// system has none).
TWin32Error Win32Error(unsigned long code);

// The calling thread's last error (GetLastError), read at once.
TWin32Error LastWin32Error();

// The same cause in the HID seam's terms.
THidError ToHidError(const TWin32Error& cause);

}  // namespace wm
