/*
 * Joins the Qt controls to the logic object. Signals enter the logic through its Handle, and the
 * logic works the controls through the TForm1View overrides, which convert between std::string and
 * QString. Construction has a fixed order: controls, logic, FormCreate, signals. A close goes to
 * the logic first, which may refuse it.
 */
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

#include "app/form1_layout.h"
#include "app/qt/message_boxes.h"
#include "app/qt/window_icon.h"

namespace kyrrowen {
namespace {

// The control has two owners, the returned pointer and its Qt parent. Deleting it through the
// pointer takes it off the parent's list, so it is not deleted twice as long as the pointer goes
// first. The object name set here is what BuildControls later searches for.
template <class T>
std::unique_ptr<T> Place(QWidget* parent, const TDesignedControl& designed) {
  auto control = std::make_unique<T>(parent);
  const TDesignedRect& r = designed.Rect;
  control->setGeometry(r.Left, r.Top, r.Width, r.Height);
  control->setObjectName(QString::fromUtf8(designed.Name));
  return control;
}

// The designed width is a minimum: a label designed 40 wide whose text needs 55 becomes 55 wide,
// and one that needs 30 stays at 40. The height stays as designed.
std::unique_ptr<QLabel> PlaceLabel(QWidget* parent, const TDesignedControl& designed) {
  auto label = Place<QLabel>(parent, designed);
  label->setText(QString::fromUtf8(designed.Text));
  // Labels grow to fit their text, as the window was designed with.
  label->resize(std::max(designed.Rect.Width, label->sizeHint().width()), designed.Rect.Height);
  return label;
}

}  // namespace

TForm1::TForm1(wm::TwmMainThreadQueue& mainThread, wm::THidBackend& backend, TSoundOutput& sound,
               std::unique_ptr<wm::THidDeviceEventSource> deviceEvents) {
  BuildControls();
  FLogic = std::make_unique<TForm1Logic>(*this, mainThread, backend, sound, QLocale().decimalPoint().toStdString(),
                                         std::move(deviceEvents));
  // Runs with the controls in place but no signal connected and Timer1 stopped, so no control's
  // event can reach the logic before it is set up.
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
  setWindowTitle(QString::fromUtf8(kFormCaption));
  setWindowIcon(WindowIcon());
  move(kFormLeft, kFormTop);
  setFixedSize(kFormClientWidth, kFormClientHeight);
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  // Designed for an 8 point sans serif at 96 dpi; narrow stand-ins where it
  // is missing keep the captions inside their controls.
  QFont designed;
  designed.setFamilies({QString::fromUtf8(kFormFontFace), QStringLiteral("Microsoft Sans Serif"),
                        QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial"),
                        QStringLiteral("DejaVu Sans Condensed")});
  // Pixels rather than points, so that the text keeps its proportion to the pixel geometry
  // whatever the screen's logical dpi.
  designed.setPixelSize(kFormFontPixels);
  // Must come before the controls are made: they inherit this font, and PlaceLabel measures its
  // text with it.
  setFont(designed);

  Label1 = PlaceLabel(this, kLabel1);
  Label2 = PlaceLabel(this, kLabel2);
  Label3 = PlaceLabel(this, kLabel3);
  Label5 = PlaceLabel(this, kLabel5);
  Button1 = Place<QPushButton>(this, kButton1);
  Button1->setText(QString::fromUtf8(kButton1.Text));
  ListBox1 = Place<TListBox>(this, kListBox1);
  ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  ProgressBar1 = Place<QProgressBar>(this, kProgressBar1);
  ProgressBar1->setRange(0, kBatteryBarMaximum);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  Edit1 = Place<QLineEdit>(this, kEdit1);
  Edit2 = Place<QLineEdit>(this, kEdit2);
  Edit3 = Place<QLineEdit>(this, kEdit3);
  CheckBox5 = Place<QCheckBox>(this, kCheckBox5);
  CheckBox5->setText(QString::fromUtf8(kCheckBox5.Text));
  Timer1 = std::make_unique<QTimer>(this);
  Timer1->setInterval(kStatusIntervalMs);
  AxisTimer = std::make_unique<QTimer>(this);
  // Each start gives one timeout; the next needs another StartAxisTimer.
  AxisTimer->setSingleShot(true);
  AxisTimer->setInterval(kAxisIntervalMs);

  // The table gives the focusable controls in their tab order.
  QWidget* previous = nullptr;
  // Links neighbours pairwise: A, B, C gives A to B, then B to C. The sequence is the table's own;
  // TabOrder only tells, when negative, which controls to skip. A control that is not skipped must
  // have been built above under the same name.
  for (const TDesignedControl* control : kForm1Controls) {
    if (control->TabOrder < 0) continue;
    QWidget* const widget = findChild<QWidget*>(QString::fromUtf8(control->Name), Qt::FindDirectChildrenOnly);
    if (previous != nullptr) setTabOrder(previous, widget);
    previous = widget;
  }
}

// The controls' events, each through the logic's error handler.
void TForm1::ConnectSignals() {
  connect(Button1.get(), &QPushButton::clicked, this, [this] { FLogic->Handle([this] { FLogic->Button1Click(); }); });
  connect(Timer1.get(), &QTimer::timeout, this, [this] { FLogic->Handle([this] { FLogic->Timer1Timer(); }); });
  connect(AxisTimer.get(), &QTimer::timeout, this, [this] { FLogic->Handle([this] { FLogic->AxisTimerTimer(); }); });
  Timer1->start();
}

void TForm1::QuitRequested() {
  // Stays true if the logic throws before answering, so an error that Handle absorbs does not hold
  // the window open. closeEvent uses the same default.
  bool mayClose = true;
  FLogic->Handle([&] { mayClose = FLogic->QuitRequested(); });
  if (mayClose) {
    // Raises closeEvent, so FormClose is still asked before the window goes.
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

// Clearing also drops the selection and the entries' tooltips; a caller that wants them back must
// set them again.
void TForm1::SetListEntries(const std::vector<std::string>& entries) {
  ListBox1->clear();
  for (const std::string& entry : entries) ListBox1->addItem(QString::fromStdString(entry));
}

void TForm1::AddListEntry(const std::string& entry) { ListBox1->addItem(QString::fromStdString(entry)); }

// takeItem hands over ownership, and the pointer deletes the entry at the end of the statement. An
// index out of range yields null and changes nothing.
void TForm1::RemoveListEntry(int index) { const std::unique_ptr<QListWidgetItem> taken(ListBox1->takeItem(index)); }

std::vector<std::string> TForm1::ListEntries() const {
  std::vector<std::string> entries;
  for (int row = 0; row < ListBox1->count(); ++row) entries.push_back(ListBox1->item(row)->text().toStdString());
  return entries;
}

// -1 when no row is current; passing -1 to SetListSelection clears the current row.
int TForm1::ListSelection() const { return ListBox1->currentRow(); }

void TForm1::SetListSelection(int index) { ListBox1->setCurrentRow(index); }

void TForm1::SetListPlaceholder(const std::string& text) { ListBox1->SetPlaceholder(QString::fromStdString(text)); }

void TForm1::SetListEntryTooltip(int index, const std::string& text) {
  // item() gives null for a row that does not exist, and the text is then ignored.
  if (QListWidgetItem* const item = ListBox1->item(index)) item->setToolTip(QString::fromStdString(text));
}

void TForm1::SetButtonCaption(const std::string& caption) { Button1->setText(QString::fromStdString(caption)); }

// `axis` must be 0, 1 or 2, for Edit1, Edit2 and Edit3.
void TForm1::SetAxisText(int axis, const std::string& text) {
  QLineEdit* const edits[] = {Edit1.get(), Edit2.get(), Edit3.get()};
  edits[axis]->setText(QString::fromStdString(text));
}

// Starting it while it runs begins the interval anew.
void TForm1::StartAxisTimer() { AxisTimer->start(); }

// The bar ignores a value outside 0 to kBatteryBarMaximum and keeps its old one.
void TForm1::SetBatteryPosition(int position) { ProgressBar1->setValue(position); }

void TForm1::SetBatteryDescription(const std::string& text) {
  ProgressBar1->setToolTip(QString::fromStdString(text));
  ProgressBar1->setAccessibleDescription(QString::fromStdString(text));
}

bool TForm1::RumbleOnSwing() const { return CheckBox5->isChecked(); }

// The qualified name reaches the free function; unqualified, it would find this member instead.
void TForm1::ShowMessage(const std::string& text) { kyrrowen::ShowMessage(QString::fromStdString(text)); }

void TForm1::ShowError(const std::string& text) { kyrrowen::ShowError(QString::fromStdString(text), this); }

// Blocks the main thread for one step, then lets waiting events run. Clicks, timeouts and queued
// calls can therefore enter the logic again before this returns, and the caller must allow for
// state changed meanwhile.
void TForm1::PulseStep() {
  std::this_thread::sleep_for(kPulseStepLength);
  QCoreApplication::processEvents();
}

}  // namespace kyrrowen
