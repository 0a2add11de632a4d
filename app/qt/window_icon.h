// The program's icon for its window.
#pragma once

#include <QIcon>

namespace kyrrowen {

QIcon WindowIcon();

}  // namespace kyrrowen
