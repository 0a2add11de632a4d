/*
 * Fills in the fields of output reports. Byte 1 is shared by the rumble bit and the flags of
 * several reports, so it is changed through SetFlag and never assigned whole. Addresses and sizes
 * go high byte first: a read size of 0x0120 is written as 0x01, 0x20.
 */
#include <kyrrowen/remote/wm_output_reports.h>

#include <algorithm>

namespace wm {

void TwmOutputReport::SetRumble(bool value) { SetFlag(value, 1, 0x01); }

void TwmOutputReportLEDs::SetLEDs(std::uint8_t mask) {
  for (int n = 0; n < 4; ++n) {
    SetFlag(((mask >> n) & 1) != 0, 1, static_cast<std::uint8_t>(0x10 << n));
  }
}

void TwmOutputReportReporting::SetContinuous(bool value) { SetFlag(value, 1, 0x04); }

void TwmOutputReportReporting::SetReportType(const TwmReportClass& reportClass) {
  FBytes[2] = reportClass.isInput ? reportClass.id : std::uint8_t{0x00};
}

void TwmOutputReportIR::SetEnabled(bool value) { SetFlag(value, 1, 0x04); }

void TwmOutputReportMemory::SetAddress(std::uint32_t address) {
  SetFlag(true, 1, static_cast<std::uint8_t>(address >> 24));
  FBytes[2] = static_cast<std::uint8_t>(address >> 16);
  FBytes[3] = static_cast<std::uint8_t>(address >> 8);
  FBytes[4] = static_cast<std::uint8_t>(address);
}

void TwmOutputReportWriteMemory::SetData(std::span<const std::uint8_t> data) {
  // Thrown before a byte is touched, so a refused call leaves the report as it was.
  if (data.size() > kMaxData) throw TwmError(kMsgDataSizeLimit);
  FBytes[5] = static_cast<std::uint8_t>(data.size());
  std::copy(data.begin(), data.end(), FBytes.begin() + 6);
}

void TwmOutputReportReadMemory::SetSize(std::uint16_t size) {
  FBytes[5] = static_cast<std::uint8_t>(size >> 8);
  FBytes[6] = static_cast<std::uint8_t>(size);
}

}  // namespace wm
