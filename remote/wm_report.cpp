/*
 * Received bytes become report objects here: byte 0 picks a class from a table indexed by id, and
 * that class's createFromData builds the object and takes over the bytes. The same root class
 * gives derived reports their bit and byte access, where CheckIndex runs before the array is
 * touched.
 */
#include "remote/wm_report.h"

#include <algorithm>

#include "remote/wm_input_reports.h"
#include "remote/wm_output_reports.h"

namespace wm {
namespace {

// Every id the factory knows, output ids included; 256 slots, looked up by id.
std::array<const TwmReportClass*, 256> BuildFactoryTable() {
  std::array<const TwmReportClass*, 256> table{};
  for (const TwmReportClass* c : {
           &ClassOf<TwmOutputReportLEDs>(),
           &ClassOf<TwmOutputReportReporting>(),
           &ClassOf<TwmOutputReportIR>(),
           &ClassOf<TwmOutputReportStatus>(),
           &ClassOf<TwmOutputReportWriteMemory>(),
           &ClassOf<TwmOutputReportReadMemory>(),
           &ClassOf<TwmOutputReportIR2>(),
           &ClassOf<TwmInputReportStatus>(),
           &ClassOf<TwmInputReportReadMemory>(),
           &ClassOf<TwmInputReportButtons>(),
           &ClassOf<TwmInputReportButtonsAccel>(),
           &ClassOf<TwmInputReportButtonsAccelIR>(),
       }) {
    // Ids not in the list stay nullptr. Two classes with one id would share a slot, and the later
    // one would win.
    table[c->id] = c;
  }
  return table;
}

}  // namespace

const TwmReportClass* TwmReport::ClassForId(std::uint8_t id) {
  // Built once, on the first call. An 8-bit id cannot index past slot 255.
  static const auto kTable = BuildFactoryTable();
  return kTable[id];
}

bool TwmReport::TryCreateFromData(const TwmReportData& data, std::unique_ptr<TwmReport>& report) {
  // `data` may live in the report about to be dropped: copy it first.
  const TwmReportData copy = data;
  report.reset();
  const TwmReportClass* reportClass = ClassForId(copy[0]);
  if (reportClass == nullptr) return false;
  report = reportClass->createFromData(copy);
  return true;
}

void TwmReport::Clear() { std::fill(FBytes.begin() + 1, FBytes.end(), std::uint8_t{0}); }

void TwmReport::CheckIndex(int index) {
  if (index < 0 || index >= static_cast<int>(kReportSize)) throw TwmError(kMsgIndexOutOfRange);
}

bool TwmReport::GetFlag(int index, std::uint8_t mask) const {
  CheckIndex(index);
  // With several bits in the mask, one set bit is enough for true.
  return (FBytes[static_cast<std::size_t>(index)] & mask) != 0;
}

std::uint8_t TwmReport::GetByte(int index) const {
  CheckIndex(index);
  return FBytes[static_cast<std::size_t>(index)];
}

void TwmReport::SetFlag(bool value, int index, std::uint8_t mask) {
  CheckIndex(index);
  auto& byte = FBytes[static_cast<std::size_t>(index)];
  // SetFlag(false, 1, 0x04) turns 0x15 into 0x11; bits outside the mask survive both ways.
  byte = value ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
}

}  // namespace wm
