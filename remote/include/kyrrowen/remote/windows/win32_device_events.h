// The Windows source of device notices: WM_DEVICECHANGE for the HID class's
// device interfaces, registered with RegisterDeviceNotificationW on a
// message-only window. The window lives on a thread of the source's own,
// which pumps its messages, so that notices come whether or not the
// program's main thread pumps. The registration is made on that thread
// (under wine it may wait seconds for the device service); once it is
// made, a Missed notice asks for a listing, for what came meanwhile.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>

#include <kyrrowen/remote/hid_device_events.h>

namespace wm {

class TWin32DeviceEvents final : public THidDeviceEventSource {
 public:
  // Main thread. Returns at once; should the registration fail, WaitNext
  // fails from then on, saying why.
  TWin32DeviceEvents();
  ~TWin32DeviceEvents() override;
  TWin32DeviceEvents(const TWin32DeviceEvents&) = delete;
  TWin32DeviceEvents& operator=(const TWin32DeviceEvents&) = delete;

  // Watcher thread: the notices in the order they came, each once; first a
  // Missed once registered.
  THidDeviceWait WaitNext() override;
  void Interrupt() override;

 private:
  struct TState;
  const std::unique_ptr<TState> FState;
};

// The notice for one WM_DEVICECHANGE (its wParam and lParam): arrival and
// removal of a device interface, the path in the listing's form; nothing
// for the other events and other kinds of device.
std::optional<THidDeviceNotice> DeviceChangeNotice(WPARAM event, LPARAM data);

}  // namespace wm
