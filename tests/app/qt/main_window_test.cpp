// The main window as a real Qt window on the offscreen platform: the
// controls as designed, their events through to the logic, the close
// refusal and the teardown; simulated remotes behind the component and a
// sound output that records what it was asked to play. The logic's own
// cases are in tests/app/form1_logic_test.cpp.
#include "app/qt/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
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

#include "app/program_facts.h"
#include "app/qt/application.h"
#include "app/qt/event_loop_hook.h"
#include "tests/sim/remote_model.h"
#include "tests/sim/simulated_hid_backend.h"
#include "tests/support/fake_device_events.h"
#include "tests/support/sword_moves.h"
#include "tests/support/watchdog.h"

using kyrrowen::TForm1;
using wmsim::TBytes;
using wmsim::TRemoteModel;
using wmsim::TSample;
using wmtest::Append;
using wmtest::kRest;
using wmtest::Sample;
using wmtest::Starts;

namespace {

// Guard for every wait on the remote or the event loop; never a measure.
constexpr int kGuardMs = 15000;

constexpr const char* kFirstPath = "/dev/hidraw3";
constexpr const char* kSecondPath = "/dev/hidraw7";

bool IsSwingSound(const QString& name) {
  return std::ranges::any_of(kyrrowen::kSwingSounds, [&](const char* swing) { return name == swing; });
}

// What the window asked to play, with what the remote had felt by then.
class TRecordingSound final : public kyrrowen::TSoundOutput {
 public:
  struct TPlay {
    QString Name;
    wmsim::TTime Time;
    std::size_t RumbleChanges = 0;  // of the remote, when the sound started
  };

  void Play(const std::string& fileName) override {
    const QString name = QString::fromStdString(fileName);
    FPlays.push_back({name, wmsim::TClock::now(), FRemote ? FRemote->RumbleHistory().size() : 0});
    if (OnPlay) OnPlay(name);
  }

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

