// The reports sent to the remote: LEDs, reporting mode, IR camera enables,
// status request, and memory write and read. Setters only; none reads back.
#pragma once

#include <cstdint>
#include <span>

#include <kyrrowen/remote/wm_report.h>

namespace wm {

// Every output report carries the rumble bit, 0x01 of byte 1.
class TwmOutputReport : public TwmReport {
 public:
  static constexpr std::string_view kName = "TwmOutputReport";
  void SetRumble(bool value);
};

class TwmOutputReportLEDs : public TwmOutputReport {
 public:
  static constexpr std::uint8_t kId = 0x11;  // player LEDs
  static constexpr std::string_view kName = "TwmOutputReportLEDs";
  TwmOutputReportLEDs() { FBytes[0] = kId; }
  // Byte 1 bits 0x10..0x80 := mask bits 0..3; bits 0..3 of byte 1 stay.
  void SetLEDs(std::uint8_t mask);
};

class TwmOutputReportReporting : public TwmOutputReport {
 public:
  static constexpr std::uint8_t kId = 0x12;  // data reporting mode
  static constexpr std::string_view kName = "TwmOutputReportReporting";
  TwmOutputReportReporting() { FBytes[0] = kId; }
  void SetContinuous(bool value);
  // Byte 2 := the id of that exact input class (0x20, 0x21, 0x22, 0x30 to
  // 0x37, 0x3D), 0x00 for every other class: each input class has an id of
  // its own.
  void SetReportType(const TwmReportClass& reportClass);
};

class TwmOutputReportIR : public TwmOutputReport {
 public:
  static constexpr std::uint8_t kId = 0x13;  // IR camera clock enable
  static constexpr std::string_view kName = "TwmOutputReportIR";
  TwmOutputReportIR() { FBytes[0] = kId; }
  void SetEnabled(bool value);
};

class TwmOutputReportIR2 : public TwmOutputReportIR {
 public:
  static constexpr std::uint8_t kId = 0x1A;  // IR camera enable
  static constexpr std::string_view kName = "TwmOutputReportIR2";
  TwmOutputReportIR2() { FBytes[0] = kId; }
};

class TwmOutputReportStatus : public TwmOutputReport {
 public:
  static constexpr std::uint8_t kId = 0x15;  // status request
  static constexpr std::string_view kName = "TwmOutputReportStatus";
  TwmOutputReportStatus() { FBytes[0] = kId; }
};

class TwmOutputReportMemory : public TwmOutputReport {
 public:
  static constexpr std::string_view kName = "TwmOutputReportMemory";
  // ORs address bits 31..24 into byte 1 (clears nothing); bytes 2..4 := bits 23..0.
  void SetAddress(std::uint32_t address);
};

class TwmOutputReportWriteMemory : public TwmOutputReportMemory {
 public:
  static constexpr std::uint8_t kId = 0x16;  // write memory or registers
  static constexpr std::string_view kName = "TwmOutputReportWriteMemory";
  static constexpr std::size_t kMaxData = 16;
  TwmOutputReportWriteMemory() { FBytes[0] = kId; }
  // Byte 5 := size, bytes 6.. := data; later bytes keep their values.
  // Throws TwmError(kMsgDataSizeLimit) for more than 16 bytes, changing nothing.
  void SetData(std::span<const std::uint8_t> data);
};

class TwmOutputReportReadMemory : public TwmOutputReportMemory {
 public:
  static constexpr std::uint8_t kId = 0x17;  // read memory or registers
  static constexpr std::string_view kName = "TwmOutputReportReadMemory";
  TwmOutputReportReadMemory() { FBytes[0] = kId; }
  // Bytes 5, 6 := size, big-endian.
  void SetSize(std::uint16_t size);
};

}  // namespace wm
