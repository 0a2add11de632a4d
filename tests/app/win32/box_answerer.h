// Reads and answers the message boxes of this process from a thread of its
// own, for the Win32 front end's tests: a box runs its own message loop
// until it is answered.
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/support/watchdog.h"

namespace win32test {

inline std::string WindowText(HWND window) {
  std::array<char, 256> text{};
  GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
  return text.data();
}

inline std::string ClassOf(HWND window) {
  std::array<char, 64> name{};
  GetClassNameA(window, name.data(), static_cast<int>(name.size()));
  return name.data();
}

// What a message box of this process showed.
struct TBox {
  std::string title;
  std::string text;
  bool icon = false;
};

// Answers the first message box of this process with OK, from its own
// thread, and tells what it showed.
class TBoxAnswerer {
 public:
  TBoxAnswerer()
      : FThread([this] {
          const auto deadline = std::chrono::steady_clock::now() + wmtest::kGuard;
          while (std::chrono::steady_clock::now() < deadline) {
            if (const HWND box = FindBox()) {
              // Its controls come a moment after the box itself.
              do {
                Sleep(5);
                Read(box);
              } while (FBox.text.empty() && std::chrono::steady_clock::now() < deadline);
              PostMessageA(box, WM_COMMAND, IDOK, 0);
              FAnswered = true;
              return;
            }
            Sleep(5);
          }
        }) {}
  ~TBoxAnswerer() {
    if (FThread.joinable()) FThread.join();
  }
  TBoxAnswerer(const TBoxAnswerer&) = delete;
  TBoxAnswerer& operator=(const TBoxAnswerer&) = delete;

  // Waits for the answer; false when no box came.
  bool Join() {
    FThread.join();
    return FAnswered;
  }
  const TBox& Box() const { return FBox; }
  bool Answered() const { return FAnswered.load(); }

 private:
  static HWND FindBox() {
    struct TSearch {
      HWND found = nullptr;
    } search;
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          DWORD process = 0;
          GetWindowThreadProcessId(window, &process);
          if (process != GetCurrentProcessId() || ClassOf(window) != "#32770" || !IsWindowVisible(window) ||
              WindowText(window).empty()) {
            return TRUE;
          }
          reinterpret_cast<TSearch*>(data)->found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  void Read(HWND box) {
    FBox = {};
    FBox.title = WindowText(box);
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      if (ClassOf(child) != "Static") continue;
      if ((GetWindowLongPtrA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        FBox.icon = FBox.icon || SendMessageA(child, STM_GETICON, 0, 0) != 0;
      } else if (!WindowText(child).empty()) {
        FBox.text = WindowText(child);
      }
    }
  }

  TBox FBox;
  std::atomic<bool> FAnswered{false};
  std::thread FThread;
};

}  // namespace win32test
