#include "bench/bare_controls.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <utility>

namespace kybench {
namespace {

template <class T>
T* Place(std::vector<std::unique_ptr<QWidget>>& controls, QWidget* parent, int left, int top, int width,
         int height) {
  auto control = std::make_unique<T>(parent);
  control->setGeometry(left, top, width, height);
  T* const placed = control.get();
  controls.push_back(std::move(control));
  return placed;
}

}  // namespace

TBareWindow::TBareWindow() {
  FWindow.setWindowTitle(QStringLiteral("Bare window"));
  FWindow.setFixedSize(344, 137);
  for (const auto& [text, top] : {std::pair{"Acceleration X:", 16}, {"Acceleration Y:", 56}, {"Acceleration Z:", 96}}) {
    Place<QLabel>(FControls, &FWindow, 216, top, 72, 13)->setText(QString::fromUtf8(text));
  }
  Place<QLabel>(FControls, &FWindow, 8, 82, 36, 13)->setText(QStringLiteral("Battery:"));
  Place<QPushButton>(FControls, &FWindow, 120, 104, 89, 25)->setText(QStringLiteral("Connect"));
  Place<QListWidget>(FControls, &FWindow, 8, 16, 201, 57);
  auto* const bar = Place<QProgressBar>(FControls, &FWindow, 64, 80, 145, 17);
  bar->setTextVisible(false);
  for (const int top : {32, 72, 112}) {
    QLineEdit* const box = Place<QLineEdit>(FControls, &FWindow, 216, top, 121, 21);
    if (FFirstBox == nullptr) FFirstBox = box;
  }
  Place<QCheckBox>(FControls, &FWindow, 8, 112, 105, 17)->setText(QStringLiteral("Rumble on swing"));
  QObject::connect(&FTimer, &QTimer::timeout, [this] { ++FTicks; });
  FTimer.start(1000);
}

}  // namespace kybench
