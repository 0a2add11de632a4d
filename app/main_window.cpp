/*
 * Builds the main window's controls and ties them to the remote and the sword. Construction runs
 * BuildControls, then FormCreate, which needs ListBox1 to exist and makes Wiimote1. Clicks and
 * timer ticks enter through RunHandler; the remote's events enter through the callbacks set in
 * FormCreate and go on to FSword or straight to a control. FSword answers through the ports from
 * SwordPorts, which lead back to the remote, the sound output and the edits. Whether Wiimote1 is
 * connected decides what a click, a close request or a report does.
 */
#include "app/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "app/message_boxes.h"
#include "app/window_icon.h"

namespace kyrrowen {
namespace {

constexpr int kClientWidth = 344;
constexpr int kClientHeight = 137;
constexpr int kStatusInterval = 1000;  // ms
constexpr std::chrono::milliseconds kPulseStep{10};

// The list's error for reading an entry that does not exist.
class EListError : public std::out_of_range {
 public:
  explicit EListError(int index) : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")") {}
};

// The control has two owners, the returned pointer and its Qt parent. Deleting it through the
// pointer takes it off the parent's child list, so it is not deleted twice.
template <class T>
std::unique_ptr<T> Place(QWidget* parent, int left, int top, int width, int height) {
  auto control = std::make_unique<T>(parent);
  control->setGeometry(left, top, width, height);
  return control;
}

// A 72 pixel label whose text needs 80 becomes 80 wide; one that needs 60 stays at 72.
std::unique_ptr<QLabel> PlaceLabel(QWidget* parent, const char* text, int left, int top, int width, int height) {
  auto label = Place<QLabel>(parent, left, top, width, height);
  label->setText(QString::fromUtf8(text));
  // Labels grow to fit their text, as the window was designed with.
  label->resize(std::max(width, label->sizeHint().width()), height);
  return label;
}

}  // namespace

// The ports capture only `this` and look up Wiimote1 and the controls when called, so they can be
// made before either exists. None may be called before FormCreate has made Wiimote1.
TForm1::TForm1(wm::TwmMainThreadQueue& mainThread, wm::THidBackend& backend, TSoundOutput& sound)
    : FMainThread(mainThread),
      FBackend(backend),
      FSound(sound),
      FSword(SwordPorts(), QLocale().decimalPoint().toStdString()) {
  BuildControls();
  FormCreate();
}

TForm1::~TForm1() {
  // The controls go first; the OnDisconnected that the remote's release
  // fires then finds no button.
  Timer1.reset();
  // Each reset leaves a null pointer, which the caption, battery and port code tests for before
  // touching a control.
  CheckBox5.reset();
  Label5.reset();
  Edit3.reset();
  Label3.reset();
  Edit2.reset();
  Label2.reset();
  Label1.reset();
  Edit1.reset();
  ProgressBar1.reset();
  ListBox1.reset();
  Button1.reset();
  Wiimote1.reset();
}

void TForm1::BuildControls() {
  setWindowTitle(QString::fromUtf8(kApplicationTitle));
  setWindowIcon(WindowIcon());
  move(627, 235);
  setFixedSize(kClientWidth, kClientHeight);
  // Qt hides a visible window when its flags change, so this belongs before show(). There is no
  // maximize hint because the size is fixed.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  // Designed for an 8 point sans serif at 96 dpi; narrow stand-ins where it
  // is missing keep the captions inside their controls.
  QFont designed;
  designed.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                        QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial"),
                        QStringLiteral("DejaVu Sans Condensed")});
  // 8 points at 96 dpi are 8 * 96 / 72 = 10.67, rounded to 11. Pixels keep the text in step with
  // the pixel geometry on any screen.
  designed.setPixelSize(11);
  // Set before the labels are made: they inherit this font, and PlaceLabel measures their text
  // with it.
  setFont(designed);

  Label1 = PlaceLabel(this, "Acceleration X:", 216, 16, 72, 13);
  Label2 = PlaceLabel(this, "Acceleration Y:", 216, 56, 72, 13);
  Label3 = PlaceLabel(this, "Acceleration Z:", 216, 96, 72, 13);
  Label5 = PlaceLabel(this, "Battery:", 8, 82, 36, 13);
  Button1 = Place<QPushButton>(this, 120, 104, 89, 25);
  Button1->setText(QStringLiteral("Connect"));
  ListBox1 = Place<QListWidget>(this, 8, 16, 201, 57);
  ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  ProgressBar1 = Place<QProgressBar>(this, 64, 80, 145, 17);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  Edit1 = Place<QLineEdit>(this, 216, 32, 121, 21);
  Edit2 = Place<QLineEdit>(this, 216, 72, 121, 21);
  Edit3 = Place<QLineEdit>(this, 216, 112, 121, 21);
  CheckBox5 = Place<QCheckBox>(this, 8, 112, 105, 17);
  CheckBox5->setText(QStringLiteral("Rumble on swing"));
  Timer1 = std::make_unique<QTimer>(this);
  Timer1->setInterval(kStatusInterval);

  // Each call places its second control right after its first, so the pairs must be linked in this
  // order.
  setTabOrder(Button1.get(), ListBox1.get());
  setTabOrder(ListBox1.get(), ProgressBar1.get());
  setTabOrder(ProgressBar1.get(), Edit1.get());
  setTabOrder(Edit1.get(), Edit2.get());
  setTabOrder(Edit2.get(), Edit3.get());
  setTabOrder(Edit3.get(), CheckBox5.get());

  connect(Button1.get(), &QPushButton::clicked, this, [this] { RunHandler([this] { Button1Click(); }, this); });
  connect(Timer1.get(), &QTimer::timeout, this, [this] { RunHandler([this] { Timer1Timer(); }, this); });
  // Wiimote1 does not exist yet, but ticks need the event loop, which main starts after
  // construction.
  Timer1->start();
}

