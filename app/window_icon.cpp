/*
 * Supplies the window's icon by passing on what SwordIcon returns.
 */
#include "app/window_icon.h"

#include "app/icon/sword_icon.h"

namespace kyrrowen {

QIcon WindowIcon() { return SwordIcon(); }

}  // namespace kyrrowen
