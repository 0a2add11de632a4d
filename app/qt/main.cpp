// Kyrrowen: pick a remote, connect, and play the sword.

#include <QTimer>
#include <chrono>

#include <kyrrowen/remote/hid_backend.h>
#include <kyrrowen/remote/hid_device_events.h>
#include <kyrrowen/remote/main_thread_queue.h>
#include "app/program_facts.h"
#include "app/qt/application.h"
#include "app/qt/event_loop_hook.h"
#include "app/qt/main_window.h"
#include "app/qt/quit_signals.h"
#include "app/qt/sound_player.h"

namespace {

// Connecting to the sound server while the window comes up delays it (by
// about 10 ms, measured); a sound asked for sooner connects by itself.
constexpr std::chrono::milliseconds kOpenSoundAfter{250};

}  // namespace

int main(int argc, char* argv[]) {
  kyrrowen::TApplication application(argc, argv);

  // The reader thread's deliveries run on this thread's event loop.
  wm::TwmMainThreadQueue mainThread;
  kyrrowen::InstallEventLoopHook(mainThread, application);

  // Ctrl+C, a logout's SIGTERM or a SIGHUP: the motor stops and the remote
  // is let go before the program ends. Taken in from the start; the call
  // comes from the event loop, once the window is there.
  kyrrowen::TForm1* window = nullptr;
  const kyrrowen::TQuitSignals quitSignals([&window] {
    if (window != nullptr) {
      window->QuitRequested();
    } else {
      kyrrowen::TApplication::quit();
    }
  });

  kyrrowen::TSoundPlayer sound(kyrrowen::kProgramTitle);
  kyrrowen::TForm1 form(mainThread, wm::SystemHidBackend(), sound, wm::SystemHidDeviceEventSource());
  window = &form;
  form.show();
  QTimer::singleShot(kOpenSoundAfter, &application, [&sound] { sound.Open(); });
  return application.exec();
}
