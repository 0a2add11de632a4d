// Kyrrowen on Windows: pick a remote, connect, and play the sword.

#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>

#include <kyrrowen/remote/hid_backend.h>
#include <kyrrowen/remote/hid_device_events.h>
#include <kyrrowen/remote/main_thread_queue.h>
#include "app/win32/main_window.h"
#include "app/win32/message_boxes.h"
#include "app/win32/message_loop.h"
#include "app/win32/sound_player.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int showCommand) {
  // The version 6 controls that the manifest asks for, the progress bar among them.
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS;
  InitCommonControlsEx(&controls);

  // The reader thread's deliveries run on this thread, woken by the window.
  wm::TwmMainThreadQueue mainThread;
  kyrrowen::TPlaySoundOutput sound;
  try {
    kyrrowen::TForm1 form(instance, mainThread, wm::SystemHidBackend(), sound, wm::SystemHidDeviceEventSource());
    ShowWindow(form.Handle(), showCommand);
    UpdateWindow(form.Handle());
    return kyrrowen::RunMessageLoop(form.Handle());
  } catch (const std::exception& error) {
    kyrrowen::ShowError(error.what());
    return 1;
  }
}
