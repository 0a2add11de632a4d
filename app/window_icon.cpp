#include "app/window_icon.h"

namespace kyrrowen {

QIcon WindowIcon() { return QIcon(); }

}  // namespace kyrrowen
