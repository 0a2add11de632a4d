// The program's message boxes, captioned with the application title. Main
// thread only.
#pragma once

#include <QString>
#include <exception>

class QWidget;

namespace kyrrowen {

// Modal, one OK button, no icon.
void ShowMessage(const QString& text, QWidget* parent = nullptr);

// The error box: modal, an error icon and one OK button.
void ShowError(const QString& text, QWidget* parent = nullptr);

// The default error handler: the error's text in the error box.
void ShowException(const std::exception& error, QWidget* parent = nullptr);

}  // namespace kyrrowen
