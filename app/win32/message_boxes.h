// The program's message boxes on Windows, captioned with the program's
// title, each with one OK button. Main thread only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace kyrrowen {

// Modal to `owner` (none: to the program's thread), no icon.
void ShowMessage(const std::string& text, HWND owner = nullptr);

// The error box: the same with an error icon.
void ShowError(const std::string& text, HWND owner = nullptr);

// Runs a window message's `handling` and returns its result. Nothing may
// unwind through the system's frames: what it throws is shown in the error
// box owned by `owner`, as the logic's handler shows its own, and 0 is
// returned.
LRESULT HandledOrShown(HWND owner, const std::function<LRESULT()>& handling);

}  // namespace kyrrowen
