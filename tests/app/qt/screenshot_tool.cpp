// Saves a picture of the main window:
//   screenshot_tool OUTPUT.png              connected to a simulated remote,
//                                           acceleration and battery shown
//   screenshot_tool --no-remote OUTPUT.png  no remote: the empty list says why
//   screenshot_tool --no-access OUTPUT.png  a remote that cannot be opened
//   screenshot_tool --connect-failed OUTPUT.png
//                                           the error box of a Connect whose
//                                           remote would not open
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/qt/application.h"
#include "app/qt/event_loop_hook.h"
#include "app/qt/main_window.h"
#include "tests/sim/simulated_hid_backend.h"

namespace {

// The picture is silent.
class TSilence final : public kyrrowen::TSoundOutput {
 public:
  void Play(const std::string& /*fileName*/) override {}
};

constexpr int kGuardMs = 15000;

enum class TScene { Connected, NoRemote, NoAccess, ConnectFailed };

// Saves the window as it is now; 0 when written.
int Save(QWidget& form, const QString& output) {
  if (form.grab().toImage().save(output)) return 0;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  kyrrowen::TApplication application(argc, argv);
  TScene scene = TScene::Connected;
  if (argc == 3 && std::strcmp(argv[1], "--no-remote") == 0) scene = TScene::NoRemote;
  if (argc == 3 && std::strcmp(argv[1], "--no-access") == 0) scene = TScene::NoAccess;
  if (argc == 3 && std::strcmp(argv[1], "--connect-failed") == 0) scene = TScene::ConnectFailed;
  if (argc != (scene == TScene::Connected ? 2 : 3)) {
    std::fprintf(stderr, "usage: %s [--no-remote | --no-access | --connect-failed] OUTPUT.png\n", argv[0]);
    return 2;
  }
  const QString output = QString::fromLocal8Bit(argv[argc - 1]);

  wmsim::TSimulatedHidBackend backend;
  wm::TwmMainThreadQueue mainThread;
  kyrrowen::InstallEventLoopHook(mainThread, application);
  TSilence sound;

  if (scene == TScene::ConnectFailed) {
    // Listed, then its access taken away before the click.
    backend.AddRemote("/dev/hidraw0");
    kyrrowen::TForm1 form(mainThread, backend, sound);
    form.show();
    backend.SetOpenable("/dev/hidraw0", false);
    int result = 1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      poll.stop();
      result = Save(*box, output);
      box->done(0);
    });
    poll.start(50);
    // The click returns once the box is closed.
    QTimer::singleShot(0, &form, [&] {
      form.Button1->click();
      QCoreApplication::exit(result);
    });
    QTimer::singleShot(kGuardMs, &form, [] {
      std::fprintf(stderr, "no error box came in time\n");
      QCoreApplication::exit(1);
    });
    application.exec();
    return result;
  }

  if (scene != TScene::Connected) {
    if (scene == TScene::NoAccess) {
      backend.AddRemote("/dev/hidraw0");
      backend.SetOpenable("/dev/hidraw0", false);
    }
    kyrrowen::TForm1 form(mainThread, backend, sound);
    form.show();
    return Save(form, output);
  }

  wmsim::TRemoteModel& remote = backend.AddRemote("/dev/hidraw0");
  backend.AddRemote("/dev/hidraw1");
  remote.SetBattery(96);
  // Held a little tilted: about 0.19, -0.27 and 0.92 g.
  wmsim::TSample sample;
  sample.Accel = {133, 121, 152};
  remote.SetSample(sample);

  int result = 1;
  {
    kyrrowen::TForm1 form(mainThread, backend, sound);
    form.CheckBox5->setChecked(true);
    form.show();
    QTimer::singleShot(0, &form, [&form] { form.Button1->click(); });

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      // Calibrated values shown (before the calibration they read 0).
      const QString z = form.Edit3->text();
      if (z.isEmpty() || z == "0" || form.ProgressBar1->value() != remote.Battery()) return;
      poll.stop();
      result = Save(form, output);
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
