// The main window as a real Qt window, with simulated remotes behind the
// component and a sound output that records what it was asked to play.
#include "app/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "tests/sim/remote_model.h"
#include "tests/sim/simulated_hid_backend.h"
#include "tests/support/watchdog.h"

using kyrrowen::TForm1;
using wmsim::TBytes;
using wmsim::TRemoteModel;
using wmsim::TSample;

namespace {

// Guard for every wait on the remote or the event loop; never a measure.
constexpr int kGuardMs = 15000;

constexpr const char* kFirstPath = "/dev/hidraw3";
constexpr const char* kSecondPath = "/dev/hidraw7";

// Raw acceleration with the default calibration (zero 128, one g 154):
// at rest with every axis below 1 g, and a swing of 53/26 g on x.
constexpr std::array<std::uint8_t, 3> kRest{128, 128, 150};
// On x this reads (181 - 128) / 26, about 2.04 g, while the largest axis of kRest is z with (150 -
// 128) / 26, about 0.85 g. Scripts that put the two side by side therefore cross 1 g exactly where
// a swing is meant.
constexpr std::array<std::uint8_t, 3> kSwingX{181, 128, 150};
constexpr std::uint8_t kButtonA = 0x08;  // byte 2
constexpr std::uint8_t kButtonB = 0x04;  // byte 2

// The first button byte is fixed at zero, so a script can only press buttons whose mask belongs to
// the second byte, as kButtonA and kButtonB do.
TSample Sample(std::array<std::uint8_t, 3> accel, std::uint8_t buttons2 = 0) {
  TSample sample;
  sample.Accel = accel;
  sample.Buttons = {0x00, buttons2};
  return sample;
}

// A button held for 20 ticks is simply 20 equal samples in a row. The count must not be negative:
// the cast to size_t would turn it into a huge number of copies.
void Append(std::vector<TSample>& script, const TSample& sample, int ticks) {
  script.insert(script.end(), static_cast<std::size_t>(ticks), sample);
}

// The size is checked first so that a report shorter than the prefix counts as no match and is not
// read past its end.
bool Starts(const TBytes& bytes, std::initializer_list<std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Text for failure messages: the leading bytes as two-digit hex, so 0x15, 0x00 reads "15 00". A
// report shorter than count gives just the bytes it has.
QString Hex(const TBytes& bytes, std::size_t count = 3) {
  QStringList parts;
  for (std::size_t i = 0; i < std::min(count, bytes.size()); ++i) {
    parts << QString("%1").arg(static_cast<unsigned>(bytes[i]), 2, 16, QChar('0'));
  }
  return parts.join(' ');
}

// What the window asked to play, with what the remote had felt by then.
class TRecordingSound final : public kyrrowen::TSoundOutput {
 public:
  // One entry per call of Play. RumbleChanges is a count frozen at that moment, so a test can tell
  // whether the sound came before or after the motor was switched.
  struct TPlay {
    QString Name;
    wmsim::TTime Time;
    std::size_t RumbleChanges = 0;  // of the remote, when the sound started
  };

  // Runs inside the window's own call, so OnPlay sees the window in the state it had when it asked
  // for the sound. The entry is stored before the hook runs, so a hook that reads Plays finds its
  // own sound there.
  void Play(const std::string& fileName) override {
    const QString name = QString::fromStdString(fileName);
    FPlays.push_back({name, wmsim::TClock::now(), FRemote ? FRemote->RumbleHistory().size() : 0});
    if (OnPlay) OnPlay(name);
  }

  // Only the address is kept, so the remote has to outlive its use here. Without a watched remote
  // RumbleChanges stays 0, as in a rig without paths.
  void Watch(const TRemoteModel& remote) { FRemote = &remote; }
  const std::vector<TPlay>& Plays() const { return FPlays; }
  QStringList Names() const {
    QStringList names;
    for (const TPlay& play : FPlays) names << play.Name;
    return names;
  }

  std::function<void(const QString&)> OnPlay;

 private:
  const TRemoteModel* FRemote = nullptr;
  std::vector<TPlay> FPlays;
};

// Closes every message box as soon as it is the active modal widget, and
// keeps what it showed.
class TBoxCloser {
 public:
  struct TBox {
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;
    qsizetype ButtonCount = 0;
  };

  // A modal box runs its own event loop and holds up the code that opened it. The timer fires
  // inside that nested loop, which is how a box can be answered while the test itself is stuck in
  // the click or close that raised it. The closer must therefore exist before that step.
  TBoxCloser() {
    FTimer.setInterval(10);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // A box that is not on screen is left for a later tick, so it is neither recorded nor
      // answered before it is shown.
      if (box == nullptr || !box->isVisible()) return;
      // Everything is copied out before the box is closed, since the code waiting on the box may
      // destroy it once it goes on.
      FBoxes.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons(), box->buttons().size()});
      if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
        ok->click();
      } else {
        // A box without an OK button is closed as well, so the test does not hang; the recorded
        // buttons then make its comparison fail.
        box->done(0);
      }
    });
    FTimer.start();
  }

  const std::vector<TBox>& Boxes() const { return FBoxes; }

 private:
  QTimer FTimer;
  std::vector<TBox> FBoxes;
};

