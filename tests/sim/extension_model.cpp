/*
 * Simulates the extension port of a remote: a 256-byte register block at 0xA4, the separate
 * address of an inactive Motion Plus at 0xA6, and the six data bytes of each report. Plug fills
 * the block, Write and Read serve register accesses, and Data encodes the current input for
 * whatever AtA4 says is answering. Plug, Unplug and Write also report connection changes as a list
 * of flags, where false means disconnected and true means connected. The plugged extension and the
 * Motion Plus mode decide which device answers, so code that changes them has to compare Connected
 * before and after.
 */
#include "tests/sim/extension_model.h"

#include <algorithm>

namespace wmsim {
namespace {

constexpr std::uint32_t kBlockA4 = 0xA40000;
constexpr std::uint32_t kBlockA6 = 0xA60000;
// Only offsets 0x00 to 0xFF exist in a block, and an access may not run past the end.
constexpr std::size_t kBlockSize = 0x100;
constexpr std::uint8_t kErrorBadAddress = 8;
// The six id bytes fill the end of the block, 0xFA to 0xFF.
constexpr std::size_t kIdOffset = 0xFA;
constexpr std::size_t kCalibrationOffset = 0x20;

constexpr TExtensionIdBytes kNunchukId{0x00, 0x00, 0xA4, 0x20, 0x00, 0x00};
constexpr TExtensionIdBytes kClassicId{0x00, 0x00, 0xA4, 0x20, 0x01, 0x01};
constexpr TExtensionIdBytes kClassicProId{0x01, 0x00, 0xA4, 0x20, 0x01, 0x01};
constexpr TExtensionIdBytes kInactiveMotionPlusId{0x00, 0x00, 0xA6, 0x20, 0x00, 0x05};

// Classic Controller button ordinals (as wm::TwmClassicButton).
enum : int { kA, kB, kX, kY, kL, kR, kZL, kZR, kPlus, kMinus, kHome, kUp, kDown, kLeft, kRight };

// The sum starts at 0x55 and keeps its low byte. For the Nunchuk block it reaches 0x6EB, so byte
// 14 is 0xEB and byte 15 is 0xEB + 0x55 = 0x140, cut to 0x40.
TExtensionCalibrationBytes WithChecksum(std::array<std::uint8_t, 14> head) {
  TExtensionCalibrationBytes block{};
  unsigned sum = 0x55;
  for (std::size_t i = 0; i < head.size(); ++i) {
    block[i] = head[i];
    sum += head[i];
  }
  block[14] = static_cast<std::uint8_t>(sum);
  block[15] = static_cast<std::uint8_t>(block[14] + 0x55);
  return block;
}

// Needed for an extension behind a Motion Plus, which is stored only as a type without an id. Any
// type that is not a Classic one gets the Nunchuk id.
TExtensionIdBytes IdOf(TExtensionType type) {
  switch (type) {
    case TExtensionType::Classic:
      return kClassicId;
    case TExtensionType::ClassicPro:
      return kClassicProId;
    default:
      return kNunchukId;
  }
}

bool IsClassic(TExtensionType t) { return t == TExtensionType::Classic || t == TExtensionType::ClassicPro; }

// A bit that reads 0 when `pressed`.
std::uint8_t Up(bool pressed, int bit) { return pressed ? 0 : static_cast<std::uint8_t>(1u << bit); }

// Each 10-bit acceleration is split: the upper eight bits get their own byte and the lower two go
// into byte 5. For example, x = 0x201 gives 0x80 in byte 2 and 0x04 in byte 5.
std::array<std::uint8_t, 6> NunchukBytes(const TExtensionInput& in) {
  const auto& a = in.Accel;
  return {in.StickX,
          in.StickY,
          static_cast<std::uint8_t>(a[0] >> 2),
          static_cast<std::uint8_t>(a[1] >> 2),
          static_cast<std::uint8_t>(a[2] >> 2),
          static_cast<std::uint8_t>(Up(in.Z, 0) | Up(in.C, 1) | ((a[0] & 3u) << 2) | ((a[1] & 3u) << 4) |
                                    ((a[2] & 3u) << 6))};
}

// The tighter layout drops the lowest bit of each acceleration. For z = 0x20B, byte 4 is 0x83 and
// byte 5 receives 0x40. Bit 1 of byte 5 stays 0, while MotionPlusBytes sets it, which lets a
// reader tell the alternating reports apart.
std::array<std::uint8_t, 6> NunchukPassThroughBytes(const TExtensionInput& in) {
  const auto& a = in.Accel;
  return {in.StickX,
          in.StickY,
          static_cast<std::uint8_t>(a[0] >> 2),
          static_cast<std::uint8_t>(a[1] >> 2),
          static_cast<std::uint8_t>(((a[2] >> 3) << 1) | 0x01),
          static_cast<std::uint8_t>((((a[2] >> 1) & 3u) << 6) | (((a[1] >> 1) & 1u) << 5) | (((a[0] >> 1) & 1u) << 4) |
                                    Up(in.C, 3) | Up(in.Z, 2))};
}

bool Pressed(const TExtensionInput& in, int ordinal) { return ((in.ClassicButtons >> ordinal) & 1u) != 0; }

// The 5-bit right X is spread over three bytes. For 0x1A, byte 0 gets 0xC0, byte 1 gets 0x40 and
// bit 7 of byte 2 stays 0.
std::array<std::uint8_t, 6> ClassicBytes(const TExtensionInput& in, bool passThrough) {
  const unsigned rx = in.RightX & 0x1Fu;
  const unsigned lt = in.LeftTrigger & 0x1Fu;
  std::array<std::uint8_t, 6> d{};
  // The left trigger is split too: 0x13 puts 0x40 here, and its low three bits become 0x60 in byte
  // 3.
  d[2] = static_cast<std::uint8_t>(((rx & 1u) << 7) | ((lt >> 3) << 5) | (in.RightY & 0x1Fu));
  d[3] = static_cast<std::uint8_t>(((lt & 7u) << 5) | (in.RightTrigger & 0x1Fu));
  d[4] = static_cast<std::uint8_t>(Up(Pressed(in, kRight), 7) | Up(Pressed(in, kDown), 6) | Up(Pressed(in, kL), 5) |
                                   Up(Pressed(in, kMinus), 4) | Up(Pressed(in, kHome), 3) | Up(Pressed(in, kPlus), 2) |
                                   Up(Pressed(in, kR), 1) | 0x01);
  d[5] = static_cast<std::uint8_t>(Up(Pressed(in, kZL), 7) | Up(Pressed(in, kB), 6) | Up(Pressed(in, kY), 5) |
                                   Up(Pressed(in, kA), 4) | Up(Pressed(in, kX), 3) | Up(Pressed(in, kZR), 2));
  // With pass-through, Up and Left take the lowest bit of the left stick bytes, so the stick loses
  // that bit: 0x21 becomes 0x20. This keeps bits 0 and 1 of byte 5 at 0.
  if (passThrough) {
    d[0] = static_cast<std::uint8_t>(((rx >> 3) << 6) | (in.LeftX & 0x3Eu) | Up(Pressed(in, kUp), 0));
    d[1] = static_cast<std::uint8_t>((((rx >> 1) & 3u) << 6) | (in.LeftY & 0x3Eu) | Up(Pressed(in, kLeft), 0));
  } else {
    d[0] = static_cast<std::uint8_t>(((rx >> 3) << 6) | (in.LeftX & 0x3Fu));
    d[1] = static_cast<std::uint8_t>((((rx >> 1) & 3u) << 6) | (in.LeftY & 0x3Fu));
    d[5] = static_cast<std::uint8_t>(d[5] | Up(Pressed(in, kLeft), 1) | Up(Pressed(in, kUp), 0));
  }
  return d;
}

std::array<std::uint8_t, 6> MotionPlusBytes(const TExtensionInput& in, bool extensionPlugged) {
  const auto& s = in.Speed;
  // Puts bits 8 to 13 of a speed into the upper six bits of a byte. For 0x1F7F the low byte is
  // 0x7F and this gives 0x7C.
  const auto high = [&](std::size_t axis) { return static_cast<unsigned>(((s[axis] >> 8) & 0x3Fu) << 2); };
  return {static_cast<std::uint8_t>(s[0]),
          static_cast<std::uint8_t>(s[1]),
          static_cast<std::uint8_t>(s[2]),
          static_cast<std::uint8_t>(high(0) | (in.Slow[0] ? 0x02u : 0u) | (in.Slow[2] ? 0x01u : 0u)),
          static_cast<std::uint8_t>(high(1) | (in.Slow[1] ? 0x02u : 0u) | (extensionPlugged ? 0x01u : 0u)),
          static_cast<std::uint8_t>(high(2) | 0x02u)};
}

}  // namespace

TExtensionCalibrationBytes NunchukCalibrationBytes() {
  return WithChecksum({0x80, 0x80, 0x80, 0x00, 0xB2, 0xB2, 0xB2, 0x00, 0xE0, 0x20, 0x80, 0xE0, 0x20, 0x80});
}

TExtensionCalibrationBytes ClassicCalibrationBytes() {
  return WithChecksum({0xFC, 0x04, 0x80, 0xFC, 0x04, 0x80, 0xF8, 0x08, 0x80, 0xF8, 0x08, 0x80, 0x10, 0x10});
}

TExtension Nunchuk() { return {TExtensionType::Nunchuk, kNunchukId, NunchukCalibrationBytes(), std::nullopt, {}}; }

// Keeps the type and id of a Nunchuk, but the 0xFF fill also covers the checksum bytes, which then
// do not match: the sum would end in 0x47.
TExtension CloneNunchuk() {
  TExtension e = Nunchuk();
  e.Calibration.fill(0xFF);
  return e;
}

TExtension Classic() { return {TExtensionType::Classic, kClassicId, ClassicCalibrationBytes(), std::nullopt, {}}; }

TExtension ClassicPro() {
  return {TExtensionType::ClassicPro, kClassicProId, ClassicCalibrationBytes(), std::nullopt, {}};
}

// Starts inactive, with the id it shows at 0xA6. Without a pass-through, nothing answers at 0xA4
// until it is activated.
TExtension MotionPlus(std::optional<TExtensionType> passThrough) {
  TExtension e{TExtensionType::MotionPlus, kInactiveMotionPlusId, {}, passThrough, {}};
  if (passThrough)
    e.PassThroughCalibration = IsClassic(*passThrough) ? ClassicCalibrationBytes() : NunchukCalibrationBytes();
  return e;
}

TExtension Unknown(const TExtensionIdBytes& id) { return {TExtensionType::Unknown, id, {}, std::nullopt, {}}; }

// Only bits 16 to 23 count, so 0x04A40020 belongs to the 0xA4 block just as 0xA40020 does.
bool TExtensionModel::Owns(std::uint32_t address) {
  const std::uint32_t block = address & 0xFF0000;
  return block == kBlockA4 || block == kBlockA6;
}

// An inactive Motion Plus is transparent and lets its pass-through answer; an active one takes the
// address itself. The result can be empty even though something is plugged in.
std::optional<TExtensionType> TExtensionModel::AtA4() const {
  if (!FPlugged) return std::nullopt;
  if (FPlugged->Type != TExtensionType::MotionPlus) return FPlugged->Type;
  if (FMotionPlusMode != 0) return TExtensionType::MotionPlus;
  return FPlugged->PassThrough;
}

bool TExtensionModel::Connected() const { return AtA4().has_value(); }

// Hands out the live registers. Changes made here skip the handling in Write, and the next plug,
// unplug or activation wipes them.
std::vector<std::uint8_t>& TExtensionModel::BlockA4() { return FBlockA4; }

// Unplugs first, so replacing a Nunchuk with a Classic Controller returns false, then true. An
// inactive Motion Plus without a pass-through adds no true.
TExtensionModel::TFlagChanges TExtensionModel::Plug(const TExtension& extension) {
  TFlagChanges changes = Unplug();
  FPlugged = extension;
  FMotionPlusMode = 0;
  FInitStarted = false;
  FInitialised = false;
  std::ranges::fill(FBlockA4, 0);
  if (const auto type = AtA4()) {
    const bool direct = FPlugged->Type != TExtensionType::MotionPlus;
    std::ranges::copy(direct ? FPlugged->Calibration : FPlugged->PassThroughCalibration,
                      FBlockA4.begin() + kCalibrationOffset);
    std::ranges::copy(direct ? FPlugged->Id : IdOf(*type), FBlockA4.begin() + kIdOffset);
    changes.push_back(true);
  }
  return changes;
}

TExtensionModel::TFlagChanges TExtensionModel::Unplug() {
  TFlagChanges changes;
  // Has to come before the reset, since Connected depends on what is plugged in.
  if (Connected()) changes.push_back(false);
  FPlugged.reset();
  FMotionPlusMode = 0;
  FInitStarted = false;
  FInitialised = false;
  std::ranges::fill(FBlockA4, 0);
  return changes;
}

std::uint8_t TExtensionModel::Write(std::uint32_t address, std::span<const std::uint8_t> data, TFlagChanges& changes) {
  const std::uint32_t block = address & 0xFF0000;
  const std::size_t offset = address & 0xFFFF;
  // Checked before anything else: three bytes at offset 0xFE would end at 0x101 and are refused
  // even with nothing plugged in.
  if (offset + data.size() > kBlockSize) return kErrorBadAddress;
  if (block == kBlockA6) {
    // A write that nobody is there to receive is ignored but still succeeds, whereas Read reports
    // kErrorNothingThere.
    if (!FPlugged || FPlugged->Type != TExtensionType::MotionPlus || FMotionPlusMode != 0) return kErrorOk;
    if (offset == 0xFE && !data.empty() && (data[0] == 0x04 || data[0] == 0x05 || data[0] == 0x07)) {
      // The pass-through leaves 0xA4 when the Motion Plus takes over. This must be asked before
      // the mode changes, because afterwards Connected is true in any case.
      if (Connected()) changes.push_back(false);
      FMotionPlusMode = data[0];
      FInitStarted = false;
      FInitialised = false;
      std::ranges::fill(FBlockA4, 0);
      // The active id carries the mode in its fifth byte, so mode 0x05 reads as 00 00 A4 20 05 05.
      const TExtensionIdBytes id{0x00, 0x00, 0xA4, 0x20, FMotionPlusMode, 0x05};
      std::ranges::copy(id, FBlockA4.begin() + kIdOffset);
      changes.push_back(true);
    }
    return kErrorOk;
  }
  if (!Connected()) return kErrorOk;
  std::ranges::copy(data, FBlockA4.begin() + static_cast<std::ptrdiff_t>(offset));
  if (offset == 0xF0 && !data.empty() && data[0] == 0x55) {
    FInitStarted = true;
    FInitialised = false;
    if (FMotionPlusMode != 0) {
      // Off again: the Motion Plus goes back to 0xA6, its pass-through to 0xA4.
      const TExtension plugged = *FPlugged;
      // The reset makes Plug see an empty port, so this false is not reported twice. With a
      // pass-through the list ends up as false, true.
      changes.push_back(false);
      FPlugged.reset();
      const TFlagChanges again = Plug(plugged);
      changes.insert(changes.end(), again.begin(), again.end());
      // Plug has cleared the flag, but this write also counts as the first initialisation step for
      // the extension that now answers.
      FInitStarted = true;
    }
  } else if (offset == 0xFB && !data.empty() && data[0] == 0x00 && FInitStarted) {
    // Reached only when 0x55 was written to 0xF0 beforehand; a lone 0x00 at 0xFB is stored without
    // this effect.
    FInitialised = true;
  }
  return kErrorOk;
}

std::uint8_t TExtensionModel::Read(std::uint32_t address, std::span<std::uint8_t> out) const {
  const std::uint32_t block = address & 0xFF0000;
  const std::size_t offset = address & 0xFFFF;
  if (block == kBlockA6) {
    if (!FPlugged || FPlugged->Type != TExtensionType::MotionPlus || FMotionPlusMode != 0) return kErrorNothingThere;
    if (offset + out.size() > kBlockSize) return kErrorBadAddress;
    std::ranges::fill(out, 0);
    for (std::size_t i = 0; i < out.size(); ++i) {
      const std::size_t at = offset + i;
      // All other registers read as 0. A read of eight bytes from 0xF8 gives two zeros and then
      // the six id bytes.
      if (at >= kIdOffset && at < kIdOffset + 6) out[i] = kInactiveMotionPlusId[at - kIdOffset];
    }
    return kErrorOk;
  }
  if (!Connected()) return kErrorNothingThere;
  if (offset + out.size() > kBlockSize) return kErrorBadAddress;
  std::copy_n(FBlockA4.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
  return kErrorOk;
}

std::array<std::uint8_t, 6> TExtensionModel::Data(std::int64_t tick) const {
  const std::optional<TExtensionType> type = AtA4();
  if (!type) return {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  if (*type == TExtensionType::Nunchuk) return NunchukBytes(FInput);
  if (IsClassic(*type)) return ClassicBytes(FInput, false);
  if (*type == TExtensionType::MotionPlus) {
    const std::optional<TExtensionType> inner = FPlugged->PassThrough;
    // The mode must suit the pass-through: 0x05 for a Nunchuk, 0x07 for a Classic type. In any
    // other combination every tick carries Motion Plus data.
    const bool nunchuk = FMotionPlusMode == 0x05 && inner == TExtensionType::Nunchuk;
    const bool classic = FMotionPlusMode == 0x07 && inner && IsClassic(*inner);
    // Odd ticks carry the pass-through. Testing for non-zero also covers negative odd ticks, where
    // the remainder is -1.
    if ((nunchuk || classic) && tick % 2 != 0) {
      return nunchuk ? NunchukPassThroughBytes(FInput) : ClassicBytes(FInput, true);
    }
    return MotionPlusBytes(FInput, inner.has_value());
  }
  return {0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
}

}  // namespace wmsim
