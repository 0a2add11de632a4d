/*
 * Turns Windows error codes into a number with readable text, cutting the line ends and spaces
 * that FormatMessageA leaves behind.
 */
#include <kyrrowen/remote/windows/win32_error.h>

#include <windows.h>

#include <array>

namespace wm {

THidError Win32Error(unsigned long code) {
  std::array<char, 512> text{};
  DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                     MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text.data(), static_cast<DWORD>(text.size()), nullptr);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) --length;
  const int number = static_cast<int>(code);
  // Zero covers both a failed lookup and a text of blanks only; code 1234 would then read "error
  // 1234".
  if (length == 0) return {number, "error " + std::to_string(code)};
  return {number, std::string(text.data(), length)};
}

THidError LastWin32Error() { return Win32Error(GetLastError()); }

}  // namespace wm
