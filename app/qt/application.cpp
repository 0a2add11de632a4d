/*
 * Wraps Qt's event delivery in a try block. Only what derives from std::exception is caught;
 * anything else passes on to the caller.
 */
#include "app/qt/application.h"

#include "app/program_facts.h"
#include "app/qt/message_boxes.h"

namespace kyrrowen {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("kyrrowen"));
  setApplicationDisplayName(QString::fromUtf8(kProgramTitle));
  setDesktopFileName(QStringLiteral("kyrrowen"));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowException(error);
    // Tells Qt that the event was not handled.
    return false;
  }
}

}  // namespace kyrrowen
