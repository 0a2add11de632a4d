#include "app/qt/main_window.h"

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
#include <thread>

#include "app/program_facts.h"
#include "app/qt/message_boxes.h"
#include "app/qt/window_icon.h"

namespace kyrrowen {
namespace {

constexpr int kClientWidth = 344;
constexpr int kClientHeight = 137;

template <class T>
std::unique_ptr<T> Place(QWidget* parent, int left, int top, int width, int height) {
  auto control = std::make_unique<T>(parent);
  control->setGeometry(left, top, width, height);
  return control;
}

std::unique_ptr<QLabel> PlaceLabel(QWidget* parent, const char* text, int left, int top, int width, int height) {
  auto label = Place<QLabel>(parent, left, top, width, height);
  label->setText(QString::fromUtf8(text));
  // Labels grow to fit their text, as the window was designed with.
  label->resize(std::max(width, label->sizeHint().width()), height);
  return label;
}

}  // namespace

TForm1::TForm1(wm::TwmMainThreadQueue& mainThread, wm::THidBackend& backend, TSoundOutput& sound,
               std::unique_ptr<wm::THidDeviceEventSource> deviceEvents) {
  BuildControls();
  FLogic = std::make_unique<TForm1Logic>(*this, mainThread, backend, sound, QLocale().decimalPoint().toStdString(),
                                         std::move(deviceEvents));
  FLogic->FormCreate();
  ConnectSignals();
}

TForm1::~TForm1() {
  // The controls go first; the OnDisconnected that the remote's release
  // fires then finds no button.
  AxisTimer.reset();
  Timer1.reset();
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
  FLogic.reset();
}

void TForm1::BuildControls() {
  setWindowTitle(QString::fromUtf8(kProgramTitle));
  setWindowIcon(WindowIcon());
  move(627, 235);
  setFixedSize(kClientWidth, kClientHeight);
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  // Designed for an 8 point sans serif at 96 dpi; narrow stand-ins where it
  // is missing keep the captions inside their controls.
  QFont designed;
  designed.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                        QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial"),
                        QStringLiteral("DejaVu Sans Condensed")});
  designed.setPixelSize(11);
  setFont(designed);

  Label1 = PlaceLabel(this, "Acceleration X:", 216, 16, 72, 13);
  Label2 = PlaceLabel(this, "Acceleration Y:", 216, 56, 72, 13);
  Label3 = PlaceLabel(this, "Acceleration Z:", 216, 96, 72, 13);
  Label5 = PlaceLabel(this, "Battery:", 8, 82, 36, 13);
  Button1 = Place<QPushButton>(this, 120, 104, 89, 25);
  Button1->setText(QString::fromUtf8(kConnectCaption));
  ListBox1 = Place<TListBox>(this, 8, 16, 201, 57);
  ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  ProgressBar1 = Place<QProgressBar>(this, 64, 80, 145, 17);
  ProgressBar1->setRange(0, kBatteryBarMaximum);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  Edit1 = Place<QLineEdit>(this, 216, 32, 121, 21);
  Edit2 = Place<QLineEdit>(this, 216, 72, 121, 21);
  Edit3 = Place<QLineEdit>(this, 216, 112, 121, 21);
  CheckBox5 = Place<QCheckBox>(this, 8, 112, 105, 17);
  CheckBox5->setText(QStringLiteral("Rumble on swing"));
  Timer1 = std::make_unique<QTimer>(this);
  Timer1->setInterval(kStatusIntervalMs);
  AxisTimer = std::make_unique<QTimer>(this);
  AxisTimer->setSingleShot(true);
  AxisTimer->setInterval(kAxisIntervalMs);

  setTabOrder(Button1.get(), ListBox1.get());
  setTabOrder(ListBox1.get(), ProgressBar1.get());
  setTabOrder(ProgressBar1.get(), Edit1.get());
  setTabOrder(Edit1.get(), Edit2.get());
  setTabOrder(Edit2.get(), Edit3.get());
  setTabOrder(Edit3.get(), CheckBox5.get());
}

// The controls' events, each through the logic's error handler.
void TForm1::ConnectSignals() {
  connect(Button1.get(), &QPushButton::clicked, this, [this] { FLogic->Handle([this] { FLogic->Button1Click(); }); });
  connect(Timer1.get(), &QTimer::timeout, this, [this] { FLogic->Handle([this] { FLogic->Timer1Timer(); }); });
  connect(AxisTimer.get(), &QTimer::timeout, this, [this] { FLogic->Handle([this] { FLogic->AxisTimerTimer(); }); });
  Timer1->start();
}

void TForm1::QuitRequested() {
  bool mayClose = true;
  FLogic->Handle([&] { mayClose = FLogic->QuitRequested(); });
  if (mayClose) {
    close();
  } else {
    // The remote would not close: quit all the same, without the message
    // that a close would show.
    QCoreApplication::quit();
  }
}

void TForm1::closeEvent(QCloseEvent* event) {
  bool close = true;
  FLogic->Handle([&] { close = FLogic->FormClose(); });
  if (close) {
    event->accept();
  } else {
    event->ignore();
  }
}

void TForm1::SetListEntries(const std::vector<std::string>& entries) {
  ListBox1->clear();
  for (const std::string& entry : entries) ListBox1->addItem(QString::fromStdString(entry));
}

void TForm1::AddListEntry(const std::string& entry) { ListBox1->addItem(QString::fromStdString(entry)); }

void TForm1::RemoveListEntry(int index) { const std::unique_ptr<QListWidgetItem> taken(ListBox1->takeItem(index)); }

std::vector<std::string> TForm1::ListEntries() const {
  std::vector<std::string> entries;
  for (int row = 0; row < ListBox1->count(); ++row) entries.push_back(ListBox1->item(row)->text().toStdString());
  return entries;
}

int TForm1::ListSelection() const { return ListBox1->currentRow(); }

void TForm1::SetListSelection(int index) { ListBox1->setCurrentRow(index); }

void TForm1::SetListPlaceholder(const std::string& text) {
  ListBox1->SetPlaceholder(QString::fromStdString(text));
}

void TForm1::SetListEntryTooltip(int index, const std::string& text) {
  if (QListWidgetItem* const item = ListBox1->item(index)) item->setToolTip(QString::fromStdString(text));
}

void TForm1::SetButtonCaption(const std::string& caption) { Button1->setText(QString::fromStdString(caption)); }

void TForm1::SetAxisText(int axis, const std::string& text) {
  QLineEdit* const edits[] = {Edit1.get(), Edit2.get(), Edit3.get()};
  edits[axis]->setText(QString::fromStdString(text));
}

void TForm1::StartAxisTimer() { AxisTimer->start(); }

void TForm1::SetBatteryPosition(int position) { ProgressBar1->setValue(position); }

void TForm1::SetBatteryDescription(const std::string& text) {
  ProgressBar1->setToolTip(QString::fromStdString(text));
  ProgressBar1->setAccessibleDescription(QString::fromStdString(text));
}

bool TForm1::RumbleOnSwing() const { return CheckBox5->isChecked(); }

void TForm1::ShowMessage(const std::string& text) { kyrrowen::ShowMessage(QString::fromStdString(text)); }

void TForm1::ShowError(const std::string& text) { kyrrowen::ShowError(QString::fromStdString(text), this); }

void TForm1::PulseStep() {
  std::this_thread::sleep_for(kPulseStepLength);
  QCoreApplication::processEvents();
}

}  // namespace kyrrowen
