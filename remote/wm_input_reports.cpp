/*
 * Reads buttons, LEDs, memory data and camera points out of received input reports. The getters
 * work from the report's bytes at each call and change nothing. The button and LED getters go
 * through GetFlag, which checks the index, while the memory and camera code indexes the bytes
 * itself.
 */
#include <kyrrowen/remote/wm_input_reports.h>

namespace wm {
namespace {

struct ButtonBit {
  int byte;
  std::uint8_t mask;
  TwmButton button;
};

constexpr ButtonBit kButtonBits[] = {
    {1, 0x01, TwmButton::wmbLeft},  {1, 0x02, TwmButton::wmbRight}, {1, 0x04, TwmButton::wmbDown},
    {1, 0x08, TwmButton::wmbUp},    {1, 0x10, TwmButton::wmbPlus},  {2, 0x01, TwmButton::wmbTwo},
    {2, 0x02, TwmButton::wmbOne},   {2, 0x04, TwmButton::wmbB},     {2, 0x08, TwmButton::wmbA},
    {2, 0x10, TwmButton::wmbMinus}, {2, 0x80, TwmButton::wmbHome},
};

}  // namespace

TwmButtons TwmInputReportButtons::GetButtons() const {
  TwmButtons buttons;
  for (const auto& bit : kButtonBits) {
    if (GetFlag(bit.byte, bit.mask)) buttons.Include(bit.button);
  }
  return buttons;
}

std::uint8_t TwmInputReportStatus::GetLEDs() const {
  std::uint8_t mask = 0;
  for (int n = 0; n < 4; ++n) {
    // Bits 4 to 7 of byte 3 become bits 0 to 3 of the result: 0x90 gives 0x09.
    if (GetFlag(3, static_cast<std::uint8_t>(0x10 << n))) mask |= static_cast<std::uint8_t>(1 << n);
  }
  return mask;
}

TwmRawData TwmInputReportReadMemory::GetData() const {
  // The upper half of byte 3 holds the length less one, so 0xF0 gives 16 bytes, taken from bytes 6
  // to 21.
  const std::size_t n = (FBytes[3] >> 4) + 1u;
  return TwmRawData(FBytes.begin() + 6, FBytes.begin() + 6 + static_cast<std::ptrdiff_t>(n));
}

namespace {

bool AllFF(const TwmReportData& b, std::initializer_list<int> indices) {
  for (int i : indices) {
    if (b[static_cast<std::size_t>(i)] != 0xFF) return false;
  }
  return true;
}

// X and Y of a mode-3 entry (and of point 0 in either mode): low bytes at
// `first` and `first + 1`, high bits in the packed byte after them.
TwmIRPoint DecodeEntry(const TwmReportData& b, int first) {
  const unsigned packed = b[static_cast<std::size_t>(first + 2)];
  // With a low byte of 0x34 and a packed byte of 0x90, bits 4 and 5 give 1, so X is 0x134, or 308;
  // bits 6 and 7 give 2 as Y's high part.
  return {static_cast<std::int32_t>(b[static_cast<std::size_t>(first)] | (((packed >> 4) & 3u) << 8)),
          static_cast<std::int32_t>(b[static_cast<std::size_t>(first + 1)] | (((packed >> 6) & 3u) << 8))};
}

}  // namespace

int TwmInputReportButtonsAccelIR::GetIRCount() const {
  int count = 0;
  if (FIRMode == 1) {
    // A slot filled with 0xFF holds no point and is not counted.
    if (!AllFF(FBytes, {6, 7})) ++count;
    if (!AllFF(FBytes, {9, 10})) ++count;
  } else if (FIRMode == 3) {
    for (int k = 0; k < 4; ++k) {
      if (!AllFF(FBytes, {6 + 3 * k, 7 + 3 * k, 8 + 3 * k})) ++count;
    }
  }
  return count;
}

void TwmInputReportButtonsAccelIR::GetIRPoint(int index, TwmIRPoint& point) const {
  // Beyond index 0, an index the mode has no slot for leaves `point` as the caller set it.
  if (index == 0) {
    point = DecodeEntry(FBytes, 6);
  } else if (index == 1 && FIRMode == 1) {
    const unsigned packed = FBytes[8];
    point = {static_cast<std::int32_t>(FBytes[9] | ((packed & 3u) << 8)),
             static_cast<std::int32_t>(FBytes[10] | (((packed >> 2) & 3u) << 8))};
  } else if (index >= 1 && index <= 3 && FIRMode == 3) {
    point = DecodeEntry(FBytes, 6 + 3 * index);
  }
}

std::uint8_t TwmInputReportButtonsAccelIR::GetIRSize(int index) const {
  if (FIRMode == 1) return 15;
  if (FIRMode == 3 && index >= 0 && index <= 3) {
    return FBytes[static_cast<std::size_t>(8 + 3 * index)] & 0x0F;
  }
  return 0;
}

}  // namespace wm
