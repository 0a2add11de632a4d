/*
 * Gives checked access to a report's bytes: an index outside the report throws before a byte is
 * read or written.
 */
#include <kyrrowen/remote/wm_report.h>

#include <algorithm>

namespace wm {

// Byte 0, the report's id, is kept.
void TwmReport::Clear() { std::fill(FBytes.begin() + 1, FBytes.end(), std::uint8_t{0}); }

void TwmReport::CheckIndex(int index) {
  if (index < 0 || index >= static_cast<int>(kReportSize)) throw TwmError(kMsgIndexOutOfRange);
}

bool TwmReport::GetFlag(int index, std::uint8_t mask) const {
  CheckIndex(index);
  // True when at least one bit of the mask is set, not necessarily all.
  return (FBytes[static_cast<std::size_t>(index)] & mask) != 0;
}

std::uint8_t TwmReport::GetByte(int index) const {
  CheckIndex(index);
  return FBytes[static_cast<std::size_t>(index)];
}

void TwmReport::SetFlag(bool value, int index, std::uint8_t mask) {
  CheckIndex(index);
  auto& byte = FBytes[static_cast<std::size_t>(index)];
  byte = value ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
}

}  // namespace wm
