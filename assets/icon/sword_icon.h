// The program's icon, drawn in code: a glowing blade on a metallic hilt with
// a guard, laid diagonally from the lower left to the upper right.
#pragma once

#include <QIcon>
#include <QImage>

namespace kyrrowen {

// One image of the icon, `size` pixels square, ARGB32 premultiplied on a
// transparent background. Small sizes get a simpler drawing with thicker
// parts so that they still read. Needs no QGuiApplication.
QImage DrawSwordIcon(int size);

// The icon with one image for each of kIconSizes (app/program_facts.h). Needs a
// QGuiApplication.
QIcon SwordIcon();

}  // namespace kyrrowen
