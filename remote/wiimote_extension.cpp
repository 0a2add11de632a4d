// The component's extension port: what it hands the port, and the commands
// and events of the extension. Main thread, as the whole component.
#include <algorithm>

#include <kyrrowen/remote/wiimote.h>
#include <kyrrowen/remote/wm_extension_reports.h>

namespace wm {
namespace {

constexpr std::uint8_t kExtensionFlag = 0x02;  // byte 3 of a status report

// The basic IR bytes of 0x36 (from byte 3) and 0x37 (from byte 6) laid where
// a 0x33 report in camera mode 1 holds them, so that its decoder reads them.
std::optional<TwmInputReportButtonsAccelIR> BasicIRReport(const TwmReport& report) {
  const std::uint8_t id = report.GetByte(0);
  if (id != TwmInputReportButtonsIRExt9::kId && id != TwmInputReportButtonsAccelIRExt6::kId) return std::nullopt;
  const std::size_t from = id == TwmInputReportButtonsIRExt9::kId ? 3 : 6;
  TwmReportData data{};
  data.fill(0xFF);
  data[0] = TwmInputReportButtonsAccelIR::kId;
  std::copy_n(report.Bytes().begin() + static_cast<std::ptrdiff_t>(from), 10, data.begin() + 6);
  TwmInputReportButtonsAccelIR ir = *TwmReport::CreateFromData<TwmInputReportButtonsAccelIR>(data);
  ir.FIRMode = 1;
  return ir;
}

}  // namespace

std::unique_ptr<TwmExtensionPort> TCustomWiimote::MakeExtensionPort() {
  TwmExtensionPort::TPort port;
  port.WriteRegister = [this](std::uint32_t address, std::span<const std::uint8_t> data) {
    TwmOutputReportWriteMemory report;
    report.SetAddress(address);
    report.SetData(data);
    return Send(report);
  };
  port.Read = [this](std::string_view tag, std::uint32_t address, std::uint16_t size) {
    TwmOutputReportReadMemory report;
    report.SetAddress(address);
    report.SetSize(size);
    if (!Send(report)) return false;
    // Matched to its reply by address and size, as the calibration's read.
    FPendingReads.Add(std::string(tag), address, size, TwmReadClock::now());
    return true;
  };
  port.Now = [] { return TwmReadClock::now(); };
  // The bound after which the pending reads forget a read, so the port
  // gives up on it as they do.
  auto extension = std::make_unique<TwmExtensionPort>(std::move(port), kReadReplyTimeout);
  extension->OnChanged = [this] {
    // The remote sends no data reports after the status report that
    // announced the change until a mode is set again.
    if (Connected()) SendReporting(*FReportType, FContinuous);
    if (OnExtensionChanged) OnExtensionChanged(*this);
  };
  extension->OnError = [this](const TwmExtensionError& error) {
    if (OnExtensionError) OnExtensionError(error);
  };
  extension->OnClassicButtonDown = [this](TwmClassicButton b) {
    if (OnClassicButtonDown) OnClassicButtonDown(b);
  };
  extension->OnClassicButtonUp = [this](TwmClassicButton b) {
    if (OnClassicButtonUp) OnClassicButtonUp(b);
  };
  extension->OnClassicButtonIsDown = [this](TwmClassicButton b) {
    if (OnClassicButtonIsDown) OnClassicButtonIsDown(b);
  };
  return extension;
}

void TCustomWiimote::HandleExtension(const TwmReport& report) {
  FExtension->CheckReplyBound();
  if (const auto* status = dynamic_cast<const TwmInputReportStatus*>(&report)) {
    FExtension->HandleStatus(status->GetFlag(3, kExtensionFlag));
  } else if (const auto* ack = dynamic_cast<const TwmInputReportAck*>(&report)) {
    FExtension->HandleAck(ack->GetReportId(), ack->GetError());
  } else if (const auto bytes = ExtensionBytes(report); !bytes.empty()) {
    FExtension->HandleData(bytes);
    if (FIRMode == 1) {
      if (const auto ir = BasicIRReport(report)) HandleIR(*ir);
    }
  }
}

void TCustomWiimote::SetReportingMode(const TwmReportClass& reportType, bool continuous) {
  SendReporting(reportType, continuous);
}

void TCustomWiimote::IdentifyExtension() { FExtension->Identify(); }

bool TCustomWiimote::ActivateMotionPlus(TwmExtensionKind passThrough) {
  return FExtension->ActivateMotionPlus(passThrough);
}

bool TCustomWiimote::DeactivateMotionPlus() { return FExtension->DeactivateMotionPlus(); }

}  // namespace wm
