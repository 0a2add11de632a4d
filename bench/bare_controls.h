// A bare Qt window with the program's controls at their places and a
// one-second timer, and nothing behind them: the baseline of the window rows.
#pragma once

#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

namespace kybench {

class TBareWindow {
 public:
  TBareWindow();
  void Show() { FWindow.show(); }
  // The first acceleration box.
  QLineEdit& FirstBox() { return *FFirstBox; }

 private:
  QWidget FWindow;
  std::vector<std::unique_ptr<QWidget>> FControls;  // released before their window
  QLineEdit* FFirstBox = nullptr;
  QTimer FTimer;
  int FTicks = 0;
};

}  // namespace kybench
