/*
 * Checks how the output report lengths are worked out from a HID report descriptor. The whole
 * descriptor of a remote is compared with a list of known lengths, once as it is and once with a
 * trailing zero byte. Short hand-made descriptors then try single rules of the parser, and their
 * results are compared for all ids, so a length under a wrong id shows as well.
 */
#include <kyrrowen/remote/linux/hid_report_descriptor.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/vm/virtual_remote/report_descriptor.h"

namespace wm {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The output lengths a remote takes, the id byte included.
const std::vector<std::pair<std::uint8_t, std::size_t>> kRemoteOutputs = {
    {0x11, 2}, {0x12, 3}, {0x13, 2}, {0x14, 2}, {0x15, 2}, {0x16, 22}, {0x17, 7}, {0x18, 22}, {0x19, 2}, {0x1A, 2}};

// Looks at the declared outputs and at a sample of ids that must stay 0, among them 0x10 and 0x1B
// just outside the declared range.
void ExpectRemoteLengths(const THidOutputLengths& lengths) {
  for (const auto& [id, length] : kRemoteOutputs) {
    SCOPED_TRACE(static_cast<int>(id));
    EXPECT_EQ(lengths[id], length);
  }
  // Input reports and undeclared ids have no output length.
  for (const std::uint8_t id : {0x00, 0x10, 0x1B, 0x20, 0x21, 0x30, 0x33, 0xFF}) {
    SCOPED_TRACE(static_cast<int>(id));
    EXPECT_EQ(lengths[id], 0U);
  }
}

TEST(HidReportDescriptor, GivesEachOutputReportOfTheRemotesDescriptorItsLength) {
  ExpectRemoteLengths(OutputReportLengths(vremote::WiimoteReportDescriptor()));
}

// Read over SDP, the descriptor gains a trailing zero byte.
TEST(HidReportDescriptor, PassesOverATrailingZeroByte) {
  Bytes descriptor = vremote::WiimoteReportDescriptor();
  descriptor.push_back(0x00);
  ExpectRemoteLengths(OutputReportLengths(descriptor));
}

struct TDescriptorCase {
  const char* name;
  Bytes descriptor;
  std::vector<std::pair<std::uint8_t, std::size_t>> lengths;  // every other id: 0
};

class HidReportDescriptorCases : public testing::TestWithParam<TDescriptorCase> {};

TEST_P(HidReportDescriptorCases, Lengths) {
  const THidOutputLengths lengths = OutputReportLengths(GetParam().descriptor);
  // Starts with 0 for each id, so a row only names the ids that have a length.
  THidOutputLengths expected{};
  for (const auto& [id, length] : GetParam().lengths) expected[id] = length;
  for (std::size_t id = 0; id < lengths.size(); ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(lengths[id], expected[id]);
  }
}

// A length is the id byte plus the data bits rounded up to bytes. In the row with push and pop, id
// 2 gets 6 bytes after the push, so 7; the pop brings back id 1 and count 2, so 3. A descriptor
// that is cut short gives 0 even for id 4, whose output item was complete.
INSTANTIATE_TEST_SUITE_P(
    Rows, HidReportDescriptorCases,
    testing::Values(
        TDescriptorCase{"Empty", {}, {}},
        // Report size 8, count 4, output: one report without an id.
        TDescriptorCase{"WithoutReportIds", {0x75, 0x08, 0x95, 0x04, 0x91, 0x02}, {}},
        TDescriptorCase{"FieldsOfOneIdAddUp",
                        {0x85, 0x05, 0x75, 0x01, 0x95, 0x03, 0x91, 0x02, 0x75, 0x08, 0x95, 0x02, 0x91, 0x02},
                        {{0x05, 4}}},  // 3 bits round up to a byte, and 2 more
        TDescriptorCase{"InputsAndFeaturesDoNotCount",
                        {0x85, 0x07, 0x75, 0x08, 0x95, 0x05, 0x81, 0x02, 0xB1, 0x02, 0x95, 0x01, 0x91, 0x02},
                        {{0x07, 2}}},
        TDescriptorCase{
            "PopRestoresWhatPushKept",
            {0x85, 0x01, 0x75, 0x08, 0x95, 0x02, 0xA4, 0x85, 0x02, 0x95, 0x06, 0x91, 0x02, 0xB4, 0x91, 0x02},
            {{0x01, 3}, {0x02, 7}}},
        TDescriptorCase{"FourByteDataAndALongItemArePassedOver",
                        {0x85, 0x03, 0x77, 0x08, 0x00, 0x00, 0x00, 0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x97, 0x10, 0x00, 0x00,
                         0x00, 0x91, 0x02},
                        {{0x03, 17}}},
        TDescriptorCase{
            "AnItemRunningPastTheEndGivesNothing", {0x85, 0x04, 0x75, 0x08, 0x95, 0x01, 0x91, 0x02, 0x96, 0x01}, {}},
        TDescriptorCase{"ALongItemRunningPastTheEndGivesNothing",
                        {0x85, 0x04, 0x75, 0x08, 0x95, 0x01, 0x91, 0x02, 0xFE, 0x05, 0x10, 0x00},
                        {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wm
