// The input reports that carry an extension's bytes (modes 0x32, 0x34, 0x35,
// 0x36, 0x37 and 0x3D) and the acknowledgement 0x22. Accessors are pure;
// none fails. The factory's table (wm_report_factory.cpp) holds them all.
#pragma once

#include <cstdint>
#include <span>

#include <kyrrowen/remote/wm_input_reports.h>

namespace wm {

// The acknowledgement of an output report: the buttons, the id of the
// report it answers (byte 3) and an error code (byte 4, 0 = success). The
// remote sends one for every memory write, and for any other output report
// whose first payload byte has 0x02 set.
class TwmInputReportAck : public TwmInputReportButtons {
 public:
  static constexpr std::uint8_t kId = 0x22;
  static constexpr std::string_view kName = "TwmInputReportAck";
  TwmInputReportAck() { FBytes[0] = kId; }
  std::uint8_t GetReportId() const { return FBytes[3]; }
  std::uint8_t GetError() const { return FBytes[4]; }
};

// Buttons and 8 extension bytes from byte 3.
class TwmInputReportButtonsExt8 : public TwmInputReportButtons {
 public:
  static constexpr std::uint8_t kId = 0x32;
  static constexpr std::string_view kName = "TwmInputReportButtonsExt8";
  TwmInputReportButtonsExt8() { FBytes[0] = kId; }
};

// Buttons and 19 extension bytes from byte 3.
class TwmInputReportButtonsExt19 : public TwmInputReportButtons {
 public:
  static constexpr std::uint8_t kId = 0x34;
  static constexpr std::string_view kName = "TwmInputReportButtonsExt19";
  TwmInputReportButtonsExt19() { FBytes[0] = kId; }
};

// Buttons, acceleration (bytes 3 to 5) and 16 extension bytes from byte 6.
class TwmInputReportButtonsAccelExt16 : public TwmInputReportButtonsAccel {
 public:
  static constexpr std::uint8_t kId = 0x35;
  static constexpr std::string_view kName = "TwmInputReportButtonsAccelExt16";
  TwmInputReportButtonsAccelExt16() { FBytes[0] = kId; }
};

// Buttons, 10 basic IR bytes (3 to 12) and 9 extension bytes from byte 13.
class TwmInputReportButtonsIRExt9 : public TwmInputReportButtons {
 public:
  static constexpr std::uint8_t kId = 0x36;
  static constexpr std::string_view kName = "TwmInputReportButtonsIRExt9";
  TwmInputReportButtonsIRExt9() { FBytes[0] = kId; }
};

// Buttons, acceleration, 10 basic IR bytes (6 to 15) and 6 extension bytes
// from byte 16.
class TwmInputReportButtonsAccelIRExt6 : public TwmInputReportButtonsAccel {
 public:
  static constexpr std::uint8_t kId = 0x37;
  static constexpr std::string_view kName = "TwmInputReportButtonsAccelIRExt6";
  TwmInputReportButtonsAccelIRExt6() { FBytes[0] = kId; }
};

// 21 extension bytes from byte 1 and no buttons: the one input report that
// does not derive from TwmInputReportButtons, so that nothing reads its
// extension bytes as buttons.
class TwmInputReportExt21 : public TwmReport {
 public:
  static constexpr std::uint8_t kId = 0x3D;
  static constexpr std::string_view kName = "TwmInputReportExt21";
  static constexpr bool kIsInput = true;
  TwmInputReportExt21() { FBytes[0] = kId; }
};

// The extension bytes of a report of one of the six modes above, inside the
// report's own bytes (valid as long as the report); empty for every other
// report.
std::span<const std::uint8_t> ExtensionBytes(const TwmReport& report);

}  // namespace wm
