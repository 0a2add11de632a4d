// The program's only window: pick a remote, connect, watch the acceleration
// and the battery, play the sword.
#pragma once

#include <QWidget>
#include <memory>
#include <random>

#include "app/sound_output.h"
#include "app/sword.h"
#include "remote/hid_backend.h"
#include "remote/main_thread_queue.h"
#include "remote/wiimote.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kyrrowen {

inline constexpr const char* kCloseRefused = "Please disconnect all wiimotes first!";

class TForm1 : public QWidget {
 public:
  // Builds the window and runs FormCreate. `mainThread` is the queue whose
  // calls this thread runs; `backend` lists and opens the remotes.
  TForm1(wm::TwmMainThreadQueue& mainThread, wm::THidBackend& backend, TSoundOutput& sound);
  // Controls first, then the remote.
  ~TForm1() override;

  // Handlers.
  void FormCreate();
  void Button1Click();
  void Timer1Timer();
  void Wiimote1ButtonDown(wm::TwmButton AButton);
  void Wiimote1Connected(wm::TObject& Sender);
  void Wiimote1Disconnected(wm::TObject& Sender);
  void Wiimote1NewReport(const wm::TwmReport& AReport);
  void Wiimote1Status(wm::TObject& Sender);
  void toggleblade();
  // False keeps the window open.
  bool FormClose();
  void rumble();

  // Controls, children of the window; null once it is being destroyed.
  std::unique_ptr<QPushButton> Button1;
  std::unique_ptr<QListWidget> ListBox1;
  std::unique_ptr<QTimer> Timer1;
  std::unique_ptr<QProgressBar> ProgressBar1;
  std::unique_ptr<QLineEdit> Edit1;
  std::unique_ptr<QLabel> Label1;
  std::unique_ptr<QLabel> Label2;
  std::unique_ptr<QLineEdit> Edit2;
  std::unique_ptr<QLabel> Label3;
  std::unique_ptr<QLineEdit> Edit3;
  std::unique_ptr<QLabel> Label5;
  std::unique_ptr<QCheckBox> CheckBox5;

  std::unique_ptr<wm::TWiimote> Wiimote1;
  // The blade and swing state: FBladeOn, FSwinging.
  TSword& Sword() { return FSword; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  TSwordPorts SwordPorts();

  wm::TwmMainThreadQueue& FMainThread;
  wm::THidBackend& FBackend;
  TSoundOutput& FSound;
  std::mt19937 FRandom;
  TSword FSword;
};

}  // namespace kyrrowen
