// The program's only window on Qt: builds the controls as designed, shows
// them to TForm1Logic through the view port and hands it their signals. Main
// thread only.
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include <kyrrowen/remote/hid_backend.h>
#include <kyrrowen/remote/main_thread_queue.h>
#include "app/form1_logic.h"
#include "app/form1_view.h"
#include "app/qt/list_box.h"
#include "app/sound_output.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kyrrowen {

class TForm1 : public QWidget, public TForm1View {
 public:
  // Builds the window and runs FormCreate. `mainThread` is the queue whose
  // calls this thread runs; `backend` lists and opens the remotes;
  // `deviceEvents`, when given, lets the list follow the remotes present.
  TForm1(wm::TwmMainThreadQueue& mainThread, wm::THidBackend& backend, TSoundOutput& sound,
         std::unique_ptr<wm::THidDeviceEventSource> deviceEvents = nullptr);
  // Controls first, then the logic with the remote.
  ~TForm1() override;

  TForm1Logic& Logic() { return *FLogic; }

  // Controls, children of the window; null once it is being destroyed.
  std::unique_ptr<QPushButton> Button1;
  std::unique_ptr<TListBox> ListBox1;
  std::unique_ptr<QTimer> Timer1;
  std::unique_ptr<QTimer> AxisTimer;  // one shot: the boxes' pace
  std::unique_ptr<QProgressBar> ProgressBar1;
  std::unique_ptr<QLineEdit> Edit1;
  std::unique_ptr<QLabel> Label1;
  std::unique_ptr<QLabel> Label2;
  std::unique_ptr<QLineEdit> Edit2;
  std::unique_ptr<QLabel> Label3;
  std::unique_ptr<QLineEdit> Edit3;
  std::unique_ptr<QLabel> Label5;
  std::unique_ptr<QCheckBox> CheckBox5;

  // TForm1View.
  void SetListEntries(const std::vector<std::string>& entries) override;
  void AddListEntry(const std::string& entry) override;
  void RemoveListEntry(int index) override;
  std::vector<std::string> ListEntries() const override;
  int ListSelection() const override;
  void SetListSelection(int index) override;
  void SetListPlaceholder(const std::string& text) override;
  void SetListEntryTooltip(int index, const std::string& text) override;
  void SetButtonCaption(const std::string& caption) override;
  void SetAxisText(int axis, const std::string& text) override;
  void StartAxisTimer() override;
  void SetBatteryPosition(int position) override;
  void SetBatteryDescription(const std::string& text) override;
  bool RumbleOnSwing() const override;
  void ShowMessage(const std::string& text) override;
  void ShowError(const std::string& text) override;
  void PulseStep() override;

  // Asked to quit from outside (a signal): the logic lets the remote go,
  // then the window closes as a close would.
  void QuitRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void ConnectSignals();

  std::unique_ptr<TForm1Logic> FLogic;
};

}  // namespace kyrrowen
