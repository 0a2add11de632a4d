// The window's icon, made from the images drawn at build time: every size
// there, each pixel as the icon's drawing makes it now.
#include "app/qt/window_icon.h"

#include <QImage>
#include <QPixmap>
#include <QTest>

#include <algorithm>

#include "app/program_facts.h"
#include "assets/icon/sword_icon.h"

class WindowIconTest : public QObject {
  Q_OBJECT

 private slots:
  void offersEachSizeOnce() {
    QList<int> sides;
    for (const QSize& size : kyrrowen::WindowIcon().availableSizes()) {
      QCOMPARE(size.width(), size.height());
      sides.append(size.width());
    }
    std::ranges::sort(sides);
    QCOMPARE(sides, (QList<int>{16, 32, 48, 128}));
  }

  void showsTheDrawing_data() {
    QTest::addColumn<int>("side");
    for (const int side : kyrrowen::kIconSizes) QTest::addRow("%d", side) << side;
  }
  void showsTheDrawing() {
    QFETCH(int, side);
    const QImage shown =
        kyrrowen::WindowIcon().pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage drawn = kyrrowen::DrawSwordIcon(side).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(shown.size(), QSize(side, side));
    QCOMPARE(shown, drawn);
  }
};

QTEST_MAIN(WindowIconTest)
#include "window_icon_test.moc"
