/*
 * Parse walks the descriptor's bytes item by item, as a HID parser would, and adds up the size of
 * each report. The test compares these sizes with literal lengths, so an error in the tables
 * behind the descriptor shows up too.
 */
#include "tests/vm/virtual_remote/report_descriptor.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace vremote {
namespace {

// The report sizes a HID parser derives from a descriptor: for each report
// id, the bytes of its input and of its output fields, id byte included.
struct TParsed {
  std::map<std::uint8_t, std::size_t> Input;
  std::map<std::uint8_t, std::size_t> Output;
  int OpenCollections = 0;
  bool VendorPage = false;
};

TParsed Parse(const std::vector<std::uint8_t>& d) {
  TParsed parsed;
  // Size, count and id are global items in HID: each stays in force until it is set again, so one
  // report size can serve all the reports after it.
  std::uint32_t reportSize = 0;
  std::uint32_t reportCount = 0;
  std::uint8_t reportId = 0;
  for (std::size_t i = 0; i < d.size();) {
    const std::uint8_t prefix = d[i];
    // The low two bits code the data size, where 3 stands for 4 bytes.
    const std::size_t size = (prefix & 0x03) == 3 ? 4 : (prefix & 0x03);
    EXPECT_LE(i + 1 + size, d.size()) << "item at " << i << " runs past the end";
    std::uint32_t data = 0;
    // Data is little-endian: bytes 00 FF give 0xFF00. The second bound is needed because the
    // EXPECT above records a failure but does not stop the loop.
    for (std::size_t k = 0; k < size && i + 1 + k < d.size(); ++k) data |= std::uint32_t{d[i + 1 + k]} << (8 * k);
    // Masking off the size bits leaves tag and type, so an item matches whatever its data size.
    switch (prefix & 0xFC) {
      case 0x04:
        parsed.VendorPage = data >= 0xFF00;
        break;  // usage page
      case 0x74:
        reportSize = data;
        break;
      case 0x94:
        reportCount = data;
        break;
      case 0x84:
        reportId = static_cast<std::uint8_t>(data);
        break;
      case 0x80:
        // Fields are counted in bits: 8 bits * 21 / 8 gives 21 bytes, and the id byte added at the
        // end makes 22.
        parsed.Input[reportId] += reportSize * reportCount / 8;
        break;
      case 0x90:
        parsed.Output[reportId] += reportSize * reportCount / 8;
        break;
      case 0xA0:
        ++parsed.OpenCollections;
        break;
      case 0xC0:
        --parsed.OpenCollections;
        break;
      default:
        break;
    }
    i += 1 + size;
  }
  for (auto* reports : {&parsed.Input, &parsed.Output}) {
    for (auto& [id, bytes] : *reports) bytes += 1;
  }
  return parsed;
}

TEST(WiimoteReportDescriptor, DeclaresEveryReportAtTheRemotesLength) {
  const TParsed parsed = Parse(WiimoteReportDescriptor());
  EXPECT_TRUE(parsed.VendorPage);
  EXPECT_EQ(parsed.OpenCollections, 0);

  const std::map<std::uint8_t, std::size_t> inputs{{0x20, 7},  {0x21, 22}, {0x22, 5},  {0x30, 3},
                                                   {0x31, 6},  {0x32, 11}, {0x33, 18}, {0x34, 22},
                                                   {0x35, 22}, {0x36, 22}, {0x37, 22}, {0x3D, 22}};
  // Comparing whole maps also catches a report that is missing or declared in excess.
  EXPECT_EQ(parsed.Input, inputs);

  std::set<std::uint8_t> outputIds;
  for (const auto& [id, length] : parsed.Output) outputIds.insert(id);
  std::set<std::uint8_t> expectedOutputs;
  for (std::uint8_t id = 0x11; id <= 0x1A; ++id) expectedOutputs.insert(id);
  EXPECT_EQ(outputIds, expectedOutputs);
  // The largest output report is a memory write: id, address and 16 bytes.
  EXPECT_EQ(parsed.Output.at(0x16), 22u);
}

}  // namespace
}  // namespace vremote
