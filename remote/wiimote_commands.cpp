/*
 * Sends the remote its commands: reporting mode, LEDs, status and memory reads, and the camera
 * setup. Each goes through Send, which puts the current rumble state into the report before the
 * connection writes it, so other commands leave the motor as it was. SendReporting remembers the
 * last requested report type and continuous flag, and SetRumble repeats them to deliver a new
 * rumble state. Connect opens the connection first and requests its own reporting mode last,
 * because SetIRMode requests one too.
 */
#include <kyrrowen/remote/wiimote.h>

#include <algorithm>
#include <array>

namespace wm {
namespace {

constexpr std::uint32_t kIRControlRegister = 0x04B00030;
constexpr std::uint32_t kIRSensitivityBlock1Register = 0x04B00000;
constexpr std::uint32_t kIRSensitivityBlock2Register = 0x04B0001A;
constexpr std::uint32_t kIRModeRegister = 0x04B00033;
constexpr std::uint8_t kIRControlEnable = 0x08;

constexpr std::array<std::array<std::uint8_t, 9>, 6> kSensitivityBlock1{{
    {0x02, 0x00, 0x00, 0x71, 0x01, 0x00, 0x64, 0x00, 0xFE},
    {0x02, 0x00, 0x00, 0x71, 0x01, 0x00, 0x96, 0x00, 0xB4},
    {0x02, 0x00, 0x00, 0x71, 0x01, 0x00, 0xAA, 0x00, 0x64},
    {0x02, 0x00, 0x00, 0x71, 0x01, 0x00, 0xC8, 0x00, 0x36},
    {0x07, 0x00, 0x00, 0x71, 0x01, 0x00, 0x72, 0x00, 0x20},
    {0x02, 0x00, 0x00, 0x71, 0x01, 0x00, 0x90, 0x00, 0x41},
}};

// Needs as many rows as kSensitivityBlock1, since Row bounds the index for both tables by that
// one's size.
constexpr std::array<std::array<std::uint8_t, 2>, 6> kSensitivityBlock2{{
    {0xFD, 0x05},
    {0xB3, 0x04},
    {0x63, 0x03},
    {0x35, 0x03},
    {0x01, 0x03},
    {0x40, 0x00},
}};

// Levels above the table use the last row.
std::size_t Row(std::uint8_t level) { return std::min<std::size_t>(level, kSensitivityBlock1.size() - 1); }

}  // namespace

bool TCustomWiimote::Send(TwmOutputReport& report) {
  report.SetRumble(FRumble);
  return FConnection->WriteReport(report);
}

bool TCustomWiimote::SendReporting(const TwmReportClass& reportType, bool continuous) {
  // Kept even when the send fails. Only the address is stored and SetRumble dereferences it later,
  // so reportType must outlive this call.
  FReportType = &reportType;
  FContinuous = continuous;
  TwmOutputReportReporting reporting;
  reporting.SetReportType(reportType);
  reporting.SetContinuous(continuous);
  return Send(reporting);
}

bool TCustomWiimote::Connect(const std::string& path) {
  if (!FConnection->Connect(path)) return false;
  FExtension->Reset();
  SetIRMode(0);
  RequestCalibration();
  // Replaces the non-continuous mode that SetIRMode(0) has just requested. Connect returns true
  // even when these sends fail.
  SendReporting(ClassOf<TwmInputReportButtonsAccelIR>(), true);
  return true;
}

bool TCustomWiimote::Disconnect() { return FConnection->Disconnect(); }

void TCustomWiimote::RequestCalibration() {
  FPendingReads.Expire(TwmReadClock::now());
  SendCalibrationRead();
}

void TCustomWiimote::SendCalibrationRead() {
  TwmOutputReportReadMemory report;
  report.SetAddress(kAccelCalibrationAddress);
  report.SetSize(kAccelCalibrationSize);
  // Only a read that went out is recorded, so no entry waits for a reply to an unsent request.
  if (Send(report)) {
    FPendingReads.Add(kAccelCalibrationTag, kAccelCalibrationAddress, kAccelCalibrationSize, TwmReadClock::now());
  }
}

void TCustomWiimote::SetLEDs(std::uint8_t bits) {
  FLEDs = bits;
  TwmOutputReportLEDs report;
  report.SetLEDs(bits);
  if (Send(report)) RequestStatus();
}

void TCustomWiimote::SetRumble(bool on) {
  FRumble = on;
  SendReporting(*FReportType, FContinuous);
}

void TCustomWiimote::RequestStatus() {
  TwmOutputReportStatus report;
  Send(report);
}

void TCustomWiimote::SetIRMode(std::uint8_t mode) {
  {
    TwmOutputReportIR ir;
    TwmOutputReportIR2 ir2;
    ir.SetEnabled(mode != 0);
    ir2.SetEnabled(mode != 0);
    // If either enable report fails, FIRMode keeps its old value and no register is written, yet
    // the reporting mode below is still requested.
    if (Send(ir) && Send(ir2)) {
      FIRMode = mode;
      if (mode != 0) {
        // One report and one buffer serve all five writes, so bytes behind
        // each write's size keep what the writes before put there.
        TwmOutputReportWriteMemory memory;
        TwmRawData buffer;
        const auto write = [&](std::uint32_t address) {
          memory.SetAddress(address);
          memory.SetData(buffer);
          Send(memory);
        };
        buffer = {kIRControlEnable};
        write(kIRControlRegister);
        BuildIRSensitivityBlock1(FIRSensitivity, buffer);
        write(kIRSensitivityBlock1Register);
        BuildIRSensitivityBlock2(FIRSensitivity, buffer);
        write(kIRSensitivityBlock2Register);
        buffer = {mode};
        write(kIRModeRegister);
        buffer = {kIRControlEnable};
        write(kIRControlRegister);
      }
    }
  }
  SendReporting(mode != 0 ? ClassOf<TwmInputReportButtonsAccelIR>() : ClassOf<TwmInputReportButtonsAccel>(), false);
}

void TCustomWiimote::BuildIRSensitivityBlock1(std::uint8_t level, TwmRawData& buffer) {
  // Level 2 copies row 2 and level 9 copies row 5; assign also resizes the buffer to nine bytes,
  // whatever it held.
  const auto& row = kSensitivityBlock1[Row(level)];
  buffer.assign(row.begin(), row.end());
}

void TCustomWiimote::BuildIRSensitivityBlock2(std::uint8_t level, TwmRawData& buffer) {
  const auto& row = kSensitivityBlock2[Row(level)];
  buffer.assign(row.begin(), row.end());
}

}  // namespace wm
