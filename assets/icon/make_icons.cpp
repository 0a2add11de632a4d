// Writes the program's icon as PNG files, <folder>/kyrrowen-<size>.png for
// each of its sizes.
// Usage: make_icons <output folder>

#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

#include "app/program_facts.h"
#include "assets/icon/sword_icon.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argc > 0 ? argv[0] : "make_icons");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "make_icons: cannot create %s\n", argv[1]);
    return 1;
  }
  for (const int size : kyrrowen::kIconSizes) {
    const QString path = QDir(folder).filePath(QStringLiteral("kyrrowen-%1.png").arg(size));
    if (!kyrrowen::DrawSwordIcon(size).save(path, "PNG")) {
      std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
