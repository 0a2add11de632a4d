// The baseline of the window rows: a bare Qt window with the program's
// controls at their places and a one-second timer, and nothing behind them.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

namespace {

using TControls = std::vector<std::unique_ptr<QWidget>>;

template <class T>
T* Place(TControls& controls, QWidget* parent, int left, int top, int width, int height) {
  auto control = std::make_unique<T>(parent);
  control->setGeometry(left, top, width, height);
  T* const placed = control.get();
  controls.push_back(std::move(control));
  return placed;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QWidget window;
  TControls controls;  // released before their window
  window.setWindowTitle(QStringLiteral("Bare window"));
  window.setFixedSize(344, 137);
  for (const auto& [text, top] : {std::pair{"Acceleration X:", 16}, {"Acceleration Y:", 56}, {"Acceleration Z:", 96}}) {
    Place<QLabel>(controls, &window, 216, top, 72, 13)->setText(QString::fromUtf8(text));
  }
  Place<QLabel>(controls, &window, 8, 82, 36, 13)->setText(QStringLiteral("Battery:"));
  Place<QPushButton>(controls, &window, 120, 104, 89, 25)->setText(QStringLiteral("Connect"));
  Place<QListWidget>(controls, &window, 8, 16, 201, 57);
  auto* const bar = Place<QProgressBar>(controls, &window, 64, 80, 145, 17);
  bar->setTextVisible(false);
  for (const int top : {32, 72, 112}) Place<QLineEdit>(controls, &window, 216, top, 121, 21);
  Place<QCheckBox>(controls, &window, 8, 112, 105, 17)->setText(QStringLiteral("Rumble on swing"));
  QTimer timer;
  int ticks = 0;
  QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
  timer.start(1000);
  window.show();
  return application.exec();
}
