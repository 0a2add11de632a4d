/*
 * Walks the items of a HID report descriptor once and adds up, per report id, the bits its Output
 * items declare. Global items change only the running state; an Output item charges size times
 * count to the id in force at that moment. A descriptor cut off inside an item, or one that names
 * no report id, gives all zeros, which the hidraw device takes as "send the report whole".
 */
#include <kyrrowen/remote/linux/hid_report_descriptor.h>

#include <vector>

namespace wm {
namespace {

// Item types and tags of the short items this needs.
constexpr unsigned kTypeMain = 0;
constexpr unsigned kTypeGlobal = 1;
constexpr unsigned kTagOutput = 0x9;
constexpr unsigned kTagReportSize = 0x7;
constexpr unsigned kTagReportId = 0x8;
constexpr unsigned kTagReportCount = 0x9;
constexpr unsigned kTagPush = 0xA;
constexpr unsigned kTagPop = 0xB;
constexpr std::uint8_t kLongItem = 0xFE;

struct TGlobals {
  std::uint32_t reportSize = 0;   // bits of one field
  std::uint32_t reportCount = 0;  // fields
  std::uint8_t reportId = 0;
};

}  // namespace

THidOutputLengths OutputReportLengths(std::span<const std::uint8_t> descriptor) {
  THidOutputLengths lengths{};
  std::array<std::uint64_t, 256> bits{};
  std::array<bool, 256> declared{};
  bool anyId = false;
  TGlobals globals;
  std::vector<TGlobals> stack;
  std::size_t at = 0;
  while (at < descriptor.size()) {
    const std::uint8_t prefix = descriptor[at];
    // Tested before the short form, whose bit fields would read this prefix as an item with 2 data
    // bytes.
    if (prefix == kLongItem) {
      if (at + 2 >= descriptor.size()) return {};
      // Prefix, length byte and tag byte come before the data, so a length of 5 moves on by 8.
      at += 3 + descriptor[at + 1];
      if (at > descriptor.size()) return {};
      continue;
    }
    const unsigned sizeCode = prefix & 0x3U;
    const std::size_t size = sizeCode == 3 ? 4 : sizeCode;
    if (at + 1 + size > descriptor.size()) return {};
    std::uint32_t data = 0;
    // Data is little-endian: 96 0F 01 is a report count of 0x010F, or 271.
    for (std::size_t i = 0; i < size; ++i) data |= static_cast<std::uint32_t>(descriptor[at + 1 + i]) << (8 * i);
    at += 1 + size;
    const unsigned type = (prefix >> 2) & 0x3U;
    const unsigned tag = prefix >> 4;
    if (type == kTypeGlobal) {
      switch (tag) {
        case kTagReportSize:
          globals.reportSize = data;
          break;
        case kTagReportCount:
          globals.reportCount = data;
          break;
        case kTagReportId:
          globals.reportId = static_cast<std::uint8_t>(data);
          anyId = true;
          break;
        case kTagPush:
          // The saved copy includes the report id, so a pop brings back the earlier id too.
          stack.push_back(globals);
          break;
        case kTagPop:
          if (!stack.empty()) {
            globals = stack.back();
            stack.pop_back();
          }
          break;
        default:
          break;
      }
    } else if (type == kTypeMain && tag == kTagOutput) {
      // Widened before multiplying, since two 32-bit values can overflow 32 bits. Several Output
      // items of one id add up.
      bits[globals.reportId] += static_cast<std::uint64_t>(globals.reportSize) * globals.reportCount;
      declared[globals.reportId] = true;
    }
  }
  if (!anyId) return {};
  for (std::size_t id = 1; id < lengths.size(); ++id) {
    // Bits round up to whole bytes, plus one for the id: 168 bits give 22, a single bit gives 2.
    if (declared[id]) lengths[id] = 1 + static_cast<std::size_t>((bits[id] + 7) / 8);
  }
  return lengths;
}

}  // namespace wm
