// The cause of a failed Windows call in the HID seam's terms: the system's
// error code (a GetLastError value) and its text.
#pragma once

#include <kyrrowen/remote/hid_backend.h>

namespace wm {

// The cause for `code`, with the system's own text without line breaks (or
// "error N" when the system has none).
THidError Win32Error(unsigned long code);

// The calling thread's last error (GetLastError), read at once.
THidError LastWin32Error();

}  // namespace wm
