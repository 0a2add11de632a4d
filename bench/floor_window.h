// What the two floors of the connected row share: the bare window, whose
// first box shows the newest report at most every 33 ms, each a new text.
#pragma once

#include <QApplication>
#include <QString>
#include <QTimer>

#include <cstdio>

#include "bench/bare_controls.h"

namespace kybench {

// Main thread. Shows the window, prints "connected" and runs the event loop
// until the process is killed; `newest()` is the newest report's number.
template <class TNewest>
int RunFloorWindow(QApplication& application, const TNewest& newest) {
  TBareWindow window;
  window.Show();
  // A hand that moves a little: eight values in turn, as the probe's remote.
  QTimer pace;
  QObject::connect(&pace, &QTimer::timeout,
                   [&] { window.FirstBox().setText(QString::number(0.5 + (newest() % 8) / 26.0, 'g', 15)); });
  pace.start(33);
  std::puts("connected");
  std::fflush(stdout);
  return application.exec();
}

}  // namespace kybench
