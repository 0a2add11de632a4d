/*
 * Both kinds of box run through ShowBox, whose exec() blocks the caller in a nested event loop, so
 * timers and queued calls still run while a box is open.
 */
#include "app/message_boxes.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace kyrrowen {
namespace {

void ShowBox(QMessageBox::Icon icon, const QString& text, QWidget* parent) {
  QString title = QGuiApplication::applicationDisplayName();
  // Covers an application object without a display name.
  if (title.isEmpty()) title = kApplicationTitle;
  QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace

void ShowMessage(const QString& text, QWidget* parent) { ShowBox(QMessageBox::NoIcon, text, parent); }

void ShowException(const std::exception& error, QWidget* parent) {
  ShowBox(QMessageBox::Critical, QString::fromUtf8(error.what()), parent);
}

}  // namespace kyrrowen
