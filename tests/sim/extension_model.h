// The extension port of a simulated Wii Remote: what is plugged in (a
// Nunchuk, a Classic Controller or its Pro, a Motion Plus with or without an
// extension in its pass-through, or something unknown), its registers, and
// the 6 data bytes it gives at each tick. TRemoteModel holds one and uses it
// under its own lock; this class has no lock of its own.
//
// Registers (register space, 0x04 in the address byte):
//  0xA400xx  the extension's block while one answers there: the id at 0xFA
//            (6 bytes), the calibration at 0x20 (16 bytes); every other byte
//            reads as written (0 until then). With nothing there, a read
//            answers error 7; a write is acknowledged without error and
//            changes nothing.
//  0xA600xx  an inactive Motion Plus: its id 00 00 A6 20 00 05 at 0xFA.
//            Absent (error 7) once it is active, or with no Motion Plus.
//  Writes of 0x55 to 0xA400F0 then 0x00 to 0xA400FB make the data
//  unencrypted (recorded, see Initialised); 0x55 to 0xA400F0 also turns an
//  active Motion Plus off. 0x04, 0x05 or 0x07 to 0xA600FE turns an inactive
//  one on: it then answers at 0xA4 with 00 00 A4 20 0m 05.
//  Any register address outside 0xA4 and 0xA6 is not the extension's.
//
// Data bytes (unencrypted; the model does not encrypt):
//  Nunchuk and Classic Controller in their plain forms; a Motion Plus in its
//  own form, and with mode 0x05 or 0x07 and that extension plugged into it,
//  its own data at even ticks and the extension's pass-through form at odd
//  ticks (byte 5 bit 1 tells them apart). The layouts are those of
//  remote/wm_extension_decode.h; this file writes them on its own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace wmsim {

enum class TExtensionType : std::uint8_t { Nunchuk, Classic, ClassicPro, MotionPlus, Unknown };

// What the extension senses. Each type reads its own fields.
struct TExtensionInput {
  // Nunchuk
  std::uint8_t StickX = 128;
  std::uint8_t StickY = 128;
  std::array<std::uint16_t, 3> Accel{512, 512, 712};  // 10 bits
  bool C = false;                                     // pressed
  bool Z = false;
  // Classic Controller
  std::uint8_t LeftX = 32;  // 6 bits
  std::uint8_t LeftY = 32;
  std::uint8_t RightX = 16;  // 5 bits
  std::uint8_t RightY = 16;
  std::uint8_t LeftTrigger = 0;  // 5 bits
  std::uint8_t RightTrigger = 0;
  std::uint16_t ClassicButtons = 0;  // bit n: wm::TwmClassicButton of ordinal n pressed
  // Motion Plus: yaw, roll, pitch in 14 bits, and their slow flags
  std::array<std::uint16_t, 3> Speed{8192, 8192, 8192};
  std::array<bool, 3> Slow{true, true, true};
  friend bool operator==(const TExtensionInput&, const TExtensionInput&) = default;
};

using TExtensionIdBytes = std::array<std::uint8_t, 6>;
using TExtensionCalibrationBytes = std::array<std::uint8_t, 16>;

struct TExtension {
  TExtensionType Type = TExtensionType::Nunchuk;
  TExtensionIdBytes Id{};                    // what 0xA400FA reads while it answers there
  TExtensionCalibrationBytes Calibration{};  // what 0xA40020 reads
  // For a Motion Plus: what is plugged into it (Nunchuk, Classic or Pro).
  std::optional<TExtensionType> PassThrough;
  TExtensionCalibrationBytes PassThroughCalibration{};
};

// Calibration blocks with a good checksum (byte 14 = sum + 0x55, byte 15 =
// byte 14 + 0x55): a Nunchuk's zero-g 512, one-g 712, sticks 0xE0/0x20/0x80;
// a Classic Controller's sticks 0xFC/0x04/0x80 (left) and 0xF8/0x08/0x80
// (right), triggers at rest 0x10.
TExtensionCalibrationBytes NunchukCalibrationBytes();
TExtensionCalibrationBytes ClassicCalibrationBytes();

TExtension Nunchuk();
// A clone whose calibration reads as all 0xFF.
TExtension CloneNunchuk();
TExtension Classic();
TExtension ClassicPro();
// An inactive Motion Plus, with `passThrough` (Nunchuk, Classic) plugged into it.
TExtension MotionPlus(std::optional<TExtensionType> passThrough = std::nullopt);
TExtension Unknown(const TExtensionIdBytes& id);

class TExtensionModel {
 public:
  static constexpr std::uint8_t kErrorOk = 0;
  static constexpr std::uint8_t kErrorNothingThere = 7;

  // True for a register address (24 bits, below the address byte) that the
  // extension port answers: 0xA4xxxx and 0xA6xxxx.
  static bool Owns(std::uint32_t address);

  // Changes of the status report's extension flag that a write or a plug
  // caused, oldest first: the remote announces each with a status report.
  using TFlagChanges = std::vector<bool>;

  TFlagChanges Plug(const TExtension& extension);
  TFlagChanges Unplug();
  void SetInput(const TExtensionInput& input) { FInput = input; }
  TExtensionInput Input() const { return FInput; }

  // The status report's flag: something answers at 0xA4.
  bool Connected() const;
  // Both init writes came, in order, since the extension was plugged.
  bool Initialised() const { return FInitialised; }
  bool MotionPlusActive() const { return FMotionPlusMode != 0; }

  // A write of `data` at `address` (0xA4xxxx or 0xA6xxxx); its error code.
  std::uint8_t Write(std::uint32_t address, std::span<const std::uint8_t> data, TFlagChanges& changes);
  // A read of `out.size()` bytes at `address`; its error code (`out` is
  // left as it was on error).
  std::uint8_t Read(std::uint32_t address, std::span<std::uint8_t> out) const;

  // The 6 data bytes at `tick`; all 0xFF with nothing plugged.
  std::array<std::uint8_t, 6> Data(std::int64_t tick) const;

 private:
  // What answers at 0xA4 now, if anything.
  std::optional<TExtensionType> AtA4() const;
  std::vector<std::uint8_t>& BlockA4();

  std::optional<TExtension> FPlugged;
  std::uint8_t FMotionPlusMode = 0;  // 0: inactive; 0x04, 0x05 or 0x07
  bool FInitStarted = false;
  bool FInitialised = false;
  TExtensionInput FInput;
  std::vector<std::uint8_t> FBlockA4 = std::vector<std::uint8_t>(256, 0);
};

}  // namespace wmsim
