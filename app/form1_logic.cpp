#include "app/form1_logic.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <kyrrowen/remote/wm_device_connection.h>
#include "app/program_facts.h"

namespace kyrrowen {

EListError::EListError(int index) : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")") {}

TForm1Logic::TForm1Logic(TForm1View& view, wm::TwmMainThreadQueue& mainThread, wm::THidBackend& backend,
                         TSoundOutput& sound, std::string decimalSeparator,
                         std::unique_ptr<wm::THidDeviceEventSource> deviceEvents, std::ostream& errors)
    : FView(&view),
      FMainThread(mainThread),
      FBackend(backend),
      FSound(sound),
      FSword(SwordPorts(), std::move(decimalSeparator)),
      FDeviceEvents(std::move(deviceEvents)),
      FErrors(errors) {}

TForm1Logic::~TForm1Logic() {
  // The controls go first; what the watcher's and the remote's release still
  // deliver (a notice, its OnDisconnected, a last report) reaches none of them.
  FView = nullptr;
  FWatcher.reset();
  Wiimote1.reset();
}

TSwordPorts TForm1Logic::SwordPorts() {
  return {
      .accel = [this](int axis) { return Wiimote1->Accel(axis); },
      .setRumble = [this](bool on) { Wiimote1->SetRumble(on); },
      .playSound = [this](const std::string& fileName) { FSound.Play(fileName); },
      .showAxis = [this](int axis, const std::string& text) { ShowAxis(axis, text); },
      // Reports come faster than anyone reads: the boxes show the newest
      // values when the timer runs, and the texts are made only then.
      .accelReported =
          [this] {
            if (FView == nullptr || FAxisTimerDue) return;
            FAxisTimerDue = true;
            FView->StartAxisTimer();
          },
      .rumbleOnSwing = [this] { return FView != nullptr && FView->RumbleOnSwing(); },
      .drawSwing =
          [this] { return std::uniform_int_distribution<int>(0, static_cast<int>(kSwingSounds.size()) - 1)(FRandom); },
      // No report is delivered during the pulse, so the component cannot
      // see another writer (the kernel's driver) switch the motor off: each
      // step puts the rumble's state back.
      .pulseStep =
          [this] {
            if (FView != nullptr) FView->PulseStep();
            Wiimote1->SetRumble(Wiimote1->Rumble());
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

  FRandom.seed(
      static_cast<std::mt19937::result_type>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));

  // Watching starts before the listing, so that no remote slips in between.
  if (FDeviceEvents) {
    FWatcher = std::make_unique<wm::THidDeviceWatcher>(
        FMainThread, [this](const wm::THidDeviceNotice& notice) { DeviceNotice(notice); }, std::move(FDeviceEvents));
  }
  std::vector<wm::THidSkippedDevice> skipped;
  const std::vector<std::string> paths = ListRemotes(&skipped);
  FView->SetListEntries(paths);
  for (std::size_t index = 0; index < FDevices.size(); ++index) {
    FView->SetListEntryTooltip(static_cast<int>(index), EntryTooltip(FDevices[index]));
  }
  FView->SetListPlaceholder(ListPlaceholder(paths, skipped));
  if (!paths.empty()) FView->SetListSelection(0);

  FSword.FBladeOn = false;
  FSword.FSwinging = false;
}

std::vector<std::string> TForm1Logic::ListRemotes(std::vector<wm::THidSkippedDevice>* skipped) {
  FDevices = wm::TwmDeviceConnection::EnumerateDeviceInfo(wm::kWiimoteProductIds, FBackend, skipped);
  return wm::PathsOf(FDevices);
}

void TForm1Logic::AddEntry(std::vector<std::string>& entries, const std::string& path) {
  FView->AddListEntry(path);
  entries.push_back(path);
  const auto device = std::ranges::find(FDevices, path, &wm::THidDeviceInfo::path);
  if (device != FDevices.end()) FView->SetListEntryTooltip(static_cast<int>(entries.size()) - 1, EntryTooltip(*device));
}

std::string TForm1Logic::AddressOf(const std::string& path) const {
  const auto device = std::ranges::find(FDevices, path, &wm::THidDeviceInfo::path);
  return device == FDevices.end() ? std::string() : device->address;
}

bool TForm1Logic::ConnectSequence(const std::string& path) {
  const bool opened = Wiimote1->Connect(path);
  Wiimote1->SetIRMode(1);
  Wiimote1->SetLEDs(1);
  FSword.FBladeOn = false;
  // A remote that went away at once has fired its OnDisconnected already.
  if (opened && Wiimote1->Connected()) FConnectedAddress = AddressOf(path);
  return opened;
}

void TForm1Logic::Reconnect(std::vector<std::string>& entries) {
  if (FAwaitedAddress.empty() || Wiimote1->Connected()) return;
  const auto device = std::ranges::find(FDevices, FAwaitedAddress, &wm::THidDeviceInfo::address);
  if (device == FDevices.end()) return;
  const auto entry = std::ranges::find(entries, device->path);
  if (entry == entries.end()) return;
  FView->SetListSelection(static_cast<int>(entry - entries.begin()));
  if (ConnectSequence(device->path)) {
    FAwaitedAddress.clear();
    return;
  }
  // Still awaited: the next notice of it tries again.
  FErrors << kErrorPrefix << ConnectFailure(device->path, Wiimote1->LastError()) << std::endl;
}

void TForm1Logic::LetGo() {
  // Let go on purpose: nothing connects it again by itself.
  FConnectedAddress.clear();
  FAwaitedAddress.clear();
  // A motor left running on a remote we let go would run on: switch it off
  // while the remote can still hear it.
  if (Wiimote1->Rumble()) Wiimote1->SetRumble(false);
  Wiimote1->Disconnect();
}

void TForm1Logic::Button1Click() {
  if (Wiimote1->Connected()) {
    LetGo();
    for (int axis = 0; axis < 3; ++axis) ShowAxis(axis, "");
    return;
  }
  const int index = FView->ListSelection();
  const std::vector<std::string> entries = FView->ListEntries();
  if (index < 0 || index >= static_cast<int>(entries.size())) throw EListError(index);
  const std::string& path = entries[static_cast<std::size_t>(index)];
  // The owner's choice: a remote awaited before is awaited no longer.
  FAwaitedAddress.clear();
  if (!ConnectSequence(path)) FView->ShowError(ConnectFailure(path, Wiimote1->LastError()));
}

void TForm1Logic::Timer1Timer() { Wiimote1->RequestStatus(); }

void TForm1Logic::AxisTimerTimer() {
  FAxisTimerDue = false;
  // Once disconnected, the boxes stay empty.
  if (Live()) FSword.ShowAcceleration();
}

void TForm1Logic::ShowAxis(int axis, const std::string& text) {
  std::string& shown = FShownAxes.at(static_cast<std::size_t>(axis));
  if (FView == nullptr || shown == text) return;
  shown = text;
  FView->SetAxisText(axis, text);
}

bool TForm1Logic::FormClose() {
  if (Wiimote1->Connected()) {
    FView->ShowMessage(kCloseRefused);
    return false;
  }
  return true;
}

void TForm1Logic::DeviceNotice(const wm::THidDeviceNotice& notice) {
  if (FView == nullptr) return;
  if (notice.Change == wm::THidDeviceChange::Stopped) {
    // Comes once: the watcher ends with it. The list stays as it is.
    FErrors << kErrorPrefix << "the list of remotes no longer follows the remotes present ("
            << (FWatcher != nullptr ? FWatcher->Failure() : std::string()) << "); " << kRestartToList << std::endl;
    return;
  }
  std::vector<std::string> entries = FView->ListEntries();
  const int selection = FView->ListSelection();
  const std::string selected = selection >= 0 && selection < static_cast<int>(entries.size())
                                   ? entries[static_cast<std::size_t>(selection)]
                                   : "";
  const auto remove = [&](const std::string& path) {
    const auto at = std::ranges::find(entries, path);
    if (at == entries.end()) return;
    FView->RemoveListEntry(static_cast<int>(at - entries.begin()));
    entries.erase(at);
  };
  std::vector<wm::THidSkippedDevice> skipped;
  if (notice.Change == wm::THidDeviceChange::Removed) {
    remove(notice.Path);
    std::erase_if(FDevices, [&](const wm::THidDeviceInfo& device) { return device.path == notice.Path; });
    // The empty list says why again, as it does at start.
    if (entries.empty()) ListRemotes(&skipped);
  } else {
    // Added and Changed name any HID node, and Missed none: the listing says
    // which remotes are there now.
    const std::vector<std::string> present = ListRemotes(&skipped);
    if (notice.Change == wm::THidDeviceChange::Missed) {
      for (const std::string& path : std::vector<std::string>(entries)) {
        if (std::ranges::find(present, path) == present.end()) remove(path);
      }
    }
    for (const std::string& path : present) {
      if (std::ranges::find(entries, path) == entries.end()) AddEntry(entries, path);
    }
  }
  FView->SetListPlaceholder(ListPlaceholder(entries, skipped));
  const auto at = selected.empty() ? entries.end() : std::ranges::find(entries, selected);
  FView->SetListSelection(at == entries.end() ? -1 : static_cast<int>(at - entries.begin()));
  if (notice.Change != wm::THidDeviceChange::Removed) Reconnect(entries);
}

bool TForm1Logic::QuitRequested() {
  if (Wiimote1->Connected()) LetGo();
  return !Wiimote1->Connected();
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
  // Not let go on purpose: the remote went away by itself, and is awaited.
  if (!FConnectedAddress.empty()) FAwaitedAddress = std::exchange(FConnectedAddress, {});
  if (FView != nullptr) FView->SetButtonCaption(kConnectCaption);
}

void TForm1Logic::Wiimote1NewReport(const wm::TwmReport& /*AReport*/) {
  if (Live()) FSword.NewReport();
}

void TForm1Logic::Wiimote1Status(wm::TObject& /*Sender*/) {
  // The bar holds its position within its range: 100 and above show full.
  if (FView == nullptr) return;
  FView->SetBatteryPosition(std::min<int>(Wiimote1->Battery(), kBatteryBarMaximum));
  FView->SetBatteryDescription(BatteryDescription(Wiimote1->Battery()));
}

std::string BatteryDescription(std::uint8_t battery) {
  std::array<char, 96> text{};
  std::snprintf(text.data(), text.size(), "About %d%% (battery byte 0x%02X; fresh batteries give about 0x%02X)",
                wm::BatteryPercent(battery), static_cast<unsigned>(battery), static_cast<unsigned>(wm::kBatteryFresh));
  return text.data();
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

std::string TForm1Logic::EntryTooltip(const wm::THidDeviceInfo& device) {
  std::vector<std::string> lines;
  if (!device.name.empty()) lines.push_back(device.name);
  if (device.productId == wm::kWiimoteProductId) lines.emplace_back("Wii Remote");
  if (device.productId == wm::kWiimotePlusProductId) lines.emplace_back("Wii Remote Plus");
  if (!device.address.empty()) lines.push_back("Bluetooth address " + device.address);
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

std::string TForm1Logic::ConnectFailure(const std::string& path, const wm::THidError& cause) {
  return kConnectFailed + path + (cause.message.empty() ? "" : ": " + cause.message) + ".\n" + kRunDoctor;
}

void TForm1Logic::Handle(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    if (FView != nullptr) FView->ShowError(error.what());
  }
}

}  // namespace kyrrowen
