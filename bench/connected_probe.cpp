// The program's window, sound and remote component, connected to a
// simulated remote that sends 100 reports a second, so that the program's
// cost while connected can be measured from outside. Prints "connected"
// once the window shows the remote's values; runs until it is killed.
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <vector>

#include "app/program_facts.h"
#include "app/qt/application.h"
#include "app/qt/event_loop_hook.h"
#include "app/qt/main_window.h"
#include "app/qt/sound_player.h"
#include "tests/sim/simulated_hid_backend.h"

int main(int argc, char* argv[]) {
  kyrrowen::TApplication application(argc, argv);
  wmsim::TSimulatedHidBackend backend;
  wmsim::TRemoteModel& remote = backend.AddRemote("/dev/hidraw0");
  remote.SetBattery(96);
  // Held in a hand that moves a little: every tick's report differs from
  // the last, so one comes every 10 ms, and no swing ever starts.
  std::vector<wmsim::TSample> hand(8);
  for (std::size_t i = 0; i < hand.size(); ++i) {
    hand[i].Accel = {static_cast<std::uint8_t>(130 + i), 128, 152};
  }
  remote.SetScript(hand, /*loop=*/true);

  wm::TwmMainThreadQueue mainThread;
  kyrrowen::InstallEventLoopHook(mainThread, application);
  kyrrowen::TSoundPlayer sound(kyrrowen::kProgramTitle);
  kyrrowen::TForm1 form(mainThread, backend, sound);
  form.show();
  sound.Open();
  QTimer::singleShot(0, &form, [&form] { form.Button1->click(); });
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    const QString z = form.Edit3->text();
    if (z.isEmpty() || z == "0") return;
    poll.stop();
    std::puts("connected");
    std::fflush(stdout);
  });
  poll.start(20);
  return application.exec();
}
