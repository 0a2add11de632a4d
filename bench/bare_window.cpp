// The baseline of the window rows: the bare window, and nothing behind it.
#include <QApplication>

#include "bench/bare_controls.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  kybench::TBareWindow window;
  window.Show();
  return application.exec();
}
