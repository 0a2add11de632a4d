/*
 * Message and error boxes differ only in their icon and share ShowBox; an exception's text is read
 * as UTF-8 and shown as an error.
 */
#include "app/qt/message_boxes.h"

#include <QGuiApplication>
#include <QMessageBox>

#include "app/program_facts.h"

namespace kyrrowen {
namespace {

void ShowBox(QMessageBox::Icon icon, const QString& text, QWidget* parent) {
  QString title = QGuiApplication::applicationDisplayName();
  if (title.isEmpty()) title = QString::fromUtf8(kProgramTitle);
  QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
  // Returns once the box is closed; until then a nested event loop keeps timers and queued calls
  // running.
  box.exec();
}

}  // namespace

void ShowMessage(const QString& text, QWidget* parent) { ShowBox(QMessageBox::NoIcon, text, parent); }

void ShowError(const QString& text, QWidget* parent) { ShowBox(QMessageBox::Critical, text, parent); }

void ShowException(const std::exception& error, QWidget* parent) { ShowError(QString::fromUtf8(error.what()), parent); }

}  // namespace kyrrowen
