// Which extension is plugged into the remote, told by its 6 id bytes, and
// the registers through which it is set up and identified.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace wm {

// The extension registers (register space, address byte 0x04).
inline constexpr std::uint32_t kExtensionInitRegister = 0x04A400F0;         // 0x55: unencrypted
inline constexpr std::uint32_t kExtensionInit2Register = 0x04A400FB;        // 0x00 after it
inline constexpr std::uint32_t kExtensionIdRegister = 0x04A400FA;           // 6 id bytes
inline constexpr std::uint32_t kExtensionCalibrationRegister = 0x04A40020;  // 16 bytes
// An inactive Motion Plus answers in its own block until it is activated.
inline constexpr std::uint32_t kMotionPlusInitRegister = 0x04A600F0;
inline constexpr std::uint32_t kMotionPlusIdRegister = 0x04A600FA;
inline constexpr std::uint32_t kMotionPlusModeRegister = 0x04A600FE;
inline constexpr std::uint8_t kExtensionInitByte = 0x55;
inline constexpr std::uint8_t kExtensionInit2Byte = 0x00;
inline constexpr std::uint16_t kExtensionIdSize = 6;
inline constexpr std::uint16_t kExtensionCalibrationSize = 16;

using TwmExtensionId = std::array<std::uint8_t, 6>;

enum class TwmExtensionKind : std::uint8_t {
  wmeNone,
  wmeNunchuk,
  wmeClassic,     // the Classic Controller
  wmeClassicPro,  // the Classic Controller Pro: the same layout
  wmeMotionPlus,  // active, nothing in its pass-through
  wmeMotionPlusNunchuk,
  wmeMotionPlusClassic,
  wmeMotionPlusInactive,  // found at 0xA600FA; activate it to read it
  wmeUnknown,             // id bytes this library does not decode
};

// The kind that `id`, read at 0xA400FA, names (never wmeNone or
// wmeMotionPlusInactive: all 0xFF, as some clones answer, is wmeUnknown).
TwmExtensionKind KindOfExtensionId(const TwmExtensionId& id);
// True when `id`, read at 0xA600FA, is an inactive Motion Plus.
bool IsInactiveMotionPlusId(const TwmExtensionId& id);

// "none", "Nunchuk", "Classic Controller", "Classic Controller Pro",
// "Motion Plus", "Motion Plus with Nunchuk", "Motion Plus with Classic
// Controller", "Motion Plus (inactive)", "unknown".
std::string_view ExtensionKindName(TwmExtensionKind kind);

// What the extension's 6 data bytes hold.
bool CarriesNunchukData(TwmExtensionKind kind);
bool CarriesClassicData(TwmExtensionKind kind);
bool IsActiveMotionPlus(TwmExtensionKind kind);

// The byte written to 0xA600FE to activate a Motion Plus with the given
// pass-through: 0x04 alone (any kind that is neither Nunchuk nor Classic),
// 0x05 for a Nunchuk, 0x07 for a Classic Controller.
std::uint8_t MotionPlusModeByte(TwmExtensionKind passThrough);

}  // namespace wm
