/*
 * Sets the names Qt and the desktop use, and overrides event delivery so that a std::exception is
 * reported and its event counts as unhandled; other exception types pass through.
 */
#include "app/application.h"

#include "app/message_boxes.h"

namespace kyrrowen {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("kyrrowen"));
  setApplicationDisplayName(QString::fromUtf8(kApplicationTitle));
  setDesktopFileName(QStringLiteral("kyrrowen"));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowException(error);
    return false;
  }
}

}  // namespace kyrrowen
