// The main thread's message handling: the program's loop, and the pump that
// handles what is pending in the middle of a handler. Keyboard navigation
// between the controls of `window` (Tab, the arrow keys) goes through
// IsDialogMessage. Main thread only.
#pragma once

#include <windows.h>

namespace kyrrowen {

// Handles messages until WM_QUIT; returns its exit code.
int RunMessageLoop(HWND window);

// Handles every message pending now and returns. A WM_QUIT met here is
// posted again for the loop, and ends the pump.
void DispatchPending(HWND window);

}  // namespace kyrrowen
