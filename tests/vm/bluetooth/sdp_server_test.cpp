/*
 * Feeds hand-built request PDUs to the server in process, with no socket or controller, and
 * compares the bytes that come back. Expected values are mostly composed with the same sdp
 * builders the server uses, while the search response and the PDU headers are spelled out as raw
 * bytes. SearchAttributes plays the client that follows continuation states until the answer is
 * complete, and several tests build on it.
 */
#include "tests/vm/bluetooth/sdp_server.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using btremote::TBytes;
using namespace btremote::sdp;

const TBytes kDescriptor{0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0x85, 0x30, 0xC0};

btremote::TSdpServer Server() {
  return btremote::TSdpServer(
      {.Name = "Nintendo RVL-CNT-01", .Vendor = 0x057E, .Product = 0x0330, .ReportDescriptor = kDescriptor});
}

TBytes Request(std::uint8_t id, std::uint16_t transaction, const TBytes& parameters) {
  TBytes out{id, static_cast<std::uint8_t>(transaction >> 8), static_cast<std::uint8_t>(transaction),
             static_cast<std::uint8_t>(parameters.size() >> 8), static_cast<std::uint8_t>(parameters.size())};
  out.insert(out.end(), parameters.begin(), parameters.end());
  return out;
}

TBytes Concat(std::initializer_list<TBytes> parts) {
  TBytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A 4-byte integer is a range, here every id from 0x0000 to 0xFFFF.
const TBytes kAllAttributes = Sequence({Uint32(0x0000FFFF)});
// 0x1C is a UUID of 16 bytes; the rest is 0x1124 expanded into the base UUID.
const TBytes kUuid128Hid{0x1C, 0x00, 0x00, 0x11, 0x24, 0x00, 0x00, 0x10, 0x00,
                         0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB};

// A ServiceSearchAttributeRequest, asked again with each continuation state
// until the answer is whole; the attribute lists' bytes.
TBytes SearchAttributes(const TBytes& pattern, const TBytes& ids, std::uint16_t max, std::size_t mtu = 672) {
  const auto server = Server();
  TBytes whole;
  TBytes continuation{0x00};
  // The bound turns a continuation that never ends into a failure, not a hang. At 7 bytes a part
  // it allows answers of up to 700 bytes, so much larger records would need more rounds.
  for (int parts = 0; parts < 100; ++parts) {
    const TBytes answer = server.Answer(
        Request(
            0x06, 7,
            Concat(
                {pattern, {static_cast<std::uint8_t>(max >> 8), static_cast<std::uint8_t>(max)}, ids, continuation})),
        mtu);
    EXPECT_EQ(answer.at(0), 0x07);
    EXPECT_EQ(answer.at(2), 7);  // the transaction
    // Five bytes of header precede the count, and the attribute bytes start at offset 7.
    const std::size_t count = answer.at(5) << 8 | answer.at(6);
    EXPECT_LE(count, max);
    EXPECT_LE(answer.size(), mtu);
    whole.insert(whole.end(), answer.begin() + 7, answer.begin() + 7 + static_cast<std::ptrdiff_t>(count));
    // Whatever follows the counted bytes is sent back unchanged, length byte included, as the next
    // request's continuation.
    continuation.assign(answer.begin() + 7 + static_cast<std::ptrdiff_t>(count), answer.end());
    if (continuation == TBytes{0x00}) return whole;
  }
  ADD_FAILURE() << "the answer never ended";
  return whole;
}

bool Contains(const TBytes& haystack, const TBytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

TEST(SdpServerTest, HidRecordCarriesTheReportDescriptorAndBothChannels) {
  // The short and the full form of the same UUID must find the same record.
  for (const TBytes& uuid : {Uuid16(0x1124), kUuid128Hid}) {
    SCOPED_TRACE(uuid.size());
    const TBytes lists = SearchAttributes(Sequence({uuid}), kAllAttributes, 0xFFFF);
    // One record: the outer list holds one attribute list.
    ASSERT_GE(lists.size(), 4u);
    EXPECT_TRUE(Contains(lists, Concat({Uint16(0x0206), Sequence({Sequence({Uint8(0x22), Text(kDescriptor)})})})));
    EXPECT_TRUE(Contains(
        lists,
        Concat({Uint16(0x0004), Sequence({Sequence({Uuid16(0x0100), Uint16(0x0011)}), Sequence({Uuid16(0x0011)})})})));
    EXPECT_TRUE(Contains(lists, Concat({Uint16(0x000D), Sequence({Sequence({Sequence({Uuid16(0x0100), Uint16(0x0013)}),
                                                                            Sequence({Uuid16(0x0011)})})})})));
    // This UUID stands only in the Device ID record, so its absence shows that the search left
    // that record out.
    EXPECT_FALSE(Contains(lists, Uuid16(0x1200)));
  }
}

TEST(SdpServerTest, DeviceIdRecordGivesVendorAndProduct) {
  // The 4-byte integer asks for the range 0x0201 to 0x0202, hence exactly two attributes in the
  // expected list.
  const TBytes lists = SearchAttributes(Sequence({Uuid16(0x1200)}), Sequence({Uint32(0x02010202)}), 0xFFFF);
  EXPECT_EQ(lists, Sequence({Sequence({Uint16(0x0201), Uint16(0x057E), Uint16(0x0202), Uint16(0x0330)})}));
}

TEST(SdpServerTest, AnswerInPartsIsTheWholeAnswer) {
  const TBytes pattern = Sequence({Uuid16(0x1002)});
  const TBytes whole = SearchAttributes(pattern, kAllAttributes, 0xFFFF);
  struct TCase {
    std::uint16_t Max;
    std::size_t Mtu;
  };
  // 7 is the smallest maximum the server accepts. In the last case the mtu is the limit instead:
  // 48 less 10 bytes of overhead leaves 38 per part.
  for (const TCase c : {TCase{7, 672}, TCase{32, 672}, TCase{0xFFFF, 48}}) {
    SCOPED_TRACE(std::to_string(c.Max) + " " + std::to_string(c.Mtu));
    EXPECT_EQ(SearchAttributes(pattern, kAllAttributes, c.Max, c.Mtu), whole);
  }
  // The browse group finds both records.
  EXPECT_TRUE(Contains(whole, Uuid16(0x1124)));
  EXPECT_TRUE(Contains(whole, Uuid16(0x1200)));
}

TEST(SdpServerTest, SearchAndAttributeRequests) {
  const auto server = Server();
  // The 9 parameter bytes are total count 1, current count 1, the handle 0x00010000 and an empty
  // continuation.
  EXPECT_EQ(server.Answer(Request(0x02, 1, Concat({Sequence({Uuid16(0x1124)}), {0x00, 0x10}, {0x00}})), 672),
            (TBytes{0x03, 0x00, 0x01, 0x00, 0x09, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00}));
  // Length 0x0B is the 2-byte count, 8 bytes of attribute list and the final 0.
  EXPECT_EQ(
      server.Answer(
          Request(0x04, 2, Concat({{0x00, 0x01, 0x00, 0x01}, {0x00, 0x40}, Sequence({Uint16(0x0202)}), {0x00}})), 672),
      Concat({{0x05, 0x00, 0x02, 0x00, 0x0B, 0x00, 0x08}, Sequence({Uint16(0x0202), Uint16(0x0330)}), {0x00}}));
}

TEST(SdpServerTest, BadRequestsGetErrors) {
  struct TCase {
    const char* What;
    TBytes Request;
    std::uint16_t Code;
  };
  // The second case declares 9 parameter bytes but carries one; the cut pattern promises 3 bytes
  // and has 2. The bad continuation is well formed, but its offset 0x7FFF lies past the end of the
  // answer.
  const TCase cases[] = {
      {"too short", {0x06, 0x00}, 0x0003},
      {"length disagrees", {0x06, 0x00, 0x05, 0x00, 0x09, 0x35}, 0x0003},
      {"unknown pdu", Request(0x42, 5, {0x00}), 0x0003},
      {"empty pattern", Request(0x06, 5, Concat({Sequence({}), {0xFF, 0xFF}, kAllAttributes, {0x00}})), 0x0003},
      {"pattern cut", Request(0x06, 5, {0x35, 0x03, 0x19, 0x11}), 0x0003},
      {"unknown handle", Request(0x04, 5, Concat({{0x00, 0x02, 0x00, 0x00}, {0xFF, 0xFF}, kAllAttributes, {0x00}})),
       0x0002},
      {"bad continuation",
       Request(0x06, 5, Concat({Sequence({Uuid16(0x1124)}), {0xFF, 0xFF}, kAllAttributes, {0x02, 0x7F, 0xFF}})),
       0x0005},
  };
  const auto server = Server();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const TBytes answer = server.Answer(c.Request, 672);
    // An error is the 5-byte header and a 2-byte code; checking the size first keeps the indexing
    // below in range.
    ASSERT_EQ(answer.size(), 7u);
    EXPECT_EQ(answer[0], 0x01);
    EXPECT_EQ((answer[5] << 8 | answer[6]), c.Code);
  }
}

}  // namespace
