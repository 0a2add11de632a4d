// Kyrrowen: pick a remote, connect, and play the sword.

#include <QMetaObject>

#include "app/application.h"
#include "app/main_window.h"
#include "app/message_boxes.h"
#include "app/sound_player.h"
#include "remote/hid_backend.h"
#include "remote/main_thread_queue.h"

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
  return application.exec();
}
