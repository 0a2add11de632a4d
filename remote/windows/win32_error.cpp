#include "remote/windows/win32_error.h"

#include <windows.h>

#include <array>

namespace wm {

TWin32Error Win32Error(unsigned long code) {
  std::array<char, 512> text{};
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text.data(),
                                static_cast<DWORD>(text.size()), nullptr);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) --length;
  if (length == 0) return {code, "error " + std::to_string(code)};
  return {code, std::string(text.data(), length)};
}

TWin32Error LastWin32Error() { return Win32Error(GetLastError()); }

THidError ToHidError(const TWin32Error& cause) { return {static_cast<int>(cause.code), cause.message}; }

}  // namespace wm