  TBoxCloser() {
    FTimer.setInterval(10);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      FBoxes.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons(), box->buttons().size()});
      if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
        ok->click();
      } else {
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
  QCheckBox wide(check.text());
  wide.setFont(check.font());
  wide.resize(check.width() + 60, check.height());
  const QImage image = wide.grab().toImage();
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
  // The remotes at `unopenable` are present but cannot be opened; `more`
  // sets the backend further before the window is made. With `watch`, the
  // list follows the notices of Events.
  explicit TWindowRig(const std::vector<std::string>& paths = {kFirstPath},
                      const std::vector<std::string>& unopenable = {},
                      const std::function<void(wmsim::TSimulatedHidBackend&)>& more = {}, bool watch = false) {
    for (const std::string& path : paths) Backend.AddRemote(path);
    for (const std::string& path : unopenable) Backend.SetOpenable(path, false);
    if (more) more(Backend);
    kyrrowen::InstallEventLoopHook(Queue, WakeTarget);
    if (!paths.empty()) Sound.Watch(Remote());
    std::unique_ptr<wmtest::TFakeDeviceEvents> events;
    if (watch) {
      events = std::make_unique<wmtest::TFakeDeviceEvents>();
      Events = events.get();
    }
    Form = std::make_unique<TForm1>(Queue, Backend, Sound, std::move(events));
    Form->show();
  }

  ~TWindowRig() {
    const TWatchdog watchdog("closing the window");
    Form.reset();
  }

  TRemoteModel& Remote(const std::string& path = kFirstPath) { return Backend.Remote(path); }

  void ClickButton() { QTest::mouseClick(Form->Button1.get(), Qt::LeftButton); }

  // Connects with the entry selected now; true once the caption says so.
  bool Connect() {
    ClickButton();
    return QTest::qWaitFor([this] { return Form->Button1->text() == "Disconnect"; }, kGuardMs);
  }

  // Connected, and the calibration has come in.
  bool ConnectCalibrated() {
    return Connect() && QTest::qWaitFor([this] { return Form->Logic().Wiimote1->AccelOne()[2] != 0; }, kGuardMs);
  }

  std::vector<TBytes> Outputs(const std::string& path = kFirstPath) { return wmtest::OutputBytes(Remote(path)); }

  // Hands the window one notice and waits until it has been dealt with.
  bool Notice(wm::THidDeviceChange change, const std::string& path) {
    Events->Feed({change, path});
    return QTest::qWaitFor([this] { return Events->AllDelivered(); }, kGuardMs);
  }

  // Torn down from the bottom up: the window (and with it the reader
  // thread) first, the backend last.
  wmsim::TSimulatedHidBackend Backend;
  wm::TwmMainThreadQueue Queue;
  QObject WakeTarget;  // queued wake-ups die with the rig
  TRecordingSound Sound;
  wmtest::TFakeDeviceEvents* Events = nullptr;  // owned by the window's watcher
  std::unique_ptr<TForm1> Form;
};

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void windowIsFixedAt344By137WithItsCaptionAndIcon() {
    TWindowRig rig;
    TForm1& form = *rig.Form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowTitle(), QString(kyrrowen::kProgramTitle));
    QCOMPARE(form.size(), QSize(344, 137));
    QCOMPARE(form.minimumSize(), QSize(344, 137));
    QCOMPARE(form.maximumSize(), QSize(344, 137));
    QCOMPARE(form.pos(), QPoint(627, 235));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    const QList<QSize> sizes = form.windowIcon().availableSizes();
    for (const int side : kyrrowen::kIconSizes) {
      QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
    }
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
    TWindowRig rig(std::vector<std::string>{});
    TForm1& form = *rig.Form;
    const std::map<QString, QWidget*> controls{
        {"Label1", form.Label1.get()},
        {"Label2", form.Label2.get()},
        {"Label3", form.Label3.get()},
        {"Label5", form.Label5.get()},
        {"Button1", form.Button1.get()},
        {"ListBox1", form.ListBox1.get()},
        {"Edit1", form.Edit1.get()},
        {"Edit2", form.Edit2.get()},
        {"Edit3", form.Edit3.get()},
        {"CheckBox5", form.CheckBox5.get()},
        {"ProgressBar1", form.ProgressBar1.get()},
    };
    QWidget* const control = controls.at(name);
    QCOMPARE(control->parentWidget(), &form);
    QVERIFY(control->isVisible());
    QString text;
    if (auto* l = qobject_cast<QLabel*>(control)) text = l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(control)) text = b->text();
    if (auto* e = qobject_cast<QLineEdit*>(control)) text = e->text();
    QCOMPARE(text, caption);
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
    QVERIFY(form.Timer1->isActive());
    QVERIFY(!form.Timer1->isSingleShot());
    QCOMPARE(form.Timer1->interval(), 1000);
    // The acceleration boxes' pace: one shot, started by a report.
    QVERIFY(!form.AxisTimer->isActive());
    QVERIFY(form.AxisTimer->isSingleShot());
    QCOMPARE(form.AxisTimer->interval(), 33);
    QVERIFY(!form.Logic().Sword().FBladeOn);
    QVERIFY(!form.Logic().Sword().FSwinging);
  }

  void tabVisitsTheControlsInDesignedOrder() {
    TWindowRig rig({kFirstPath});
    TForm1& form = *rig.Form;
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.Button1->setFocus();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), form.Button1.get(), kGuardMs);
    // The bar takes no focus: Tab passes it by.
    const std::vector<QWidget*> expected{form.ListBox1.get(), form.Edit1.get(),     form.Edit2.get(),
                                         form.Edit3.get(),    form.CheckBox5.get(), form.Button1.get()};
    for (QWidget* next : expected) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), next);
    }
    // And the chain holds the bar between the list and the first box.
    QWidget* after = form.ListBox1->nextInFocusChain();
    while (after->parentWidget() != &form) after = after->nextInFocusChain();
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
    form.Logic().Sword().FBladeOn = true;
    TBoxCloser closer;
    for (int press = 1; press <= 2; ++press) {
      rig.ClickButton();
      QCOMPARE(closer.Boxes().size(), static_cast<std::size_t>(press));
      const TBoxCloser::TBox& box = closer.Boxes().back();
      QCOMPARE(box.Text, QString("List index out of bounds (-1)"));
      QCOMPARE(box.Icon, QMessageBox::Critical);
      QCOMPARE(box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
      QCOMPARE(box.ButtonCount, qsizetype{1});
      QCOMPARE(box.Title, QString(kyrrowen::kProgramTitle));
    }
    QVERIFY(form.Logic().Sword().FBladeOn);
    QCOMPARE(form.Button1->text(), QString("Connect"));
    QVERIFY(!form.Logic().Wiimote1->Connected());
    if (remotePresent) {
      QCOMPARE(rig.Backend.Opens(kFirstPath), 0);
      QVERIFY(rig.Backend.WriteAttempts(kFirstPath).empty());
    }
  }

  void emptyListSaysWhyInsideTheBox_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("openable");
    QTest::addColumn<QString>("placeholder");
    QTest::newRow("no remote") << false << false << "No Wii Remote found.\nRun kyrrowen-doctor to see why.";
    QTest::newRow("remote without access") << true << false
                                           << "A Wii Remote may be present but cannot be opened (Permission denied).\n"
                                              "Run kyrrowen-doctor to see why.";
    QTest::newRow("one remote") << true << true << "";
  }
  void emptyListSaysWhyInsideTheBox() {
    QFETCH(bool, present);
    QFETCH(bool, openable);
    QFETCH(QString, placeholder);
    const std::vector<std::string> paths = present ? std::vector<std::string>{kFirstPath} : std::vector<std::string>{};
    TWindowRig rig(paths, openable ? std::vector<std::string>{} : paths);
    TForm1& form = *rig.Form;
    QCOMPARE(form.ListBox1->Placeholder(), placeholder);
    if (placeholder.isEmpty()) {
      QCOMPARE(form.ListBox1->count(), 1);
      return;
    }
    QCOMPARE(form.ListBox1->count(), 0);
    // Wrapped, it fits the 201x57 box in the window's font.
    const QRect room = form.ListBox1->PlaceholderRect();
    const QRect needed =
        form.ListBox1->fontMetrics().boundingRect(room, kyrrowen::TListBox::kPlaceholderFlags, placeholder);
    QVERIFY2(
        room.contains(needed),
        qPrintable(
            QString("%1x%2 in %3x%4").arg(needed.width()).arg(needed.height()).arg(room.width()).arg(room.height())));
    // Connect still finds no entry.
    TBoxCloser closer;
    rig.ClickButton();
    QCOMPARE(closer.Boxes().size(), std::size_t{1});
    QCOMPARE(closer.Boxes().back().Text, QString("List index out of bounds (-1)"));
    if (present) QCOMPARE(rig.Backend.Opens(kFirstPath), 0);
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
      QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(choose)).center());
      QCOMPARE(list.currentRow(), choose);
      QCOMPARE(list.selectedItems().size(), 1);
    }
    QVERIFY(rig.Connect());
    const std::string other = expected == kFirstPath ? kSecondPath : kFirstPath;
    QCOMPARE(rig.Backend.Opens(expected.toStdString()), 1);
    QCOMPARE(rig.Backend.Opens(other), 0);
  }

  void eachEntrysTooltipTellsItsRemote() {
    TWindowRig rig({kFirstPath, kSecondPath}, {}, [](wmsim::TSimulatedHidBackend& backend) {
      backend.SetIdentity(kFirstPath, "Nintendo RVL-CNT-01", "00:1f:32:00:00:01");
    });
    QListWidget& list = *rig.Form->ListBox1;
    QCOMPARE(list.item(0)->text(), QString(kFirstPath));
    QCOMPARE(list.item(0)->toolTip(), QString("Nintendo RVL-CNT-01\nWii Remote\nBluetooth address 00:1f:32:00:00:01"));
    QCOMPARE(list.item(1)->toolTip(), QString("Wii Remote"));
  }

  // A Connect that does not open the remote says why in the error box.
  void aFailedConnectShowsItsPathCauseAndTheDoctor() {
    TWindowRig rig;
    rig.Backend.SetOpenable(kFirstPath, false);  // since it was listed
    TBoxCloser closer;
    rig.ClickButton();
    QCOMPARE(closer.Boxes().size(), std::size_t{1});
    const TBoxCloser::TBox& box = closer.Boxes().back();
    QCOMPARE(box.Text, QString("Cannot connect to /dev/hidraw3: Permission denied.\nRun kyrrowen-doctor to see why."));
    QCOMPARE(box.Icon, QMessageBox::Critical);
    QCOMPARE(box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.Title, QString(kyrrowen::kProgramTitle));
    QCOMPARE(rig.Form->Button1->text(), QString("Connect"));
    QVERIFY(rig.Backend.WriteAttempts(kFirstPath).empty());
  }

  // A remote that went away by itself and comes back under its address is
  // connected again, its row selected; after a click on Disconnect it is not.
  void aRemoteThatComesBackIsConnectedAgainUnlessLetGo() {
    constexpr const char* kAddress = "00:1f:32:00:00:01";
    TWindowRig rig(
        {kFirstPath, kSecondPath}, {},
        [&](wmsim::TSimulatedHidBackend& backend) { backend.SetIdentity(kFirstPath, "", kAddress); },
        /*watch=*/true);
    TForm1& form = *rig.Form;
    QVERIFY(rig.Connect());
    form.ListBox1->setCurrentRow(1);
    rig.Backend.Vanish(kFirstPath);
    QVERIFY(QTest::qWaitFor([&] { return form.Button1->text() == "Connect"; }, kGuardMs));
    QVERIFY(rig.Notice(wm::THidDeviceChange::Removed, kFirstPath));
    rig.Backend.AddRemote("/dev/hidraw9");
    rig.Backend.SetIdentity("/dev/hidraw9", "", kAddress);
    QVERIFY(rig.Notice(wm::THidDeviceChange::Added, "/dev/hidraw9"));
    QVERIFY(QTest::qWaitFor([&] { return form.Button1->text() == "Disconnect"; }, kGuardMs));
    QCOMPARE(form.ListBox1->currentItem()->text(), QString("/dev/hidraw9"));
    QCOMPARE(rig.Backend.Opens("/dev/hidraw9"), 1);

    rig.ClickButton();
    QCOMPARE(form.Button1->text(), QString("Connect"));
    rig.Backend.Vanish("/dev/hidraw9");
    QVERIFY(rig.Notice(wm::THidDeviceChange::Removed, "/dev/hidraw9"));
    rig.Backend.AddRemote("/dev/hidraw10");
    rig.Backend.SetIdentity("/dev/hidraw10", "", kAddress);
    QVERIFY(rig.Notice(wm::THidDeviceChange::Added, "/dev/hidraw10"));
    QCOMPARE(rig.Backend.Opens("/dev/hidraw10"), 0);
    QCOMPARE(form.Button1->text(), QString("Connect"));
  }

  // Entries that come and go, and the selection set again after each.
  void listEntriesAreAddedAtTheEndAndTakenOut() {
    TWindowRig rig;
    TForm1& form = *rig.Form;
    QListWidget& list = *form.ListBox1;
    form.SetListEntries({"a", "b", "c"});
    form.SetListSelection(1);
    form.RemoveListEntry(0);
    QCOMPARE(form.ListEntries(), (std::vector<std::string>{"b", "c"}));
    form.SetListSelection(0);
    QCOMPARE(form.ListSelection(), 0);
    form.RemoveListEntry(0);
    form.SetListSelection(-1);
    QCOMPARE(form.ListSelection(), -1);
    QCOMPARE(list.selectedItems().size(), 0);
    form.AddListEntry("d");
    QCOMPARE(form.ListEntries(), (std::vector<std::string>{"c", "d"}));
    QCOMPARE(form.ListSelection(), -1);
    QCOMPARE(list.selectedItems().size(), 0);
  }

  // The caption, the three boxes and the bar as the logic sets them.
  void connectShowsRemoteAndDisconnectClearsBoxes() {
    TWindowRig rig;
    TForm1& form = *rig.Form;
    TRemoteModel& remote = rig.Remote();
    remote.SetBattery(96);
    // 0.5 g, -0.5 g and 1 g with the default calibration.
    remote.SetSample(Sample({141, 115, 154}));
    QVERIFY(rig.Connect());
    QCOMPARE(remote.LEDs(), std::uint8_t{0x01});

    QTRY_COMPARE_WITH_TIMEOUT(form.ProgressBar1->value(), 96, kGuardMs);
    const QString battery("About 48% (battery byte 0x60; fresh batteries give about 0xC8)");
    QCOMPARE(form.ProgressBar1->toolTip(), battery);
    QCOMPARE(form.ProgressBar1->accessibleDescription(), battery);
    QTRY_COMPARE_WITH_TIMEOUT(form.Edit1->text(), QString("0.5"), kGuardMs);
    QTRY_COMPARE_WITH_TIMEOUT(form.Edit2->text(), QString("-0.5"), kGuardMs);
    QTRY_COMPARE_WITH_TIMEOUT(form.Edit3->text(), QString("1"), kGuardMs);

    rig.ClickButton();
    QCOMPARE(form.Button1->text(), QString("Connect"));
    QVERIFY(!form.Logic().Wiimote1->Connected());
    QCOMPARE(rig.Backend.Closes(kFirstPath), 1);
    // Let whatever was on its way arrive: the boxes stay empty.
    QTest::qWait(200);
    for (QLineEdit* edit : {form.Edit1.get(), form.Edit2.get(), form.Edit3.get()}) QVERIFY(edit->text().isEmpty());
    QCOMPARE(form.ProgressBar1->value(), 96);
    QCOMPARE(form.ListBox1->currentRow(), 0);
  }

  void closeRefusedWhileConnectedAllowedAfterDisconnect() {
    TWindowRig rig;
    TForm1& form = *rig.Form;
    QVERIFY(rig.Connect());
    TBoxCloser closer;

    QVERIFY(!form.close());
    QCOMPARE(closer.Boxes().size(), std::size_t{1});
    const TBoxCloser::TBox& box = closer.Boxes().front();
    QCOMPARE(box.Text, QString("Please disconnect all wiimotes first!"));
    QCOMPARE(box.Icon, QMessageBox::NoIcon);
    QCOMPARE(box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.ButtonCount, qsizetype{1});
    QCOMPARE(box.Title, QString(kyrrowen::kProgramTitle));
    QVERIFY(form.isVisible());
    QVERIFY(form.Logic().Wiimote1->Connected());
    QCOMPARE(form.Button1->text(), QString("Disconnect"));

    rig.ClickButton();
    // Closed from the running event loop, the main window ends it.
    QTimer::singleShot(0, &form, [&] { form.close(); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(kGuardMs);
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(closer.Boxes().size(), std::size_t{1});
    QVERIFY(!form.isVisible());
  }

  // Each tick of Timer1 reaches Timer1Timer: one status request.
  void timerTicksRequestStatus() {
    TWindowRig rig;
    TForm1& form = *rig.Form;
    QVERIFY(rig.Connect());
    QSignalSpy ticks(form.Timer1.get(), &QTimer::timeout);
    rig.Remote().ClearRecords();
    QVERIFY(ticks.wait(kGuardMs));
    QVERIFY(ticks.wait(kGuardMs));
    const int requests = static_cast<int>(ticks.count());
    int statusRequests = 0;
    for (const TBytes& bytes : rig.Outputs()) statusRequests += Starts(bytes, {0x15}) ? 1 : 0;
    QCOMPARE(statusRequests, requests);
  }

  // "Rumble on swing" ticked in the window; its pulse steps wait and handle
  // the window's messages.
  void swingPulsesRumbleWhenTicked() {
    TWindowRig rig;
    TForm1& form = *rig.Form;
    TRemoteModel& remote = rig.Remote();
    form.CheckBox5->setChecked(true);
    QVERIFY(rig.ConnectCalibrated());

    // Messages handled while the pulse runs: a call posted when the swing
    // sound starts runs between rumble on and rumble off.
    std::optional<std::size_t> changesWhenPostedCallRan;
    bool swingingWhenSoundStarted = false;
    rig.Sound.OnPlay = [&](const QString& name) {
      if (!IsSwingSound(name)) return;
      swingingWhenSoundStarted = form.Logic().Sword().FSwinging;
      QTimer::singleShot(0, &form, [&] { changesWhenPostedCallRan = remote.RumbleHistory().size(); });
    };
    remote.SetScript(wmtest::IgniteAndSwing());

    QTRY_COMPARE_WITH_TIMEOUT(rig.Sound.Plays().size(), std::size_t{2}, kGuardMs);
    QTRY_VERIFY_WITH_TIMEOUT(changesWhenPostedCallRan.has_value(), kGuardMs);
    const auto& swing = rig.Sound.Plays()[1];
    QCOMPARE(rig.Sound.Plays()[0].Name, QString(kyrrowen::kIgniteSound));
    QVERIFY2(IsSwingSound(swing.Name), qPrintable(swing.Name));
    QVERIFY(swingingWhenSoundStarted);
    QCOMPARE(swing.RumbleChanges, std::size_t{0});  // the sound comes first

    QTRY_COMPARE_WITH_TIMEOUT(remote.RumbleHistory().size(), std::size_t{2}, kGuardMs);
    const auto history = remote.RumbleHistory();
    QVERIFY(history[0].On);
    QVERIFY(!history[1].On);
    QVERIFY(history[0].Time >= swing.Time);
    const auto pulse = std::chrono::duration_cast<std::chrono::milliseconds>(history[1].Time - history[0].Time);
    QVERIFY2(pulse >= std::chrono::milliseconds(210), qPrintable(QString("%1 ms").arg(pulse.count())));
    QCOMPARE(*changesWhenPostedCallRan, std::size_t{1});
    QVERIFY(!form.Logic().Wiimote1->Rumble());
    // One swing, one sound, one pulse.
    QTest::qWait(300);
    QCOMPARE(rig.Sound.Plays().size(), std::size_t{2});
    QCOMPARE(remote.RumbleHistory().size(), std::size_t{2});
  }

  // A click on Disconnect while the pulse runs is handled by its steps: the
  // motor stops, the remote is closed and the button says Connect.
  void disconnectClickedDuringAPulseStopsTheMotorAndCloses() {
    TWindowRig rig;
    TForm1& form = *rig.Form;
    TRemoteModel& remote = rig.Remote();
    form.CheckBox5->setChecked(true);
    QVERIFY(rig.ConnectCalibrated());
    std::optional<bool> rumblingAtClick;
    rig.Sound.OnPlay = [&](const QString& name) {
      if (!IsSwingSound(name)) return;
      QTimer::singleShot(0, &form, [&] {
        rumblingAtClick = remote.Rumble();
        rig.ClickButton();
      });
    };
    remote.SetScript(wmtest::IgniteAndSwing());

    QTRY_VERIFY_WITH_TIMEOUT(rumblingAtClick.has_value(), kGuardMs);
    QTRY_COMPARE_WITH_TIMEOUT(form.Button1->text(), QString("Connect"), kGuardMs);
    QVERIFY(*rumblingAtClick);
    QCOMPARE(rig.Backend.Closes(kFirstPath), 1);
    QVERIFY(!remote.Rumble());
    const auto outputs = rig.Outputs();
    QVERIFY(!outputs.empty());
    QCOMPARE(outputs.back()[1] & 0x01, 0);
    const auto history = remote.RumbleHistory();
    QCOMPARE(history.size(), std::size_t{2});
  }

  void destroyingTheWindowFiresOneDisconnectAfterTheButtonIsGone_data() {
    QTest::addColumn<bool>("connected");
    QTest::newRow("never connected") << false;
    QTest::newRow("connected, reports streaming") << true;
  }
  void destroyingTheWindowFiresOneDisconnectAfterTheButtonIsGone() {
    QFETCH(bool, connected);
    TWindowRig rig;
    TForm1* const form = rig.Form.get();
    if (connected) {
      QVERIFY(rig.ConnectCalibrated());
      std::vector<TSample> script;
      Append(script, Sample(kRest), 1);
      Append(script, Sample({129, 128, 150}), 1);
      rig.Remote().SetScript(script, /*loop=*/true);
      QTRY_VERIFY_WITH_TIMEOUT(!form->Edit1->text().isEmpty(), kGuardMs);
    }
    int disconnects = 0;
    bool buttonGone = false;
    const wm::TNotifyEvent original = form->Logic().Wiimote1->OnDisconnected;
    form->Logic().Wiimote1->OnDisconnected = [&, original](wm::TObject& sender) {
      ++disconnects;
      buttonGone = form->Button1 == nullptr && form->Edit1 == nullptr && form->ProgressBar1 == nullptr;
      original(sender);
    };
    {
      const TWatchdog watchdog("destroying the window");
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
  return QTest::qExec(&test, argc, argv);
}

#include "main_window_test.moc"
