/*
 * Builds plain Qt widgets from the designed form's table inside a fixed-size window, then starts a
 * timer whose handler only counts. The constructor does all of it, so Show() and FirstBox() work
 * on a finished window. As with any QWidget, a QApplication must exist first.
 */
#include "bench/bare_controls.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <utility>

#include "app/form1_layout.h"

namespace kybench {
namespace {

template <class T>
T* Place(std::vector<std::unique_ptr<QWidget>>& controls, QWidget* parent, const kyrrowen::TDesignedRect& r) {
  auto control = std::make_unique<T>(parent);
  control->setGeometry(r.Left, r.Top, r.Width, r.Height);
  // Taken before the move, which leaves `control` null. Each widget has both a Qt parent and an
  // owner in this vector; deleting it through the vector first removes it from the parent's
  // children, so it is not deleted twice.
  T* const placed = control.get();
  controls.push_back(std::move(control));
  return placed;
}

}  // namespace

TBareWindow::TBareWindow() {
  using kyrrowen::TControlKind;
  FWindow.setWindowTitle(QStringLiteral("Bare window"));
  FWindow.setFixedSize(kyrrowen::kFormClientWidth, kyrrowen::kFormClientHeight);
  for (const kyrrowen::TDesignedControl* designed : kyrrowen::kForm1Controls) {
    const QString text = QString::fromUtf8(designed->Text);
    switch (designed->Kind) {
      case TControlKind::Label:
        Place<QLabel>(FControls, &FWindow, designed->Rect)->setText(text);
        break;
      case TControlKind::Button:
        Place<QPushButton>(FControls, &FWindow, designed->Rect)->setText(text);
        break;
      case TControlKind::ListBox:
        Place<QListWidget>(FControls, &FWindow, designed->Rect);
        break;
      case TControlKind::ProgressBar:
        Place<QProgressBar>(FControls, &FWindow, designed->Rect)->setTextVisible(false);
        break;
      case TControlKind::Edit: {
        QLineEdit* const box = Place<QLineEdit>(FControls, &FWindow, designed->Rect);
        // Table order decides: later Edit entries leave the pointer alone.
        if (FFirstBox == nullptr) FFirstBox = box;
        break;
      }
      case TControlKind::CheckBox:
        Place<QCheckBox>(FControls, &FWindow, designed->Rect)->setText(text);
        break;
    }
  }
  QObject::connect(&FTimer, &QTimer::timeout, [this] { ++FTicks; });
  FTimer.start(1000);
}

}  // namespace kybench
