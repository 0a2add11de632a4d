// Saves a picture of the main window connected to a simulated remote, with
// acceleration and battery shown: screenshot_tool OUTPUT.png
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

#include "app/application.h"
#include "app/main_window.h"
#include "tests/sim/simulated_hid_backend.h"

namespace {

// The picture is silent.
class TSilence final : public kyrrowen::TSoundOutput {
 public:
  void Play(const std::string& /*fileName*/) override {}
};

constexpr int kGuardMs = 15000;

}  // namespace

int main(int argc, char* argv[]) {
  kyrrowen::TApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
    return 2;
  }
  const QString output = QString::fromLocal8Bit(argv[1]);

  wmsim::TSimulatedHidBackend backend;
  wmsim::TRemoteModel& remote = backend.AddRemote("/dev/hidraw0");
  backend.AddRemote("/dev/hidraw1");
  remote.SetBattery(96);
  // Held a little tilted: about 0.19, -0.27 and 0.92 g.
  wmsim::TSample sample;
  sample.Accel = {133, 121, 152};
  remote.SetSample(sample);

  wm::TwmMainThreadQueue mainThread;
  // The queued call makes RunPending run from the application's event loop, on its thread,
  // whichever thread calls the hook.
  mainThread.SetWakeHook([&application, &mainThread] {
    QMetaObject::invokeMethod(&application, [&mainThread] { mainThread.RunPending(); }, Qt::QueuedConnection);
  });

  TSilence sound;
  // Stays 1 unless the picture is saved, so a run ended by the guard timer fails too; the value
  // exec returns is not used.
  int result = 1;
  {
    // Declared after the queue, the backend and the sound output it is given, so it is destroyed
    // before them.
    kyrrowen::TForm1 form(mainThread, backend, sound);
    form.CheckBox5->setChecked(true);
    form.show();
    // A zero timer fires once exec runs the event loop, so the click comes after the window is
    // shown.
    QTimer::singleShot(0, &form, [&form] { form.Button1->click(); });

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      // Calibrated values shown (before the calibration they read 0).
      const QString z = form.Edit3->text();
      // Both must have arrived: a calibrated value in Edit3 and the simulated battery's 96 in the
      // bar. Until then the next tick looks again.
      if (z.isEmpty() || z == "0" || form.ProgressBar1->value() != remote.Battery()) return;
      poll.stop();
      result = form.grab().toImage().save(output) ? 0 : 1;
      if (result != 0) std::fprintf(stderr, "cannot write %s\n", argv[1]);
      // Clicked after the grab, so whatever it changes in the window is not in the picture.
      form.Button1->click();
      QCoreApplication::exit(result);
    });
    poll.start(50);
    QTimer::singleShot(kGuardMs, &form, [] {
      std::fprintf(stderr, "the window did not fill in time\n");
      QCoreApplication::exit(1);
    });
    application.exec();
  }
  return result;
}
