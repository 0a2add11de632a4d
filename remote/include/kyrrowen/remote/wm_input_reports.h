// The reports the remote sends: buttons, status, memory read reply, and
// buttons with acceleration and IR data. Accessors are pure; none fails.
#pragma once

#include <cstdint>

#include <kyrrowen/remote/wm_report.h>

namespace wm {

enum class TwmButton : std::uint8_t {
  wmbA,
  wmbB,
  wmbPlus,
  wmbMinus,
  wmbHome,
  wmbOne,
  wmbTwo,
  wmbUp,
  wmbDown,
  wmbLeft,
  wmbRight,
};
inline constexpr int kButtonCount = 11;

// A set of buttons in 16 bits: bit n for the button of ordinal n.
class TwmButtons {
 public:
  constexpr TwmButtons() = default;
  constexpr explicit TwmButtons(std::uint16_t bits) : FBits(bits & 0x07FF) {}
  constexpr bool Contains(TwmButton b) const { return (FBits >> static_cast<int>(b)) & 1u; }
  constexpr void Include(TwmButton b) { FBits |= static_cast<std::uint16_t>(1u << static_cast<int>(b)); }
  constexpr std::uint16_t Value() const { return FBits; }
  constexpr bool Empty() const { return FBits == 0; }
  friend constexpr bool operator==(TwmButtons, TwmButtons) = default;

 private:
  std::uint16_t FBits = 0;
};

// One IR point; X and Y are 0 to 1023 when decoded.
struct TwmIRPoint {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  friend constexpr bool operator==(const TwmIRPoint&, const TwmIRPoint&) = default;
};

class TwmInputReportButtons : public TwmReport {
 public:
  static constexpr std::uint8_t kId = 0x30;  // core buttons
  static constexpr std::string_view kName = "TwmInputReportButtons";
  static constexpr bool kIsInput = true;  // and so every class below
  TwmInputReportButtons() { FBytes[0] = kId; }
  TwmButtons GetButtons() const;
};

class TwmInputReportStatus : public TwmInputReportButtons {
 public:
  static constexpr std::uint8_t kId = 0x20;  // status: LEDs in byte 3, battery in byte 6
  static constexpr std::string_view kName = "TwmInputReportStatus";
  TwmInputReportStatus() { FBytes[0] = kId; }
  std::uint8_t GetLEDs() const;
};

class TwmInputReportReadMemory : public TwmInputReportButtons {
 public:
  static constexpr std::uint8_t kId = 0x21;  // memory read reply
  static constexpr std::string_view kName = "TwmInputReportReadMemory";
  TwmInputReportReadMemory() { FBytes[0] = kId; }
  // (byte 3 >> 4) + 1 bytes from byte 6 on: 1 to 16.
  TwmRawData GetData() const;
};

class TwmInputReportButtonsAccel : public TwmInputReportButtons {
 public:
  static constexpr std::uint8_t kId = 0x31;  // buttons and acceleration (bytes 3 to 5)
  static constexpr std::string_view kName = "TwmInputReportButtonsAccel";
  TwmInputReportButtonsAccel() { FBytes[0] = kId; }
};

class TwmInputReportButtonsAccelIR : public TwmInputReportButtonsAccel {
 public:
  static constexpr std::uint8_t kId = 0x33;  // buttons, acceleration and 12 IR bytes
  static constexpr std::string_view kName = "TwmInputReportButtonsAccelIR";
  TwmInputReportButtonsAccelIR() { FBytes[0] = kId; }

  // The camera mode the IR bytes are laid out by; set by the report's user.
  std::uint8_t FIRMode = 0;

  int GetIRCount() const;
  // Writes X and Y of entry `index`, or leaves `point` alone where the mode
  // has no such entry.
  void GetIRPoint(int index, TwmIRPoint& point) const;
  std::uint8_t GetIRSize(int index) const;
};

}  // namespace wm
