#include "app/qt/window_icon.h"

#include "assets/icon/sword_icon.h"

namespace kyrrowen {

QIcon WindowIcon() { return SwordIcon(); }

}  // namespace kyrrowen