// Aborts the test run when a step that must end does not end within the guard.
class TWatchdog : public wmtest::TWatchdog {
 public:
  explicit TWatchdog(const char* what) : wmtest::TWatchdog(what, std::chrono::milliseconds(kGuardMs)) {}
};

// True when a copy of `check` drawn wider leaves ink right of its width: its
// caption is cut in the window.
bool CaptionCut(const QCheckBox& check) {
  // The copy has the same text and font but 60 more pixels to draw in, so what the real control
  // would cut off becomes visible. For a check box 105 wide the copy is 165 wide, and columns 105
  // to 164 are searched.
  QCheckBox wide(check.text());
  wide.setFont(check.font());
  wide.resize(check.width() + 60, check.height());
  const QImage image = wide.grab().toImage();
  // The background is taken from the middle of the rightmost column. This relies on the caption
  // ending within the extra 60 pixels; otherwise that pixel could be ink itself.
  const QRgb background = image.pixel(image.width() - 1, image.height() / 2);
  for (int x = check.width(); x < image.width(); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      if (image.pixel(x, y) != background) return true;
    }
  }
  return false;
}

// The window on simulated remotes, its queue woken through the event loop as
// the program does it.
class TWindowRig {
 public:
  // The remotes and the wake hook are in place before the window is built, so the window finds
  // both from its first moment. With an empty list there is no remote to ask for, hence the check
  // before Watch.
  explicit TWindowRig(const std::vector<std::string>& paths = {kFirstPath}) {
    for (const std::string& path : paths) Backend.AddRemote(path);
    // The hook runs on whichever thread queues a call, so it does no work there: it counts the
    // wake and posts RunPending to the thread WakeTarget lives in. The count is atomic because the
    // main thread reads it meanwhile.
    Queue.SetWakeHook([this] {
      ++Wakes;
      QMetaObject::invokeMethod(&WakeTarget, [this] { Queue.RunPending(); }, Qt::QueuedConnection);
    });
    if (!paths.empty()) Sound.Watch(Remote());
    Form = std::make_unique<TForm1>(Queue, Backend, Sound);
    Form->show();
  }

  // The window is destroyed here and not with the other members, so that a reader thread that
  // fails to stop is caught by the watchdog. The queue, sound and backend it refers to still exist
  // at this point.
  ~TWindowRig() {
    const TWatchdog watchdog("closing the window");
    Form.reset();
  }

  TRemoteModel& Remote(const std::string& path = kFirstPath) { return Backend.Remote(path); }

  // A real click through the window's event handling. If the click opens a modal box it does not
  // return until the box is closed, so such tests need a TBoxCloser first.
  void ClickButton() { QTest::mouseClick(Form->Button1.get(), Qt::LeftButton); }

  // Connects with the entry selected now; true once the caption says so.
  bool Connect() {
    // The same button also disconnects, so Connect may only be called while the caption is
    // "Connect"; on a connected window the click would do the opposite and the wait would run out
    // with false.
    ClickButton();
    return QTest::qWaitFor([this] { return Form->Button1->text() == "Disconnect"; }, kGuardMs);
  }

  // Connected, and the calibration has come in.
  bool ConnectCalibrated() {
    // The one-g reading of z is 0 until the calibration has arrived. Tests that depend on
    // accelerations in g wait for it, since a script started earlier could be spent before its
    // samples can be converted.
    return Connect() && QTest::qWaitFor([this] { return Form->Wiimote1->AccelOne()[2] != 0; }, kGuardMs);
  }

  // A copy of the reports recorded up to now, so later writes by the component do not change the
  // list while a test searches it.
  std::vector<TBytes> Outputs(const std::string& path = kFirstPath) {
    std::vector<TBytes> bytes;
    for (const auto& record : Remote(path).Outputs()) bytes.push_back(record.Bytes);
    return bytes;
  }

  // Torn down from the bottom up: the window (and with it the reader
  // thread) first, the backend last.
  wmsim::TSimulatedHidBackend Backend;
  wm::TwmMainThreadQueue Queue;
  std::atomic<int> Wakes{0};  // calls handed to the main thread
  QObject WakeTarget;  // queued wake-ups die with the rig
  TRecordingSound Sound;
  std::unique_ptr<TForm1> Form;
};

}  // namespace

