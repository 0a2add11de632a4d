/*
 * Finds a window's resolution and scales designed lengths to it. WindowDpi asks GetDpiForWindow
 * where user32.dll has it, and falls back on ScreenDpi when the function is absent or returns 0.
 */
#include "app/win32/dpi.h"

#include "app/form1_layout.h"

namespace kyrrowen {
namespace {

template <typename TFunction>
TFunction User32Function(const char* name) {
  const HMODULE user32 = GetModuleHandleA("user32.dll");
  if (user32 == nullptr) return nullptr;
  // Through the generic function type, as GetProcAddress is meant to be used.
  return reinterpret_cast<TFunction>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name)));
}

UINT ScreenDpi() {
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kDesignedDpi;
}

}  // namespace

// MulDiv keeps a 64-bit product and rounds to the nearest: 13 at 144 dpi is 19.5 and becomes 20.
int ScaledForDpi(int designed, UINT dpi) { return MulDiv(designed, static_cast<int>(dpi), kDesignedDpi); }

UINT WindowDpi(HWND window) {
  using TGetDpiForWindow = UINT(WINAPI*)(HWND);
  if (const auto get = User32Function<TGetDpiForWindow>("GetDpiForWindow")) {
    const UINT dpi = get(window);
    if (dpi != 0) return dpi;
  }
  return ScreenDpi();
}

}  // namespace kyrrowen
