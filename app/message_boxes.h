// The program's message boxes, captioned with the application title.
#pragma once

#include <QString>
#include <exception>

class QWidget;

namespace kyrrowen {

inline constexpr const char* kApplicationTitle = "Kyrrowen";

// Modal, one OK button, no icon.
void ShowMessage(const QString& text, QWidget* parent = nullptr);

// The default error handler: a modal box with the error's text, an error
// icon and one OK button.
void ShowException(const std::exception& error, QWidget* parent = nullptr);

// Runs `handler`, showing what it throws in the error box.
template <class F>
void RunHandler(F&& handler, QWidget* parent = nullptr) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowException(error, parent);
  }
}

}  // namespace kyrrowen