// QTest runs the private slots in turn, once per row where a slot has a partner ending in _data.
// Each test builds its own TWindowRig, so no connection, recorded sound or blade state passes from
// one to the next.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void windowIsFixedAt344By137WithItsCaptionAndIcon() {
    TWindowRig rig;
    TForm1& form = *rig.Form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowTitle(), QString("Kyrrowen"));
    QCOMPARE(form.size(), QSize(344, 137));
    // Equal minimum and maximum leave the user no other size to drag the window to; the size check
    // above alone would also pass for a resizable window.
    QCOMPARE(form.minimumSize(), QSize(344, 137));
    QCOMPARE(form.maximumSize(), QSize(344, 137));
    QCOMPARE(form.pos(), QPoint(627, 235));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    const QList<QSize> sizes = form.windowIcon().availableSizes();
    // The sizes must be present in the icon itself. Asking for a pixmap instead would let Qt scale
    // a larger picture down and hide a missing one.
    for (const int side : {16, 32, 48, 128}) QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
  }

  void controlsStandWhereDesigned_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    // Labels size themselves to their text: they may be wider, never cut.
    QTest::addColumn<bool>("label");
    QTest::newRow("Label1") << "Label1" << QRect(216, 16, 72, 13) << "Acceleration X:" << true;
    QTest::newRow("Label2") << "Label2" << QRect(216, 56, 72, 13) << "Acceleration Y:" << true;
    QTest::newRow("Label3") << "Label3" << QRect(216, 96, 72, 13) << "Acceleration Z:" << true;
    QTest::newRow("Label5") << "Label5" << QRect(8, 82, 36, 13) << "Battery:" << true;
    QTest::newRow("Button1") << "Button1" << QRect(120, 104, 89, 25) << "Connect" << false;
    QTest::newRow("ListBox1") << "ListBox1" << QRect(8, 16, 201, 57) << "" << false;
    QTest::newRow("ProgressBar1") << "ProgressBar1" << QRect(64, 80, 145, 17) << "" << false;
    QTest::newRow("Edit1") << "Edit1" << QRect(216, 32, 121, 21) << "" << false;
    QTest::newRow("Edit2") << "Edit2" << QRect(216, 72, 121, 21) << "" << false;
    QTest::newRow("Edit3") << "Edit3" << QRect(216, 112, 121, 21) << "" << false;
    QTest::newRow("CheckBox5") << "CheckBox5" << QRect(8, 112, 105, 17) << "Rumble on swing" << false;
  }
  void controlsStandWhereDesigned() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(bool, label);
    // No remotes, so the list stays empty and its content cannot affect what is measured.
    TWindowRig rig(std::vector<std::string>{});
    TForm1& form = *rig.Form;
    const std::map<QString, QWidget*> controls{
        {"Label1", form.Label1.get()}, {"Label2", form.Label2.get()},     {"Label3", form.Label3.get()},
        {"Label5", form.Label5.get()}, {"Button1", form.Button1.get()},   {"ListBox1", form.ListBox1.get()},
        {"Edit1", form.Edit1.get()},   {"Edit2", form.Edit2.get()},       {"Edit3", form.Edit3.get()},
        {"CheckBox5", form.CheckBox5.get()}, {"ProgressBar1", form.ProgressBar1.get()},
    };
    // at() throws for a name that is not in the map, so a new row in the data function also needs
    // an entry above.
    QWidget* const control = controls.at(name);
    QCOMPARE(control->parentWidget(), &form);
    QVERIFY(control->isVisible());
    // The list and the bar match none of the three casts and keep the empty text, which is what
    // their rows expect as caption.
    QString text;
    if (auto* l = qobject_cast<QLabel*>(control)) text = l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(control)) text = b->text();
    if (auto* e = qobject_cast<QLineEdit*>(control)) text = e->text();
    QCOMPARE(text, caption);
    // Position and height are exact for labels, but the width depends on the font in use. It may
    // exceed the designed 72 or 36 pixels and must at least reach the size hint, below which text
    // would be cut.
    if (label) {
      QCOMPARE(control->pos(), geometry.topLeft());
      QCOMPARE(control->height(), geometry.height());
      QVERIFY(control->width() >= geometry.width());
      QVERIFY2(control->width() >= control->sizeHint().width(),
               qPrintable(QString("%1 of %2 pixels shown").arg(control->width()).arg(control->sizeHint().width())));
    } else {
      QCOMPARE(control->geometry(), geometry);
    }
    // Whatever a caption says fits in the control as designed.
    if (auto* check = qobject_cast<QCheckBox*>(control)) QVERIFY(!CaptionCut(*check));
    if (auto* button = qobject_cast<QPushButton*>(control)) {
      // The button switches between these two captions at run time, so both are measured, not just
      // the one shown now. At 89 pixels wide, less 8 for the frame, the text has to stay under 81.
      for (const QString& shown : {QString("Connect"), QString("Disconnect")}) {
        QVERIFY2(button->fontMetrics().horizontalAdvance(shown) < button->width() - 8, qPrintable(shown));
      }
    }
  }

  void controlsStartAsDesigned() {
    TWindowRig rig(std::vector<std::string>{});
    TForm1& form = *rig.Form;
    QCOMPARE(form.ListBox1->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(form.ListBox1->count(), 0);
    QCOMPARE(form.ListBox1->currentRow(), -1);
    QCOMPARE(form.ProgressBar1->minimum(), 0);
    QCOMPARE(form.ProgressBar1->maximum(), 100);
    QCOMPARE(form.ProgressBar1->value(), 0);
    for (QLineEdit* edit : {form.Edit1.get(), form.Edit2.get(), form.Edit3.get()}) {
      QVERIFY(edit->text().isEmpty());
      QVERIFY(!edit->isReadOnly());
      QVERIFY(edit->isEnabled());
    }
    QVERIFY(!form.CheckBox5->isChecked());
    // The timer runs from the start, before any connection; whether a tick does anything is
    // decided when it fires.
    QVERIFY(form.Timer1->isActive());
    QVERIFY(!form.Timer1->isSingleShot());
    QCOMPARE(form.Timer1->interval(), 1000);
    QVERIFY(!form.Sword().FBladeOn);
    QVERIFY(!form.Sword().FSwinging);
  }

  void tabVisitsTheControlsInDesignedOrder() {
    TWindowRig rig({kFirstPath});
    TForm1& form = *rig.Form;
    // Qt reports a focus widget only for the active window, so the window has to be active before
    // focus can be followed.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Starting on the button makes the first Tab wrap round to the list. Six Tabs then go through
    // the whole circle and end on the button again.
    form.Button1->setFocus();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), form.Button1.get(), kGuardMs);
    // The bar takes no focus: Tab passes it by.
    const std::vector<QWidget*> expected{form.ListBox1.get(), form.Edit1.get(), form.Edit2.get(),
                                         form.Edit3.get(), form.CheckBox5.get(), form.Button1.get()};
    for (QWidget* next : expected) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), next);
    }
    // And the chain holds the bar between the list and the first box.
    QWidget* after = form.ListBox1->nextInFocusChain();
    while (after->parentWidget() != &form) after = after->nextInFocusChain();
    // The list's inner widgets follow it in the focus chain. The loop above steps over them, as
    // their parent is not the window, and stops at the first control of the window itself.
    QCOMPARE(after, form.ProgressBar1.get());
  }

  void connectWithNoEntryShowsIndexErrorAndChangesNothing_data() {
    QTest::addColumn<bool>("remotePresent");
    QTest::newRow("no remote present") << false;
    QTest::newRow("remote listed, selection cleared") << true;
  }
  void connectWithNoEntryShowsIndexErrorAndChangesNothing() {
    QFETCH(bool, remotePresent);
    TWindowRig rig(remotePresent ? std::vector<std::string>{kFirstPath} : std::vector<std::string>{});
    TForm1& form = *rig.Form;
    if (remotePresent) {
      QCOMPARE(form.ListBox1->count(), 1);
      form.ListBox1->setCurrentRow(-1);
    }
    QCOMPARE(form.ListBox1->currentRow(), -1);
    // A successful connect switches the blade off, so a blade that is still on afterwards shows
    // that the click was abandoned before that step.
    form.Sword().FBladeOn = true;
    TBoxCloser closer;
    // The second press shows that the first error left the button usable, and that each press
    // brings one box and not more.
    for (int press = 1; press <= 2; ++press) {
      rig.ClickButton();
      QCOMPARE(closer.Boxes().size(), static_cast<std::size_t>(press));
      const TBoxCloser::TBox& box = closer.Boxes().back();
      QCOMPARE(box.Text, QString("List index out of bounds (-1)"));
      QCOMPARE(box.Icon, QMessageBox::Critical);
      QCOMPARE(box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
      QCOMPARE(box.ButtonCount, qsizetype{1});
      QCOMPARE(box.Title, QString("Kyrrowen"));
    }
    QVERIFY(form.Sword().FBladeOn);
    QCOMPARE(form.Button1->text(), QString("Connect"));
    QVERIFY(!form.Wiimote1->Connected());
    if (remotePresent) {
      // Neither an open nor a write attempt: the missing index is noticed before the device is
      // touched.
      QCOMPARE(rig.Backend.Opens(kFirstPath), 0);
      QVERIFY(rig.Backend.WriteAttempts(kFirstPath).empty());
    }
  }

  void twoRemotesListedFirstSelectedChosenOneConnects_data() {
    QTest::addColumn<int>("choose");  // -1: leave the selection as it is
    QTest::addColumn<QString>("expected");
    QTest::newRow("first, as selected at start") << -1 << kFirstPath;
    QTest::newRow("second, clicked in the list") << 1 << kSecondPath;
  }
  void twoRemotesListedFirstSelectedChosenOneConnects() {
    QFETCH(int, choose);
    QFETCH(QString, expected);
    TWindowRig rig({kFirstPath, kSecondPath});
    TForm1& form = *rig.Form;
    QCOMPARE(form.ListBox1->count(), 2);
    QCOMPARE(form.ListBox1->item(0)->text(), QString(kFirstPath));
    QCOMPARE(form.ListBox1->item(1)->text(), QString(kSecondPath));
    QCOMPARE(form.ListBox1->currentRow(), 0);
    if (choose >= 0) {
      QListWidget& list = *form.ListBox1;
      // Item rectangles are given in viewport coordinates, so the click goes to the viewport and
      // not to the list widget.
      QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(choose)).center());
      QCOMPARE(list.currentRow(), choose);
      QCOMPARE(list.selectedItems().size(), 1);
    }
    QVERIFY(rig.Connect());
    // Both counts matter: the chosen remote is opened once, and the other one is not even tried.
    const std::string other = expected == kFirstPath ? kSecondPath : kFirstPath;
    QCOMPARE(rig.Backend.Opens(expected.toStdString()), 1);
    QCOMPARE(rig.Backend.Opens(other), 0);
  }

  void connectAfterAFailedOneUsesTheEntrySelectedThen() {
    TWindowRig rig({kFirstPath, kSecondPath});
    TForm1& form = *rig.Form;
    rig.Backend.SetOpenable(kFirstPath, false);
    // There is no box closer here, so the click has to come back by itself: a failed open leaves
    // the window silently disconnected.
    rig.ClickButton();
    QCOMPARE(form.Button1->text(), QString("Connect"));
    QVERIFY(!form.Wiimote1->Connected());
    QVERIFY(rig.Backend.WriteAttempts(kFirstPath).empty());
    // The selection is changed after the failure, so a window that remembered the entry of the
    // first attempt would try the wrong remote again.
    form.ListBox1->setCurrentRow(1);
    QVERIFY(rig.Connect());
    QCOMPARE(rig.Backend.Opens(kSecondPath), 1);
  }

  void connectShowsRemoteAndDisconnectClearsBoxes_data() {
    QTest::addColumn<int>("battery");
    QTest::addColumn<int>("bar");
    QTest::newRow("battery byte 96") << 96 << 96;
    QTest::newRow("battery byte 192 fills the bar") << 192 << 100;
  }
  void connectShowsRemoteAndDisconnectClearsBoxes() {
    QFETCH(int, battery);
    QFETCH(int, bar);
    TWindowRig rig;
    TForm1& form = *rig.Form;
    TRemoteModel& remote = rig.Remote();
    remote.SetBattery(static_cast<std::uint8_t>(battery));
    // 0.5 g, -0.5 g and 1 g with the default calibration.
    remote.SetSample(Sample({141, 115, 154}));
    // Set by hand so that the check after Connect can tell a blade switched off by connecting from
    // one that was never on.
    form.Sword().FBladeOn = true;
    QVERIFY(rig.Connect());
    QVERIFY(!form.Sword().FBladeOn);

    const std::vector<TBytes> out = rig.Outputs();
    // The position of the LED report among the outputs is not fixed, so it is searched for by its
    // first byte. What is fixed is that the status request 0x15 comes directly after it.
    const auto leds = std::find_if(out.begin(), out.end(), [](const TBytes& b) { return Starts(b, {0x11}); });
    QVERIFY(leds != out.end());
    // The high four bits of the second byte carry the LEDs, so 0x10 lights the first one, which
    // the model gives back as 0x01. The lowest bit is the rumble bit and is clear here.
    QVERIFY2(Starts(*leds, {0x11, 0x10}), qPrintable(Hex(*leds)));
    QVERIFY(leds + 1 != out.end());
    QVERIFY2(Starts(*(leds + 1), {0x15, 0x00}), qPrintable(Hex(*(leds + 1))));
    QCOMPARE(remote.LEDs(), std::uint8_t{0x01});

    // The bar ends at 100, so a battery byte of 96 is shown as it is and 192 stops at 100.
    QTRY_COMPARE_WITH_TIMEOUT(form.ProgressBar1->value(), bar, kGuardMs);
    // The texts are the raw values minus 128, divided by 26: 13/26 is 0.5, -13/26 is -0.5 and
    // 26/26 is 1.
    QTRY_COMPARE_WITH_TIMEOUT(form.Edit1->text(), QString("0.5"), kGuardMs);
    QTRY_COMPARE_WITH_TIMEOUT(form.Edit2->text(), QString("-0.5"), kGuardMs);
    QTRY_COMPARE_WITH_TIMEOUT(form.Edit3->text(), QString("1"), kGuardMs);

    rig.ClickButton();
    QCOMPARE(form.Button1->text(), QString("Connect"));
    QVERIFY(!form.Wiimote1->Connected());
    QCOMPARE(rig.Backend.Closes(kFirstPath), 1);
    // Let whatever was on its way arrive: the boxes stay empty.
    QTest::qWait(200);
    for (QLineEdit* edit : {form.Edit1.get(), form.Edit2.get(), form.Edit3.get()}) QVERIFY(edit->text().isEmpty());
    // Disconnecting empties the acceleration boxes only; the bar keeps its last battery value and
    // the list its selection.
    QCOMPARE(form.ProgressBar1->value(), bar);
    QCOMPARE(form.ListBox1->currentRow(), 0);
  }

  // The reader has a report in hand, waiting for the main thread, when the
  // user clicks Disconnect; it is handed over after the boxes were emptied.
  void reportInHandWhenDisconnectingLeavesTheBoxesEmpty() {
    TWindowRig rig;
    TForm1& form = *rig.Form;
    QVERIFY(rig.ConnectCalibrated());
    std::vector<TSample> moving;
    Append(moving, Sample({141, 115, 154}), 1);
    Append(moving, Sample({142, 115, 154}), 1);
    // Two samples that differ by one step on x repeat without end, so the reader keeps getting
    // changed reports to hand over.
    rig.Remote().SetScript(moving, /*loop=*/true);
    // In this script x is 13/26 or 14/26 g, so a text that is neither empty nor "0" proves that
    // its reports have reached the boxes.
    QTRY_VERIFY_WITH_TIMEOUT(!form.Edit1->text().isEmpty() && form.Edit1->text() != "0", kGuardMs);

    // Without handling events: what is queued now is handed over, then wait
    // until the reader queues the next one.
    rig.Queue.RunPending();
    // Read after the queue was emptied, so a higher count later means that a new call has been
    // queued since.
    const int wakes = rig.Wakes.load();
    // Plain sleeping does not turn the event loop. The posted wake-up is therefore not handled,
    // and the reader's call stays in the queue until the test runs it.
    for (int i = 0; i < kGuardMs && rig.Wakes.load() == wakes; ++i) QTest::qSleep(1);
    QVERIFY(rig.Wakes.load() > wakes);
    // click() calls the button's handler directly, without a turn of the event loop that could
    // empty the queue too early.
    form.Button1->click();
    QCOMPARE(form.Button1->text(), QString("Connect"));
    // A result of at least 1 proves that the call was still waiting after the disconnect. Without
    // this check the empty boxes below could just mean that nothing arrived.
    QVERIFY(rig.Queue.RunPending() >= 1);
    QVERIFY2(form.Edit1->text().isEmpty() && form.Edit2->text().isEmpty() && form.Edit3->text().isEmpty(),
             qPrintable(form.Edit1->text()));
  }

  void closeRefusedWhileConnectedAllowedAfterDisconnect() {
    TWindowRig rig;
    TForm1& form = *rig.Form;
    QVERIFY(rig.Connect());
    TBoxCloser closer;

    // close() opens the message box and waits in it, so it returns only after the closer has
    // pressed OK; false means that the window refused.
    QVERIFY(!form.close());
    QCOMPARE(closer.Boxes().size(), std::size_t{1});
    const TBoxCloser::TBox& box = closer.Boxes().front();
    QCOMPARE(box.Text, QString("Please disconnect all wiimotes first!"));
    QCOMPARE(box.Icon, QMessageBox::NoIcon);
    QCOMPARE(box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.ButtonCount, qsizetype{1});
    QCOMPARE(box.Title, QString("Kyrrowen"));
    QVERIFY(form.isVisible());
    QVERIFY(form.Wiimote1->Connected());
    QCOMPARE(form.Button1->text(), QString("Disconnect"));

    rig.ClickButton();
    // Closed from the running event loop, the main window ends it.
    QTimer::singleShot(0, &form, [&] { form.close(); });
    // If closing the window does not end the event loop, this timer ends it with code 1, and the
    // comparison fails instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(kGuardMs);
    QCOMPARE(QCoreApplication::exec(), 0);
    // Still the one box from the refused attempt: the second close went through without a message.
    QCOMPARE(closer.Boxes().size(), std::size_t{1});
    QVERIFY(!form.isVisible());
  }

  void timerTicksRequestStatusOnlyWhileConnected_data() {
    QTest::addColumn<bool>("connected");
    QTest::newRow("after a disconnect: no writes at all") << false;
    QTest::newRow("connected: one status request per tick") << true;
  }
  void timerTicksRequestStatusOnlyWhileConnected() {
    QFETCH(bool, connected);
    TWindowRig rig;
    TForm1& form = *rig.Form;
    QVERIFY(rig.Connect());
    if (!connected) rig.ClickButton();
    QCOMPARE(form.Wiimote1->Connected(), connected);

    QSignalSpy ticks(form.Timer1.get(), &QTimer::timeout);
    // Attempts are counted as well as delivered reports, so a write to a closed device would show
    // up even though it never reached the remote.
    const std::size_t attemptsBefore = rig.Backend.WriteAttempts(kFirstPath).size();
    // Forgets the status request sent while connecting, so that only those caused by ticks are
    // counted below.
    rig.Remote().ClearRecords();
    QVERIFY(ticks.wait(kGuardMs));
    QVERIFY(ticks.wait(kGuardMs));
    form.Timer1Timer();
    // The direct call of Timer1Timer emits no timeout signal, hence the extra one: two ticks and
    // one call make 3 requests. The count is read here and not assumed to be 2, so a further tick
    // during the waits is included.
    const int requests = static_cast<int>(ticks.count()) + 1;

    if (!connected) {
      QCOMPARE(rig.Backend.WriteAttempts(kFirstPath).size(), attemptsBefore);
      return;
    }
    int statusRequests = 0;
    for (const TBytes& bytes : rig.Outputs()) statusRequests += Starts(bytes, {0x15}) ? 1 : 0;
    QCOMPARE(statusRequests, requests);
  }

  void buttonATogglesTheBladeWithItsSounds() {
    TWindowRig rig;
    TForm1& form = *rig.Form;
    QVERIFY(rig.ConnectCalibrated());
    // Every press the component reports, passed on to the window.
    std::vector<wm::TwmButton> pressed;
    const wm::TwmOnButtonProc original = form.Wiimote1->OnButtonDown;
    // The handler is wrapped, not replaced: the press is noted first and then passed on, so the
    // window reacts as it normally does.
    form.Wiimote1->OnButtonDown = [&, original](wm::TwmButton button) {
      pressed.push_back(button);
      original(button);
    };
    // B serves as an end mark. Samples are played in order, so once B is reported all 20 samples
    // with A held have gone by, and a repeated press would already have left a second sound.
    const auto pressedB = [&] { return std::count(pressed.begin(), pressed.end(), wm::TwmButton::wmbB) > 0; };

    std::vector<TSample> script;
    Append(script, Sample(kRest), 3);
    Append(script, Sample(kRest, kButtonA), 20);  // held: one press
    Append(script, Sample(kRest), 5);
    Append(script, Sample(kRest, kButtonB), 5);  // not A: nothing
    Append(script, Sample(kRest), 5);
    rig.Remote().SetScript(script);
    QTRY_VERIFY_WITH_TIMEOUT(pressedB(), kGuardMs);
    QCOMPARE(rig.Sound.Names(), QStringList{"fx4.wav"});
    QVERIFY(form.Sword().FBladeOn);

    script.clear();
    Append(script, Sample(kRest, kButtonA), 5);
    Append(script, Sample(kRest), 5);
    rig.Remote().SetScript(script);
    QTRY_COMPARE_WITH_TIMEOUT(rig.Sound.Names(), (QStringList{"fx4.wav", "fx5.wav"}), kGuardMs);
    QVERIFY(!form.Sword().FBladeOn);
    // One entry for each time a button was held, however many samples that lasted, and B is
    // reported although it makes no sound.
    QCOMPARE(pressed, (std::vector<wm::TwmButton>{wm::TwmButton::wmbA, wm::TwmButton::wmbB, wm::TwmButton::wmbA}));
  }

  void swingPlaysASoundAndPulsesRumbleWhenTicked_data() {
    QTest::addColumn<bool>("rumbleOnSwing");
    QTest::newRow("Rumble on swing unticked") << false;
    QTest::newRow("Rumble on swing ticked") << true;
  }
  void swingPlaysASoundAndPulsesRumbleWhenTicked() {
    QFETCH(bool, rumbleOnSwing);
    TWindowRig rig;
    TForm1& form = *rig.Form;
    TRemoteModel& remote = rig.Remote();
    form.CheckBox5->setChecked(rumbleOnSwing);
    QVERIFY(rig.ConnectCalibrated());

    // Messages handled while the pulse runs: a call posted when the swing
    // sound starts runs between rumble on and rumble off.
    std::optional<std::size_t> changesWhenPostedCallRan;
    bool swingingWhenSoundStarted = false;
    // The blade's own sound fx4.wav also passes through here and is skipped, so the flag and the
    // posted call belong to the swing alone.
    rig.Sound.OnPlay = [&](const QString& name) {
      if (!name.startsWith("Spin ")) return;
      swingingWhenSoundStarted = form.Sword().FSwinging;
      QTimer::singleShot(0, &form, [&] { changesWhenPostedCallRan = remote.RumbleHistory().size(); });
    };
    std::vector<TSample> script;
    Append(script, Sample(kRest, kButtonA), 3);
    Append(script, Sample(kRest), 3);
    Append(script, Sample(kSwingX), 3);
    Append(script, Sample(kRest), 3);
    // The press of A lights the blade, three resting samples separate it from the swing, and the
    // rest at the end brings x back from about 2.04 g to 0.
    remote.SetScript(script);

    QTRY_COMPARE_WITH_TIMEOUT(rig.Sound.Plays().size(), std::size_t{2}, kGuardMs);
    QTRY_VERIFY_WITH_TIMEOUT(changesWhenPostedCallRan.has_value(), kGuardMs);
    const auto& swing = rig.Sound.Plays()[1];
    QCOMPARE(rig.Sound.Plays()[0].Name, QString("fx4.wav"));
    QVERIFY2(QRegularExpression("^Spin [1-5]\\.wav$").match(swing.Name).hasMatch(), qPrintable(swing.Name));
    QVERIFY(swingingWhenSoundStarted);
    QCOMPARE(swing.RumbleChanges, std::size_t{0});  // the sound comes first

    if (!rumbleOnSwing) {
      // Longer than the 210 ms a pulse lasts at least, so a pulse that starts late would still be
      // seen.
      QTest::qWait(300);
      QVERIFY(remote.RumbleHistory().empty());
      // The lowest bit of the second byte switches the motor in any output report, so all reports
      // are checked and not only one kind.
      for (const TBytes& bytes : rig.Outputs()) QVERIFY2(bytes.size() < 2 || !(bytes[1] & 0x01), qPrintable(Hex(bytes)));
      return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(remote.RumbleHistory().size(), std::size_t{2}, kGuardMs);
    const auto history = remote.RumbleHistory();
    QVERIFY(history[0].On);
    QVERIFY(!history[1].On);
    QVERIFY(history[0].Time >= swing.Time);
    // Measured between the two changes as the remote saw them. Only a lower bound is checked,
    // since a busy machine can stretch the pulse but must not shorten it.
    const auto pulse = std::chrono::duration_cast<std::chrono::milliseconds>(history[1].Time - history[0].Time);
    QVERIFY2(pulse >= std::chrono::milliseconds(210), qPrintable(QString("%1 ms").arg(pulse.count())));
    // Exactly one change when the posted call ran: the motor was already on and not yet off, so
    // events were handled during the pulse.
    QCOMPARE(*changesWhenPostedCallRan, std::size_t{1});
    QVERIFY(!form.Wiimote1->Rumble());
    // One swing, one sound, one pulse.
    QTest::qWait(300);
    QCOMPARE(rig.Sound.Plays().size(), std::size_t{2});
    QCOMPARE(remote.RumbleHistory().size(), std::size_t{2});
  }

  void disconnectDuringPulseStopsTheMotorBeforeClosing() {
    TWindowRig rig;
    TForm1& form = *rig.Form;
    TRemoteModel& remote = rig.Remote();
    form.CheckBox5->setChecked(true);
    QVERIFY(rig.ConnectCalibrated());
    // The user clicks Disconnect while the motor runs.
    bool clicked = false;
    rig.Sound.OnPlay = [&](const QString& name) {
      if (!name.startsWith("Spin ")) return;
      // 20 ms after the sound falls well inside a pulse of at least 210 ms. The timer can fire
      // there because the window handles events while the motor runs.
      QTimer::singleShot(20, &form, [&] {
        // Takes the motor's state and not simply true: if the click came outside the pulse, the
        // wait below would run out and the test would fail.
        clicked = remote.Rumble();
        rig.ClickButton();
      });
    };
    std::vector<TSample> script;
    Append(script, Sample(kRest, kButtonA), 3);
    Append(script, Sample(kRest), 3);
    Append(script, Sample(kSwingX), 3);
    Append(script, Sample(kRest), 3);
    remote.SetScript(script);

    QTRY_VERIFY_WITH_TIMEOUT(clicked, kGuardMs);
    QTRY_COMPARE_WITH_TIMEOUT(form.Button1->text(), QString("Connect"), kGuardMs);
    QCOMPARE(rig.Backend.Closes(kFirstPath), 1);
    QVERIFY(!remote.Rumble());
    const auto outputs = remote.Outputs();
    QVERIFY(!outputs.empty());
    // The last report the remote received has the rumble bit clear, so the switch-off was sent
    // while the device was still open.
    QVERIFY2(outputs.back().Bytes.size() >= 2 && !(outputs.back().Bytes[1] & 0x01), qPrintable(Hex(outputs.back().Bytes)));
    const auto history = remote.RumbleHistory();
    QCOMPARE(history.size(), std::size_t{2});
    QVERIFY(history[0].On && !history[1].On);
    // The pulse's closing switch-off found no device and wrote nothing.
    for (const auto& attempt : rig.Backend.WriteAttempts(kFirstPath)) QVERIFY(attempt.Delivered);
    // The pulse ran to its end on a window that still works.
    QTRY_VERIFY_WITH_TIMEOUT(!form.Wiimote1->Rumble(), kGuardMs);
    // Connecting again shows that the interrupted pulse left neither the button nor the component
    // in a state that blocks a new connection.
    QVERIFY(rig.Connect());
  }

  void destroyingTheWindowFiresOneDisconnectAfterTheButtonIsGone_data() {
    QTest::addColumn<bool>("connected");
    QTest::newRow("never connected") << false;
    QTest::newRow("connected, reports streaming") << true;
  }
  void destroyingTheWindowFiresOneDisconnectAfterTheButtonIsGone() {
    QFETCH(bool, connected);
    TWindowRig rig;
    // A plain pointer is needed because reset() clears rig.Form before it runs the destructor, and
    // the handler below looks at the window during that destructor.
    TForm1* const form = rig.Form.get();
    if (connected) {
      QVERIFY(rig.ConnectCalibrated());
      std::vector<TSample> script;
      Append(script, Sample(kRest), 1);
      // One step away from kRest on x, so the looped reports keep changing and the reader is busy
      // when the window is destroyed.
      Append(script, Sample({129, 128, 150}), 1);
      rig.Remote().SetScript(script, /*loop=*/true);
      QTRY_VERIFY_WITH_TIMEOUT(!form->Edit1->text().isEmpty(), kGuardMs);
    }
    int disconnects = 0;
    bool buttonGone = false;
    const wm::TNotifyEvent original = form->Wiimote1->OnDisconnected;
    form->Wiimote1->OnDisconnected = [&, original](wm::TObject& sender) {
      // Counting shows that the event fires once even if no remote was ever connected. The
      // original handler is still called, and it has to cope with controls that no longer exist.
      ++disconnects;
      buttonGone = form->Button1 == nullptr && form->Edit1 == nullptr && form->ProgressBar1 == nullptr;
      original(sender);
    };
    {
      const TWatchdog watchdog("destroying the window");
      // The rig's destructor resets the same pointer again later, which does nothing once it is
      // empty.
      rig.Form.reset();
    }
    QCOMPARE(disconnects, 1);
    QVERIFY(buttonGone);
    if (connected) QCOMPARE(rig.Backend.Closes(kFirstPath), 1);
  }
};

int main(int argc, char** argv) {
  // The program's own application object: its display name captions the
  // message boxes.
  kyrrowen::TApplication app(argc, argv);
  app.setAttribute(Qt::AA_Use96Dpi, true);
  MainWindowTest test;
  // qExec returns the number of failed tests, so the exit code is 0 only when none failed.
  return QTest::qExec(&test, argc, argv);
}

#include "main_window_test.moc"
