// The main window's behaviour without a toolkit: pick a remote, connect and
// disconnect with one button, show the acceleration and the battery, play
// the sword, refuse to close while connected. Owns the remote component
// Wiimote1 and the sword; reaches the controls through a TForm1View. The
// front end's TForm1 builds the controls and calls the handlers; every call
// comes on the main thread.
#pragma once

#include <array>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <kyrrowen/remote/hid_backend.h>
#include <kyrrowen/remote/hid_device_events.h>
#include <kyrrowen/remote/hid_device_watcher.h>
#include <kyrrowen/remote/main_thread_queue.h>
#include <kyrrowen/remote/wiimote.h>
#include "app/form1_view.h"
#include "app/sound_output.h"
#include "app/sword.h"

namespace kyrrowen {

inline constexpr const char* kCloseRefused = "Please disconnect all wiimotes first!";

// What the empty list says: why it is empty, and the next step.
inline constexpr const char* kNoRemoteFound = "No Wii Remote found.";
inline constexpr const char* kRemoteNotOpened = "A Wii Remote may be present but cannot be opened";
inline constexpr const char* kRunDoctor = "Run kyrrowen-doctor to see why.";
// What standard error says after the watcher stopped.
inline constexpr const char* kRestartToList = "restart Kyrrowen to list them again";
// The start of the error box of a Connect that did not open the remote.
inline constexpr const char* kConnectFailed = "Cannot connect to ";

// The list's error for reading an entry that does not exist:
// "List index out of bounds (-1)".
class EListError : public std::out_of_range {
 public:
  explicit EListError(int index);
};

class TForm1Logic {
 public:
  // `mainThread` is the queue whose calls this thread runs; `backend` lists
  // and opens the remotes; `decimalSeparator` is the user's; `deviceEvents`,
  // when given, tells of HID devices that come and go, and the list follows
  // the remotes present; `errors` gets what goes wrong outside any click
  // (standard error). The view must outlive the logic. Wiimote1 exists from
  // FormCreate on.
  TForm1Logic(TForm1View& view, wm::TwmMainThreadQueue& mainThread, wm::THidBackend& backend, TSoundOutput& sound,
              std::string decimalSeparator = ".", std::unique_ptr<wm::THidDeviceEventSource> deviceEvents = nullptr,
              std::ostream& errors = std::cerr);
  TForm1Logic(const TForm1Logic&) = delete;
  TForm1Logic& operator=(const TForm1Logic&) = delete;
  // The controls count as gone first: the OnDisconnected that Wiimote1's
  // release fires then finds no button, and nothing reaches the view.
  ~TForm1Logic();

  // Handlers, called by the front end once its controls are built.
  void FormCreate();
  // Throws EListError when no entry is selected, before anything is sent.
  // A Connect that does not open the remote is shown in the error box, with
  // its cause, once its commands have run (they send nothing then).
  void Button1Click();
  void Timer1Timer();
  // The boxes' one-shot timer: shows the newest acceleration, once.
  void AxisTimerTimer();
  // False keeps the window open.
  bool FormClose();

  // A notice of a HID device that came or went: a remote that appears is
  // added at the end, one that went away is taken out, and the selection
  // stays on its path (none when that went). A remote that went away by
  // itself (not by Disconnect) and appears again under its address is
  // selected and connected again, as a click would. A watcher that stopped
  // says so once on `errors`, with its cause.
  void DeviceNotice(const wm::THidDeviceNotice& notice);

  // Asked to quit from outside the window (a signal): a running motor is
  // switched off and the remote let go. True when the window may now close
  // as a close would; false only when the remote could not be closed.
  bool QuitRequested();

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
  // An entry's tooltip: the remote's name, model and address, each where
  // the system gave it, one a line.
  static std::string EntryTooltip(const wm::THidDeviceInfo& device);
  // The error box of a Connect of `path` that failed with `cause`.
  static std::string ConnectFailure(const std::string& path, const wm::THidError& cause);

  // The default error handler: runs one handler and shows what escapes it
  // in the error box.
  void Handle(const std::function<void()>& handler);

  std::unique_ptr<wm::TWiimote> Wiimote1;
  // The blade and swing state: FBladeOn, FSwinging.
  TSword& Sword() { return FSword; }

 private:
  TSwordPorts SwordPorts();
  // Sets a box's text, unless it shows that already.
  void ShowAxis(int axis, const std::string& text);
  // The window is there and a remote is connected.
  bool Live() const;
  // Switches a running motor off, then disconnects.
  void LetGo();
  // The remotes present, kept in FDevices; `skipped`, when given, gets the
  // candidates left out.
  std::vector<std::string> ListRemotes(std::vector<wm::THidSkippedDevice>* skipped = nullptr);
  // Adds an entry at the end, with its tooltip.
  void AddEntry(std::vector<std::string>& entries, const std::string& path);
  // Connect's sequence on `path`: open, camera on, LED 1, the blade off.
  // True when the remote opened.
  bool ConnectSequence(const std::string& path);
  // The address the last listing gave for `path`; empty when none.
  std::string AddressOf(const std::string& path) const;
  // Connects a remote that went away by itself, once it is listed again.
  void Reconnect(std::vector<std::string>& entries);

  TForm1View* FView;  // null once the controls are gone
  wm::TwmMainThreadQueue& FMainThread;
  wm::THidBackend& FBackend;
  TSoundOutput& FSound;
  std::mt19937 FRandom;
  TSword FSword;
  std::unique_ptr<wm::THidDeviceEventSource> FDeviceEvents;  // until FormCreate hands it to the watcher
  std::ostream& FErrors;
  std::unique_ptr<wm::THidDeviceWatcher> FWatcher;
  std::array<std::string, 3> FShownAxes;     // what the boxes show
  bool FAxisTimerDue = false;                // started, not yet run
  std::vector<wm::THidDeviceInfo> FDevices;  // what the last listing told
  std::string FConnectedAddress;             // of the remote connected now; empty: none, or not known
  std::string FAwaitedAddress;               // of a remote that went away by itself; empty: none
};

// ProgressBar1's description of a battery byte: the byte, and the share of
// what a fresh remote reports.
std::string BatteryDescription(std::uint8_t battery);

}  // namespace kyrrowen
