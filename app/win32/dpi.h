// The window's pixels per inch and what scales with them. GetDpiForWindow
// (Windows 10 1607 on) is looked up by name in user32.dll; without it the
// screen's resolution serves. Main thread.
#pragma once

#include <windows.h>

namespace kyrrowen {

// `designed`, a length at 96 pixels per inch, at `dpi`, rounded.
int ScaledForDpi(int designed, UINT dpi);

// The pixels per inch of the screen `window` is on.
UINT WindowDpi(HWND window);

}  // namespace kyrrowen
