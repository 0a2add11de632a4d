// Arbitrary bytes through the report factory and, for each report it builds,
// the component's dispatch, on the simulated backend with every event
// assigned.
//
// The input: byte 0 sets the scene, the rest is cut into 22-byte reports (the
// last one filled up with zeros), built and dispatched one after another.
//   bits 0-1  the camera mode: 0, 1, 3 or 5
//   bits 2-3  calibration reads left pending before the reports: 0 to 3
//   bit 4     the calibration reads as zeros, so that acceleration asks again
//   bits 5-7  the extension identified before the reports: none, Nunchuk,
//             Classic Controller, Motion Plus, Motion Plus with Nunchuk or
//             with Classic Controller, a clone Nunchuk (calibration all
//             0xFF), an unknown one
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <kyrrowen/remote/main_thread_queue.h>
#include <kyrrowen/remote/wiimote.h>
#include <kyrrowen/remote/wm_device_ids.h>
#include <kyrrowen/remote/wm_report_factory.h>
#include "fuzz/fuzz_support.h"
#include "tests/sim/simulated_hid_backend.h"

namespace {

using wm::TwmReport;
using wm::TwmReportData;
using wmfuzz::Require;

constexpr std::array<std::uint8_t, 4> kModes{0, 1, 3, 5};

struct TSceneExtension {
  wm::TwmExtensionKind Kind;
  wm::TwmExtensionId Id;
  std::uint8_t CalibrationFill;  // every byte of its calibration block
};

constexpr std::array<TSceneExtension, 8> kExtensions{{
    {wm::TwmExtensionKind::wmeNone, {}, 0x00},
    {wm::TwmExtensionKind::wmeNunchuk, {0x00, 0x00, 0xA4, 0x20, 0x00, 0x00}, 0x80},
    {wm::TwmExtensionKind::wmeClassic, {0x00, 0x00, 0xA4, 0x20, 0x01, 0x01}, 0x80},
    {wm::TwmExtensionKind::wmeMotionPlus, {0x00, 0x00, 0xA4, 0x20, 0x04, 0x05}, 0x00},
    {wm::TwmExtensionKind::wmeMotionPlusNunchuk, {0x00, 0x00, 0xA4, 0x20, 0x05, 0x05}, 0x00},
    {wm::TwmExtensionKind::wmeMotionPlusClassic, {0x00, 0x00, 0xA4, 0x20, 0x07, 0x05}, 0x00},
    {wm::TwmExtensionKind::wmeNunchuk, {0x00, 0x00, 0xA4, 0x20, 0x00, 0x00}, 0xFF},
    {wm::TwmExtensionKind::wmeUnknown, {0x00, 0x00, 0xA4, 0x20, 0x01, 0x03}, 0x00},
}};

// A memory reply at the low 16 bits `address` with `size` bytes of `fill`
// (or error `error`).
TwmReportData MemoryReply(std::uint16_t address, std::size_t size, std::uint8_t fill, std::uint8_t error = 0) {
  TwmReportData data{0x21,
                     0x00,
                     0x00,
                     static_cast<std::uint8_t>(((size - 1) << 4) | error),
                     static_cast<std::uint8_t>(address >> 8),
                     static_cast<std::uint8_t>(address)};
  if (error == 0) std::fill_n(data.begin() + 6, size, fill);
  return data;
}

// The remote's reply to a read of the 7 calibration bytes.
TwmReportData CalibrationReply(bool zeros) {
  TwmReportData data{0x21, 0x00, 0x00, 0x60, 0x00, 0x16};
  if (!zeros) std::copy_n(std::array<std::uint8_t, 7>{128, 128, 128, 0, 154, 154, 154}.begin(), 7, data.begin() + 6);
  return data;
}

void Dispatch(wm::TWiimote& wiimote, const TwmReportData& data) {
  std::unique_ptr<TwmReport> report;
  if (!wm::TryCreateFromData(data, report)) {
    Require(report == nullptr, "no report when the factory refuses");
    return;
  }
  Require(report != nullptr && report->Bytes() == data, "the factory keeps the bytes it is given");
  const std::size_t pendingBefore = wiimote.PendingReads().size();
  wiimote.DoNewReport(*report);
  Require(wiimote.PendingReads().size() <= pendingBefore + 1, "one report sends at most one read");
  wmfuzz::CheckState(wiimote);
}

// One connected component for each camera mode, on devices that take every
// write and send nothing, so that no report comes but the input's. The
// thread that builds it is the main thread.
class TScene {
 public:
  TScene() {
    for (std::size_t i = 0; i < kModes.size(); ++i) {
      const std::string path = Path(i);
      FBackend.AddOtherDevice(path, wm::kWiimoteVendorId, wm::kWiimoteProductId);
      auto wiimote = std::make_unique<wm::TWiimote>(FQueue, FBackend);
      wmfuzz::AssignEveryEvent(*wiimote);
      Require(wiimote->Connect(path), "the simulated device opens");
      wiimote->SetIRMode(kModes[i]);
      Require(wiimote->IRMode() == kModes[i], "the camera mode is set");
      FWiimotes.push_back(std::move(wiimote));
    }
  }
  ~TScene() {
    // Disconnect wakes the reader's wait, so that it ends at once.
    for (auto& wiimote : FWiimotes) wiimote->Disconnect();
  }
  TScene(const TScene&) = delete;
  TScene& operator=(const TScene&) = delete;

