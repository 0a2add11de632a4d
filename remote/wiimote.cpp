#include <kyrrowen/remote/wiimote.h>

#include <algorithm>

#include <kyrrowen/remote/wm_button_events.h>
#include <kyrrowen/remote/wm_error.h>

namespace wm {
namespace {

// Ids of the data reports, one per reporting mode.
constexpr std::uint8_t kFirstDataReportId = 0x30;
constexpr std::uint8_t kLastDataReportId = 0x3F;

}  // namespace

int BatteryPercent(std::uint8_t battery) {
  if (battery >= kBatteryFresh) return 100;
  return (battery * 100 + kBatteryFresh / 2) / kBatteryFresh;
}

template <class TCall>
void TCustomWiimote::InHandler(const TCall& call) {
  ++FHandlerDepth;
  try {
    call();
  } catch (...) {
    --FHandlerDepth;
    throw;
  }
  --FHandlerDepth;
}

TCustomWiimote::TCustomWiimote(TwmMainThreadQueue& mainThread, THidBackend& backend)
    : FConnection(std::make_unique<TwmDeviceConnection>(backend)), FExtension(MakeExtensionPort()) {
  FConnection->OnConnect = [this](TObject& sender) { InHandler([&] { DoConnected(sender); }); };
  FConnection->OnDisconnect = [this](TObject& sender) { InHandler([&] { DoDisconnected(sender); }); };
  // A device found gone is closed at once, as Disconnect would: no read is
  // in flight while the reader waits for this call.
  FReader = std::make_unique<TwmReportReader>(
      *FConnection, [this](const TwmReport& report) { InHandler([&] { DoNewReport(report); }); }, mainThread,
      [this] { FConnection->Disconnect(); });
}

TCustomWiimote::~TCustomWiimote() {
  if (FHandlerDepth > 0) AbortWithMessage(kMsgDestroyedInHandler);
  if (FReader) {
    FReader->Terminate();
    FReader->WaitFor();
    FReader.reset();
  }
  FConnection.reset();
}

bool TCustomWiimote::Connected() const { return FConnection->Connected(); }

float TCustomWiimote::Accel(int index) const {
  if (index < 0 || index > 2) return 0.0f;
  return FAccel[static_cast<std::size_t>(index)];
}

void TCustomWiimote::DoNewReport(const TwmReport& AReport) {
  // Before any handler: one may hold this delivery for a while (a rumble
  // pulse), and one that throws skips the rest.
  KeepReportingMode(AReport);
  if (OnNewReport) OnNewReport(AReport);
  if (const auto* r = dynamic_cast<const TwmInputReportReadMemory*>(&AReport)) HandleReadMemory(*r);
  if (const auto* r = dynamic_cast<const TwmInputReportButtonsAccel*>(&AReport)) HandleAccel(*r);
  if (const auto* r = dynamic_cast<const TwmInputReportButtons*>(&AReport)) HandleButtons(*r);
  if (const auto* r = dynamic_cast<const TwmInputReportButtonsAccelIR*>(&AReport)) HandleIR(*r);
  if (const auto* r = dynamic_cast<const TwmInputReportStatus*>(&AReport)) {
    HandleStatus(*r);
    if (OnStatus) OnStatus(*this);
  }
  HandleExtension(AReport);
}

void TCustomWiimote::DoConnected(TObject& /*Sender*/) {
  if (OnConnected) OnConnected(*this);
}

void TCustomWiimote::DoDisconnected(TObject& /*Sender*/) {
  if (OnDisconnected) OnDisconnected(*this);
}

void TCustomWiimote::KeepReportingMode(const TwmReport& report) {
  if (!Connected()) return;
  const std::uint8_t id = report.GetByte(0);
  // After a status report the remote may send no data reports until a mode
  // is set again, and another writer may just have set its own; a data
  // report of another mode shows that one did.
  const bool otherMode = id >= kFirstDataReportId && id <= kLastDataReportId && id != FReportType->id;
  if (id == TwmInputReportStatus::kId || otherMode) SendReporting(*FReportType, FContinuous);
}

void TCustomWiimote::HandleReadMemory(const TwmInputReportReadMemory& report) {
  FPendingReads.Expire(TwmReadClock::now());
  const TwmReadReply reply = TwmReadReply::Of(report);
  // A reply to a read of someone else's takes no tag and fills nothing.
  const std::optional<TwmPendingRead> read = FPendingReads.Take(reply);
  if (!read) {
    // Its id bytes, if any, may still tell what is plugged in.
    FExtension->HandleOtherReply(reply.Error, report.GetData());
    return;
  }
  if (IsExtensionTag(read->Tag)) {
    FExtension->HandleReadReply(read->Tag, reply.Error, report.GetData());
    return;
  }
  if (reply.Error != 0) return;
  if (SameTagIgnoringCase(read->Tag, kAccelCalibrationTag)) {
    const TwmRawData data = report.GetData();
    std::copy_n(data.begin(), 3, FAccelZero.begin());
    std::copy_n(data.begin() + 4, 3, FAccelOne.begin());
  }
}

void TCustomWiimote::HandleAccel(const TwmInputReportButtonsAccel& report) {
  const bool missing = std::all_of(FAccelZero.begin(), FAccelZero.end(), [](auto b) { return b == 0; }) &&
                       std::all_of(FAccelOne.begin(), FAccelOne.end(), [](auto b) { return b == 0; });
  if (missing) {
    FPendingReads.Expire(TwmReadClock::now());
    if (FPendingReads.Count(kAccelCalibrationTag) < kMaxCalibrationReads) SendCalibrationRead();
    return;
  }
  for (std::size_t axis = 0; axis < 3; ++axis) {
    FRawAccel[axis] = report.GetByte(static_cast<int>(3 + axis));
  }
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const int zero = FAccelZero[axis];
    const int span = FAccelOne[axis] - zero;
    FAccel[axis] =
        span == 0 ? 0.0f : static_cast<float>(static_cast<double>(FRawAccel[axis] - zero) / static_cast<double>(span));
  }
}

void TCustomWiimote::HandleButtons(const TwmInputReportButtons& report) {
  const TwmButtons now = report.GetButtons();
  FireButtonEvents<TwmButton>(FButtons, now, kButtonCount, OnButtonDown, OnButtonUp, OnButtonIsDown);
  FButtons = now;
}

void TCustomWiimote::HandleIR(const TwmInputReportButtonsAccelIR& report) {
  // The report decodes its IR bytes by the camera mode; it is ours only for
  // this call, so a copy carries the mode.
  TwmInputReportButtonsAccelIR decoded = report;
  decoded.FIRMode = FIRMode;
  // At most 4, the size of FIRPoints and FIRSizes. Entries from FIRCount on keep values of earlier
  // reports.
  FIRCount = static_cast<std::uint8_t>(decoded.GetIRCount());
  for (int i = 0; i < FIRCount; ++i) decoded.GetIRPoint(i, FIRPoints[static_cast<std::size_t>(i)]);
  for (int i = 0; i < FIRCount; ++i) FIRSizes[static_cast<std::size_t>(i)] = decoded.GetIRSize(i);
}

void TCustomWiimote::HandleStatus(const TwmInputReportStatus& report) {
  // Replaces the value SetLEDs stored with the one the remote reports.
  FLEDs = report.GetLEDs();
  FBattery = report.GetByte(6);
}

}  // namespace wm
