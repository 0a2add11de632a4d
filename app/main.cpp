// Kyrrowen: pick a remote, connect, and play the sword.

#include <QMetaObject>
#include <QTimer>
#include <chrono>

#include "app/application.h"
#include "app/main_window.h"
#include "app/message_boxes.h"
#include "app/sound_player.h"
#include "remote/hid_backend.h"
#include "remote/main_thread_queue.h"

namespace {

constexpr std::chrono::milliseconds kOpenSoundAfter{250};

}  // namespace

int main(int argc, char* argv[]) {
  kyrrowen::TApplication application(argc, argv);

  // The reader thread's deliveries run on this thread's event loop.
  wm::TwmMainThreadQueue mainThread;
  mainThread.SetWakeHook([&application, &mainThread] {
    QMetaObject::invokeMethod(&application, [&mainThread] { mainThread.RunPending(); }, Qt::QueuedConnection);
  });

  kyrrowen::TSoundPlayer sound(kyrrowen::kApplicationTitle);
  kyrrowen::TForm1 form(mainThread, wm::SystemHidBackend(), sound);
  form.show();
  // Once the window is up: connecting to the sound server while it comes up
  // delays it (by about 10 ms, measured). A sound asked for sooner connects
  // by itself.
  QTimer::singleShot(kOpenSoundAfter, &application, [&sound] { sound.Open(); });
  return application.exec();
}
