#include <kyrrowen/remote/windows/win32_device_events.h>

#include <dbt.h>
extern "C" {
#include <hidsdi.h>
}

#include <cstddef>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include <kyrrowen/remote/windows/win32_device_path.h>
#include <kyrrowen/remote/windows/win32_error.h>
#include <kyrrowen/remote/windows/win32_handle.h>

namespace wm {
namespace {

constexpr wchar_t kWindowClass[] = L"KyrrowenDeviceNotices";

// Auto-reset, not signalled, unnamed.
TUniqueHandle AutoResetEvent() { return TUniqueHandle(CreateEventW(nullptr, FALSE, FALSE, nullptr)); }

std::string Narrow(const wchar_t* text, std::size_t length) {
  std::string narrow;
  narrow.reserve(length);
  // Device paths are ASCII; anything else would not match the listing anyway.
  for (std::size_t i = 0; i < length && text[i] != L'\0'; ++i) {
    narrow.push_back(text[i] < 0x80 ? static_cast<char>(text[i]) : '?');
  }
  return narrow;
}

}  // namespace

std::optional<THidDeviceNotice> DeviceChangeNotice(WPARAM event, LPARAM data) {
  if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return std::nullopt;
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
  if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return std::nullopt;
  constexpr std::size_t kNameAt = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
  if (header->dbch_size <= kNameAt) return std::nullopt;
  const auto* device = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
  const std::string path = DevicePathForm(Narrow(device->dbcc_name, (header->dbch_size - kNameAt) / sizeof(wchar_t)));
  if (path.empty()) return std::nullopt;
  return THidDeviceNotice{event == DBT_DEVICEARRIVAL ? THidDeviceChange::Added : THidDeviceChange::Removed, path};
}

struct TWin32DeviceEvents::TState {
  // Shared by the window's thread (which adds), the watcher thread (which
  // takes) and the main thread (which reads the failure at construction).
  std::mutex Mutex;
  std::deque<THidDeviceNotice> Notices;
  std::string Failure;

  const TUniqueHandle NoticeCame = AutoResetEvent();
  // One Interrupt ends one wait, now or the next one.
  const TUniqueHandle Interrupted = AutoResetEvent();
  DWORD WindowThreadId = 0;
  std::thread WindowThread;

  void Add(THidDeviceNotice notice) {
    {
      const std::lock_guard lock(Mutex);
      Notices.push_back(std::move(notice));
    }
    SetEvent(NoticeCame.get());
  }

  void Fail(std::string why) {
    {
      const std::lock_guard lock(Mutex);
      Failure = std::move(why);
    }
    SetEvent(NoticeCame.get());
  }

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_DEVICECHANGE) {
      auto* state = reinterpret_cast<TState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (state != nullptr) {
        if (auto notice = DeviceChangeNotice(w, l)) state->Add(std::move(*notice));
      }
      return TRUE;
    }
    return DefWindowProcW(window, message, w, l);
  }

  // The window's thread: makes its message queue and says so, then makes
  // the window and registers it, which under wine may wait for its device
  // service to start; then pumps until WM_QUIT. Once registered it asks for
  // a listing (Missed), for what came before the registration.
  void Pump(std::promise<void>& queueMade) {
    WindowThreadId = GetCurrentThreadId();
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    queueMade.set_value();

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      Fail("cannot register the window class for device notices: " + LastWin32Error().message);
      return;
    }
    const HWND window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (window == nullptr) {
      Fail("cannot make the window for device notices: " + LastWin32Error().message);
      return;
    }
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    HidD_GetHidGuid(&filter.dbcc_classguid);
    const HDEVNOTIFY registration = RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (registration == nullptr) {
      Fail("cannot register for device notices: " + LastWin32Error().message);
    } else {
      Add({THidDeviceChange::Missed, {}});
      while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
      UnregisterDeviceNotification(registration);
    }
    DestroyWindow(window);
  }
};

TWin32DeviceEvents::TWin32DeviceEvents() : FState(std::make_unique<TState>()) {
  TState& s = *FState;
  if (!s.NoticeCame || !s.Interrupted) {
    s.Fail("cannot make the events for device notices: " + LastWin32Error().message);
    return;
  }
  std::promise<void> queueMade;
  std::future<void> made = queueMade.get_future();
  s.WindowThread = std::thread([&s, queueMade = std::move(queueMade)]() mutable { s.Pump(queueMade); });
  made.wait();
}

TWin32DeviceEvents::~TWin32DeviceEvents() {
  TState& s = *FState;
  if (!s.WindowThread.joinable()) return;
  // Posted only after the thread made its queue, so GetMessage finds it
  // once the registration is done; a thread that failed ends by itself.
  PostThreadMessageW(s.WindowThreadId, WM_QUIT, 0, 0);
  s.WindowThread.join();
}

THidDeviceWait TWin32DeviceEvents::WaitNext() {
  TState& s = *FState;
  for (;;) {
    {
      const std::lock_guard lock(s.Mutex);
      if (!s.Failure.empty()) return {THidDeviceWaitStatus::Failed, {}, s.Failure};
      if (!s.Notices.empty()) {
        THidDeviceNotice notice = std::move(s.Notices.front());
        s.Notices.pop_front();
        return {THidDeviceWaitStatus::Notice, std::move(notice), {}};
      }
    }
    const HANDLE waits[] = {s.Interrupted.get(), s.NoticeCame.get()};
    const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (woken == WAIT_OBJECT_0) return {THidDeviceWaitStatus::Interrupted, {}, {}};
    if (woken != WAIT_OBJECT_0 + 1) s.Fail("cannot wait for device notices: " + LastWin32Error().message);
  }
}

void TWin32DeviceEvents::Interrupt() { SetEvent(FState->Interrupted.get()); }

std::unique_ptr<THidDeviceEventSource> SystemHidDeviceEventSource() { return std::make_unique<TWin32DeviceEvents>(); }

}  // namespace wm