// The initialisers must follow the member order of TSwordPorts. Both bounds of the draw are
// inclusive, hence kSwingSounds - 1.
TSwordPorts TForm1::SwordPorts() {
  return {
      .accel = [this](int axis) { return Wiimote1->Accel(axis); },
      .setRumble = [this](bool on) { Wiimote1->SetRumble(on); },
      .playSound = [this](const std::string& fileName) { FSound.Play(fileName); },
      .showAxis =
          [this](int axis, const std::string& text) {
            // Built on each call, so it sees the pointers as they are now. The axis must be 0, 1
            // or 2; it is not checked here.
            QLineEdit* const edits[] = {Edit1.get(), Edit2.get(), Edit3.get()};
            if (edits[axis] != nullptr) edits[axis]->setText(QString::fromStdString(text));
          },
      .rumbleOnSwing = [this] { return CheckBox5 != nullptr && CheckBox5->isChecked(); },
      .drawSwing = [this] { return std::uniform_int_distribution<int>(0, kSwingSounds - 1)(FRandom); },
      .pulseStep =
          [] {
            // This blocks the main thread for 10 ms, then lets waiting events run inside the
            // pulse. A click handled there can disconnect the remote before the next step.
            std::this_thread::sleep_for(kPulseStep);
            QCoreApplication::processEvents();
          },
  };
}

void TForm1::FormCreate() {
  Wiimote1 = std::make_unique<wm::TWiimote>(FMainThread, FBackend);
  Wiimote1->OnButtonDown = [this](wm::TwmButton button) { Wiimote1ButtonDown(button); };
  Wiimote1->OnDisconnected = [this](wm::TObject& sender) { Wiimote1Disconnected(sender); };
  Wiimote1->OnConnected = [this](wm::TObject& sender) { Wiimote1Connected(sender); };
  Wiimote1->OnNewReport = [this](const wm::TwmReport& report) { Wiimote1NewReport(report); };
  Wiimote1->OnStatus = [this](wm::TObject& sender) { Wiimote1Status(sender); };

  FRandom.seed(static_cast<std::mt19937::result_type>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count()));

  std::vector<std::string> paths;
  wm::TwmDeviceConnection::EnumerateDevices(&paths, FBackend);
  ListBox1->clear();
  // The entry's text is the device path itself; Button1Click reads it back to connect.
  for (const std::string& path : paths) ListBox1->addItem(QString::fromStdString(path));
  // With no remote listed the current row stays -1, and a click on Button1 then throws EListError.
  if (ListBox1->count() > 0) ListBox1->setCurrentRow(0);

  FSword.FBladeOn = false;
  FSword.FSwinging = false;
}

void TForm1::Button1Click() {
  if (Wiimote1->Connected()) {
    // A motor left running on a remote we let go would run on: switch it off
    // while the remote can still hear it.
    if (Wiimote1->Rumble()) Wiimote1->SetRumble(false);
    Wiimote1->Disconnect();
    // Reports that arrive late are dropped by Wiimote1NewReport, so the boxes stay empty.
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
    return;
  }
  const int index = ListBox1->currentRow();
  // Checked before anything is sent. With two entries, 0 and 1 pass; no selection gives "List
  // index out of bounds (-1)".
  if (index < 0 || index >= ListBox1->count()) throw EListError(index);
  const std::string path = ListBox1->item(index)->text().toStdString();
  Wiimote1->Connect(path);
  Wiimote1->SetIRMode(1);
  Wiimote1->SetLEDs(1);
  FSword.FBladeOn = false;
}

void TForm1::Timer1Timer() { Wiimote1->RequestStatus(); }

// A report the reader took in before the user disconnected arrives after
// it: it is stale, and neither shows values nor plays a sound.
void TForm1::Wiimote1ButtonDown(wm::TwmButton AButton) {
  if (Wiimote1->Connected()) FSword.ButtonDown(AButton);
}

// The caption follows the remote's events, not the click, so it also changes back when a remote
// goes away by itself.
void TForm1::Wiimote1Connected(wm::TObject& /*Sender*/) {
  if (Button1 != nullptr) Button1->setText(QStringLiteral("Disconnect"));
}

void TForm1::Wiimote1Disconnected(wm::TObject& /*Sender*/) {
  if (Button1 != nullptr) Button1->setText(QStringLiteral("Connect"));
}

void TForm1::Wiimote1NewReport(const wm::TwmReport& /*AReport*/) {
  if (Wiimote1->Connected()) FSword.NewReport();
}

void TForm1::Wiimote1Status(wm::TObject& /*Sender*/) {
  // The bar holds its position within its range: 100 and above show full.
  if (ProgressBar1 != nullptr) {
    // QProgressBar ignores a value outside its range, so without the limit a battery byte of 150
    // would leave the old position; with it the bar shows 100.
    ProgressBar1->setValue(std::min<int>(Wiimote1->Battery(), ProgressBar1->maximum()));
  }
}

void TForm1::toggleblade() { FSword.toggleblade(); }

bool TForm1::FormClose() {
  if (Wiimote1->Connected()) {
    ShowMessage(QString::fromUtf8(kCloseRefused));
    return false;
  }
  return true;
}

void TForm1::rumble() { FSword.rumble(); }

void TForm1::closeEvent(QCloseEvent* event) {
  // Starts true, so only a FormClose that returns false keeps the window open.
  bool close = true;
  RunHandler([&] { close = FormClose(); }, this);
  if (close) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace kyrrowen
