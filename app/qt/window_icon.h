// The program's icon for its window, from the images drawn at build time.
// Main thread; needs a QGuiApplication.
#pragma once

#include <QIcon>

namespace kyrrowen {

QIcon WindowIcon();

}  // namespace kyrrowen
