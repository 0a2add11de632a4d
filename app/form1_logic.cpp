#include "app/form1_logic.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "remote/wm_device_connection.h"

namespace kyrrowen {

EListError::EListError(int index) : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")") {}

TForm1Logic::TForm1Logic(TForm1View& view, wm::TwmMainThreadQueue& mainThread, wm::THidBackend& backend,
                         TSoundOutput& sound, std::string decimalSeparator)
    : FView(&view),
      FMainThread(mainThread),
      FBackend(backend),
      FSound(sound),
      FSword(SwordPorts(), std::move(decimalSeparator)) {}

TForm1Logic::~TForm1Logic() {
  // The controls go first; what the remote's release still delivers (its
  // OnDisconnected, a last report) reaches none of them.
  FView = nullptr;
  Wiimote1.reset();
}

TSwordPorts TForm1Logic::SwordPorts() {
  return {
      .accel = [this](int axis) { return Wiimote1->Accel(axis); },
      .setRumble = [this](bool on) { Wiimote1->SetRumble(on); },
      .playSound = [this](const std::string& fileName) { FSound.Play(fileName); },
      .showAxis =
          [this](int axis, const std::string& text) {
            if (FView != nullptr) FView->SetAxisText(axis, text);
          },
      .rumbleOnSwing = [this] { return FView != nullptr && FView->RumbleOnSwing(); },
      .drawSwing =
          [this] { return std::uniform_int_distribution<int>(0, static_cast<int>(kSwingSounds.size()) - 1)(FRandom); },
      .pulseStep =
          [this] {
            if (FView != nullptr) FView->PulseStep();
          },
  };
}

void TForm1Logic::FormCreate() {
  Wiimote1 = std::make_unique<wm::TWiimote>(FMainThread, FBackend);
  Wiimote1->OnButtonDown = [this](wm::TwmButton button) { Wiimote1ButtonDown(button); };
  Wiimote1->OnDisconnected = [this](wm::TObject& sender) { Wiimote1Disconnected(sender); };
  Wiimote1->OnConnected = [this](wm::TObject& sender) { Wiimote1Connected(sender); };
  Wiimote1->OnNewReport = [this](const wm::TwmReport& report) { Wiimote1NewReport(report); };
  Wiimote1->OnStatus = [this](wm::TObject& sender) { Wiimote1Status(sender); };

  FRandom.seed(static_cast<std::mt19937::result_type>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count()));

  std::vector<std::string> paths;
  std::vector<wm::THidSkippedDevice> skipped;
  wm::TwmDeviceConnection::EnumerateDevices(&paths, FBackend, &skipped);
  FView->SetListEntries(paths);
  FView->SetListPlaceholder(ListPlaceholder(paths, skipped));
  if (!paths.empty()) FView->SetListSelection(0);

  FSword.FBladeOn = false;
  FSword.FSwinging = false;
}

void TForm1Logic::Button1Click() {
  if (Wiimote1->Connected()) {
    // A motor left running on a remote we let go would run on: switch it off
    // while the remote can still hear it.
    if (Wiimote1->Rumble()) Wiimote1->SetRumble(false);
    Wiimote1->Disconnect();
    for (int axis = 0; axis < 3; ++axis) FView->SetAxisText(axis, "");
    return;
  }
  const int index = FView->ListSelection();
  const std::vector<std::string> entries = FView->ListEntries();
  if (index < 0 || index >= static_cast<int>(entries.size())) throw EListError(index);
  Wiimote1->Connect(entries[static_cast<std::size_t>(index)]);
  Wiimote1->SetIRMode(1);
  Wiimote1->SetLEDs(1);
  FSword.FBladeOn = false;
}

void TForm1Logic::Timer1Timer() { Wiimote1->RequestStatus(); }

bool TForm1Logic::FormClose() {
  if (Wiimote1->Connected()) {
    FView->ShowMessage(kCloseRefused);
    return false;
  }
  return true;
}

// A report the reader took in before the user disconnected arrives after
// it: it is stale, and neither shows values nor plays a sound. Nor does one
// that comes while Wiimote1 is released after the controls.
bool TForm1Logic::Live() const { return FView != nullptr && Wiimote1->Connected(); }

void TForm1Logic::Wiimote1ButtonDown(wm::TwmButton AButton) {
  if (Live()) FSword.ButtonDown(AButton);
}

void TForm1Logic::Wiimote1Connected(wm::TObject& /*Sender*/) {
  if (FView != nullptr) FView->SetButtonCaption(kDisconnectCaption);
}

void TForm1Logic::Wiimote1Disconnected(wm::TObject& /*Sender*/) {
  if (FView != nullptr) FView->SetButtonCaption(kConnectCaption);
}

void TForm1Logic::Wiimote1NewReport(const wm::TwmReport& /*AReport*/) {
  if (Live()) FSword.NewReport();
}

void TForm1Logic::Wiimote1Status(wm::TObject& /*Sender*/) {
  // The bar holds its position within its range: 100 and above show full.
  if (FView != nullptr) FView->SetBatteryPosition(std::min<int>(Wiimote1->Battery(), kBatteryBarMaximum));
}

void TForm1Logic::toggleblade() { FSword.toggleblade(); }

void TForm1Logic::rumble() { FSword.rumble(); }

std::string TForm1Logic::ListPlaceholder(const std::vector<std::string>& entries,
                                         const std::vector<wm::THidSkippedDevice>& skipped) {
  if (!entries.empty()) return {};
  if (skipped.empty()) return std::string(kNoRemoteFound) + "\n" + kRunDoctor;
  const std::string& cause = skipped.front().error.message;
  return std::string(kRemoteNotOpened) + (cause.empty() ? "" : " (" + cause + ")") + ".\n" + kRunDoctor;
}

void TForm1Logic::Handle(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    if (FView != nullptr) FView->ShowError(error.what());
  }
}

}  // namespace kyrrowen