  wm::TWiimote& ForMode(std::size_t index) { return *FWiimotes[index]; }

  // After an input: the reads still pending answered and the backend's
  // write records dropped, so that nothing allocated for an input outlives
  // it and the fuzzer's leak check fires on real leaks only.
  void Tidy(std::size_t index);

 private:
  static std::string Path(std::size_t index) { return "/dev/fuzz" + std::to_string(index); }

  wm::TwmMainThreadQueue FQueue;
  wmsim::TSimulatedHidBackend FBackend;
  std::vector<std::unique_ptr<wm::TWiimote>> FWiimotes;  // last: they use the two above
};

// Answers the extension port's reads as `extension` would, until none is
// pending: each answer ends a read, and at most one follows it.
void AnswerExtension(wm::TWiimote& wiimote, const TSceneExtension& extension) {
  for (;;) {
    const auto tags = wiimote.PendingReads();
    const auto tag = std::find_if(tags.begin(), tags.end(), [](const std::string& t) { return wm::IsExtensionTag(t); });
    if (tag == tags.end()) return;
    if (*tag == wm::kExtensionCalibrationTag) {
      Dispatch(wiimote, MemoryReply(0x0020, 16, extension.CalibrationFill));
    } else if (*tag == wm::kExtensionIdTag && extension.Kind != wm::TwmExtensionKind::wmeNone) {
      TwmReportData reply = MemoryReply(0x00FA, 6, 0);
      std::copy(extension.Id.begin(), extension.Id.end(), reply.begin() + 6);
      Dispatch(wiimote, reply);
    } else {
      Dispatch(wiimote, MemoryReply(0x00FA, 1, 0, 7));
    }
  }
}

void TScene::Tidy(std::size_t index) {
  wm::TWiimote& wiimote = ForMode(index);
  AnswerExtension(wiimote, kExtensions[0]);
  while (!wiimote.PendingReads().empty()) Dispatch(wiimote, CalibrationReply(false));
  FBackend.ClearWriteAttempts(Path(index));
}

// The component as the scene byte asks: calibration answered, no button held,
// status cleared, `extension` identified, then `pending` reads sent and not
// answered.
void SetTheScene(wm::TWiimote& wiimote, bool zeroCalibration, std::size_t pending, const TSceneExtension& extension) {
  if (wiimote.PendingReads().empty()) wiimote.RequestCalibration();
  Require(!wiimote.PendingReads().empty(), "the calibration read is pending");
  while (!wiimote.PendingReads().empty()) Dispatch(wiimote, CalibrationReply(zeroCalibration));
  Dispatch(wiimote, TwmReportData{0x30});
  // Flagged and found empty, then unflagged, whatever the input before left:
  // nothing plugged in. Then plugged in, so that it is identified anew.
  Dispatch(wiimote, TwmReportData{0x20, 0x00, 0x00, 0x02});
  AnswerExtension(wiimote, kExtensions[0]);
  Dispatch(wiimote, TwmReportData{0x20});
  AnswerExtension(wiimote, kExtensions[0]);
  if (extension.Kind != wm::TwmExtensionKind::wmeNone) {
    Dispatch(wiimote, TwmReportData{0x20, 0x00, 0x00, 0x02});
    AnswerExtension(wiimote, extension);
  }
  Require(wiimote.Extension().Kind() == extension.Kind, "the extension is identified");
  for (std::size_t i = 0; i < pending; ++i) wiimote.RequestCalibration();
  Require(wiimote.PendingReads().size() == pending, "the reads asked for are pending");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TScene scene;
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  const std::size_t mode = control & 0x03u;
  wm::TWiimote& wiimote = scene.ForMode(mode);
  SetTheScene(wiimote, (control & 0x10u) != 0, (control >> 2) & 0x03u, kExtensions[control >> 5]);
  for (std::size_t offset = 1; offset < size; offset += wm::kReportSize) {
    TwmReportData report{};
    std::copy_n(data + offset, std::min(wm::kReportSize, size - offset), report.begin());
    Dispatch(wiimote, report);
  }
  scene.Tidy(mode);
  return 0;
}
