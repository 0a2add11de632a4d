// The program's message boxes on Windows, captioned with the program's
// title, each with one OK button. Main thread only.
#pragma once

#include <windows.h>

#include <string>

namespace kyrrowen {

// Modal to `owner` (none: to the program's thread), no icon.
void ShowMessage(const std::string& text, HWND owner = nullptr);

// The error box: the same with an error icon.
void ShowError(const std::string& text, HWND owner = nullptr);

}  // namespace kyrrowen
