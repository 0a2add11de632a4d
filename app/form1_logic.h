// The main window's behaviour without a toolkit: pick a remote, connect and
// disconnect with one button, show the acceleration and the battery, play
// the sword, refuse to close while connected. Owns the remote component
// Wiimote1 and the sword; reaches the controls through a TForm1View. The
// front end's TForm1 builds the controls and calls the handlers; every call
// comes on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/form1_view.h"
#include "app/sound_output.h"
#include "app/sword.h"
#include "remote/hid_backend.h"
#include "remote/main_thread_queue.h"
#include "remote/wiimote.h"

namespace kyrrowen {

inline constexpr const char* kCloseRefused = "Please disconnect all wiimotes first!";

// What the empty list says: why it is empty, and the next step.
inline constexpr const char* kNoRemoteFound = "No Wii Remote found.";
inline constexpr const char* kRemoteNotOpened = "A Wii Remote may be present but cannot be opened";
inline constexpr const char* kRunDoctor = "Run kyrrowen-doctor to see why.";

// The list's error for reading an entry that does not exist:
// "List index out of bounds (-1)".
class EListError : public std::out_of_range {
 public:
  explicit EListError(int index);
};

class TForm1Logic {
 public:
  // `mainThread` is the queue whose calls this thread runs; `backend` lists
  // and opens the remotes; `decimalSeparator` is the user's. The view must
  // outlive the logic. Wiimote1 exists from FormCreate on.
  TForm1Logic(TForm1View& view, wm::TwmMainThreadQueue& mainThread, wm::THidBackend& backend, TSoundOutput& sound,
              std::string decimalSeparator = ".");
  TForm1Logic(const TForm1Logic&) = delete;
  TForm1Logic& operator=(const TForm1Logic&) = delete;
  // The controls count as gone first: the OnDisconnected that Wiimote1's
  // release fires then finds no button, and nothing reaches the view.
  ~TForm1Logic();

  // Handlers, called by the front end once its controls are built.
  void FormCreate();
  // Throws EListError when no entry is selected, before anything is sent.
  void Button1Click();
  void Timer1Timer();
  // False keeps the window open.
  bool FormClose();

  // The component's events.
  void Wiimote1ButtonDown(wm::TwmButton AButton);
  void Wiimote1Connected(wm::TObject& Sender);
  void Wiimote1Disconnected(wm::TObject& Sender);
  void Wiimote1NewReport(const wm::TwmReport& AReport);
  void Wiimote1Status(wm::TObject& Sender);

  void toggleblade();
  void rumble();

  // The list's placeholder: none while it has entries; otherwise no remote
  // found, or one left out by the listing (with the first cause), each with
  // the doctor as the next step.
  static std::string ListPlaceholder(const std::vector<std::string>& entries,
                                     const std::vector<wm::THidSkippedDevice>& skipped);

  // The default error handler: runs one handler and shows what escapes it
  // in the error box.
  void Handle(const std::function<void()>& handler);

  std::unique_ptr<wm::TWiimote> Wiimote1;
  // The blade and swing state: FBladeOn, FSwinging.
  TSword& Sword() { return FSword; }

 private:
  TSwordPorts SwordPorts();
  // The window is there and a remote is connected.
  bool Live() const;

  TForm1View* FView;  // null once the controls are gone
  wm::TwmMainThreadQueue& FMainThread;
  wm::THidBackend& FBackend;
  TSoundOutput& FSound;
  std::mt19937 FRandom;
  TSword FSword;
};

}  // namespace kyrrowen
