// ListBox1's placeholder on the offscreen platform: painted only while the
// list is empty, in the palette's placeholder colour, wrapped inside the
// box, and never an entry.
#include "app/qt/list_box.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QTest>

#include <memory>

using kyrrowen::TListBox;

namespace {

// Must stay too long for one line of the 201-pixel box, since the wrapping check needs at least
// two lines.
const QString kText = QStringLiteral("Nothing here yet, and a second line's worth of words after it.");

// A box of ListBox1's size with a white base, black text and a pure red
// placeholder colour, shown.
std::unique_ptr<TListBox> Box(const QString& placeholder, const QStringList& entries = {}) {
  auto box = std::make_unique<TListBox>();
  QPalette palette = box->palette();
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Text, Qt::black);
  palette.setColor(QPalette::PlaceholderText, Qt::red);
  box->setPalette(palette);
  box->resize(201, 57);
  box->addItems(entries);
  box->SetPlaceholder(placeholder);
  box->show();
  return box;
}

// Grabs the viewport alone, so the frame around it never counts as ink. The fixed pixel format
// lets two grabs be compared directly.
QImage Viewport(const TListBox& box) { return box.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The pixels that are not the base colour.
QRect Ink(const QImage& image, int* reddish = nullptr, int* other = nullptr) {
  // Starts null, and uniting a null rectangle with a pixel gives just that pixel. A null result
  // therefore means that every pixel had the base colour.
  QRect ink;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c == Qt::white) continue;
      ink |= QRect(x, y, 1, 1);
      // Antialiased edges of red text on white keep red on top, for example (255, 128, 128), and
      // count as reddish. Black and grey have equal channels and count as other.
      const bool red = c.red() > c.green() && c.red() > c.blue();
      if (red && reddish != nullptr) ++*reddish;
      if (!red && other != nullptr) ++*other;
    }
  }
  return ink;
}

}  // namespace

// QTest::qExec runs each private slot as a test of its own. Each one builds its boxes through Box,
// so no state passes between them.
class ListBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void emptyBoxPaintsThePlaceholderInItsColourWrappedInside() {
    const auto box = Box(kText);
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    int reddish = 0;
    int other = 0;
    const QImage image = Viewport(*box);
    const QRect ink = Ink(image, &reddish, &other);
    QVERIFY2(reddish > 20, qPrintable(QString::number(reddish)));
    // A single black or grey pixel would mean that some of the text was drawn in another colour
    // than the placeholder's.
    QCOMPARE(other, 0);
    // Two lines or more, none of them past the box's sides.
    QVERIFY2(ink.height() > box->fontMetrics().height(), qPrintable(QString::number(ink.height())));
    // The one-pixel inset makes text that touches or is cut off at an edge fail, because its ink
    // would reach the outermost pixels.
    QVERIFY(image.rect().adjusted(1, 1, -1, -1).contains(ink));
    // The box itself holds nothing.
    QCOMPARE(box->count(), 0);
    QCOMPARE(box->currentRow(), -1);
  }

  void emptyTextPaintsNothing() {
    const auto box = Box(QString());
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QVERIFY(Ink(Viewport(*box)).isNull());
  }

  void clickingThePlaceholderSelectsNothing() {
    const auto box = Box(kText);
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->PlaceholderRect().center());
    // In a list with entries, Down would move to a row; here there must be none to move to.
    QTest::keyClick(box.get(), Qt::Key_Down);
    QCOMPARE(box->count(), 0);
    QCOMPARE(box->currentRow(), -1);
    QVERIFY(box->selectedItems().isEmpty());
  }

  void goesAsSoonAsTheListHasAnEntryAndComesBackWhenItIsEmptied() {
    const auto box = Box(kText);
    // The reference picture: the same entry in a box that never had a placeholder.
    const auto plain = Box(QString(), {QStringLiteral("/dev/hidraw0")});
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QVERIFY(QTest::qWaitForWindowExposed(plain.get()));
    const QImage withPlaceholder = Viewport(*box);

    box->addItem(QStringLiteral("/dev/hidraw0"));
    QApplication::processEvents();
    // Whole images are compared, so even one leftover placeholder pixel fails the test.
    QCOMPARE(Viewport(*box), Viewport(*plain));

    box->clear();
    QApplication::processEvents();
    QCOMPARE(Viewport(*box), withPlaceholder);
  }

  void settingItAgainRepaints() {
    const auto box = Box(QString());
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    box->SetPlaceholder(kText);
    QCOMPARE(box->Placeholder(), kText);
    QVERIFY(!Ink(Viewport(*box)).isNull());
    box->SetPlaceholder(QString());
    QVERIFY(Ink(Viewport(*box)).isNull());
  }
};

int main(int argc, char** argv) {
  // Widgets need a QApplication, so it is made before the tests run.
  QApplication app(argc, argv);
  app.setAttribute(Qt::AA_Use96Dpi, true);
  ListBoxTest test;
  // qExec returns the number of failed tests, so the exit code is zero only when none failed.
  return QTest::qExec(&test, argc, argv);
}

#include "list_box_test.moc"
