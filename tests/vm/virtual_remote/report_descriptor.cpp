#include "tests/vm/virtual_remote/report_descriptor.h"

#include "tests/sim/remote_model.h"

namespace vremote {
namespace {

// Short items: the tag byte with the data size (1 byte) in its low bits.
constexpr std::uint8_t kUsagePage2 = 0x06;  // 2 data bytes
constexpr std::uint8_t kUsage = 0x09;
constexpr std::uint8_t kCollection = 0xA1;
constexpr std::uint8_t kEndCollection = 0xC0;
constexpr std::uint8_t kLogicalMinimum = 0x15;
constexpr std::uint8_t kLogicalMaximum2 = 0x26;  // 2 data bytes
constexpr std::uint8_t kReportSize = 0x75;
constexpr std::uint8_t kReportId = 0x85;
constexpr std::uint8_t kReportCount = 0x95;
constexpr std::uint8_t kInput = 0x81;
constexpr std::uint8_t kOutput = 0x91;
constexpr std::uint8_t kDataVariableAbsolute = 0x02;
constexpr std::uint8_t kApplication = 0x01;

}  // namespace

std::vector<TReportLength> InputReportLengths() {
  std::vector<TReportLength> lengths;
  for (const std::uint8_t id : {0x20, 0x21, 0x22, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x3D}) {
    lengths.push_back({id, wmsim::TRemoteModel::InputLength(id)});
  }
  return lengths;
}

std::vector<TReportLength> OutputReportLengths() {
  // LEDs, reporting mode, camera clock, speaker enable, status request,
  // memory write, memory read, speaker data, speaker mute, camera enable.
  return {{0x11, 2},  {0x12, 3}, {0x13, 2},  {0x14, 2}, {0x15, 2},
          {0x16, 22}, {0x17, 7}, {0x18, 22}, {0x19, 2}, {0x1A, 2}};
}

std::vector<std::uint8_t> WiimoteReportDescriptor() {
  std::vector<std::uint8_t> d = {
      kUsagePage2, 0x00, 0xFF,  // vendor defined
      kUsage,      0x01, kCollection, kApplication, kLogicalMinimum, 0x00, kLogicalMaximum2,
      0xFF,        0x00, kReportSize, 0x08,
  };
  const auto add = [&d](const TReportLength& report, std::uint8_t main) {
    d.insert(d.end(), {kReportId, report.Id, kUsage, report.Id, kReportCount,
                       static_cast<std::uint8_t>(report.Length - 1), main, kDataVariableAbsolute});
  };
  for (const auto& report : InputReportLengths()) add(report, kInput);
  for (const auto& report : OutputReportLengths()) add(report, kOutput);
  d.push_back(kEndCollection);
  return d;
}

}  // namespace vremote
