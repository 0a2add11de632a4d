// The application object: what escapes an event handler is shown in the
// error box instead of ending the program.
#pragma once

#include <QApplication>

namespace kyrrowen {

class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace kyrrowen
