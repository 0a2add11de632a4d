/*
 * Checks the parsers that turn short texts and ACL bytes from the system into values. Most tests
 * are tables of inputs with expected results, and malformed ids, device numbers and ACLs must give
 * an empty optional, not a partial value. Acl() builds the byte form for the ACL parser, while the
 * check for a user's access takes entries directly.
 */
#include "tools/doctor/sysfs_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using doctor::TAclEntry;
using doctor::TDevNumbers;
using doctor::THidId;

TEST(ParseUevent, KeepsKeyValueLinesAndSkipsTheRest) {
  // Covers several rules at once: a carriage return is dropped, a line without a key or an equals
  // sign is skipped, and the value starts after the first equals sign, so HID_NAME is "A=B". The
  // later DRIVER wins, though its line has no newline.
  const auto fields = doctor::ParseUevent(
      "DRIVER=hid-generic\nHID_ID=0005:0000057E:00000306\r\nno equals sign\n=no key\nHID_NAME=A=B\nDRIVER=wiimote");
  const std::map<std::string, std::string> expected{
      {"DRIVER", "wiimote"}, {"HID_ID", "0005:0000057E:00000306"}, {"HID_NAME", "A=B"}};
  EXPECT_EQ(fields, expected);
}

struct THidIdCase {
  std::string Text;
  std::optional<THidId> Expected;
};

TEST(ParseHidId, ReadsUeventValuesAndSysfsNames) {
  // Either case of hex digit is accepted. The part after the dot must be hex too but does not
  // enter the id: .0001 and .00AF both leave product 0x306. 1FFFFFFFF needs 33 bits and is
  // refused, not cut short.
  const std::vector<THidIdCase> cases{
      {"0005:0000057E:00000306", THidId{5, 0x57E, 0x306}},
      {"0005:0000057E:00000330\n", THidId{5, 0x57E, 0x330}},
      {"0005:057E:0306.0001", THidId{5, 0x57E, 0x306}},
      {"0003:057e:0306.00AF", THidId{3, 0x57E, 0x306}},
      {"0005:057E:0306.", std::nullopt},
      {"0005:057E:0306.zz", std::nullopt},
      {"0005:057E", std::nullopt},
      {"0005::0306", std::nullopt},
      {"0005:057G:0306", std::nullopt},
      {"0005:057E:0306:1", std::nullopt},
      {"0005:1FFFFFFFF:0306", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(doctor::ParseHidId(c.Text), c.Expected) << c.Text;
}

TEST(ParseDevNumbers, ReadsMajorAndMinor) {
  // One newline at the end is allowed, as sysfs writes it; a second one or a sign is not.
  const std::vector<std::pair<std::string, std::optional<TDevNumbers>>> cases{
      {"247:0\n", TDevNumbers{247, 0}}, {"247:12", TDevNumbers{247, 12}},
      {"247:\n", std::nullopt},         {":3", std::nullopt},
      {"247 3", std::nullopt},          {"247:3\n\n", std::nullopt},
      {"-1:3", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(doctor::ParseDevNumbers(text), expected) << text;
}

// Lays out an ACL as the kernel's extended attribute holds it: a version of four bytes, then eight
// for each entry. One entry makes 12 bytes.
std::vector<std::uint8_t> Acl(std::uint32_t version, const std::vector<TAclEntry>& entries) {
  std::vector<std::uint8_t> bytes;
  const auto put = [&](std::uint32_t value, int size) {
    // Lowest byte first on any machine: 1000 (0x3E8) in four bytes becomes E8 03 00 00.
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  put(version, 4);
  for (const auto& e : entries) {
    put(e.Tag, 2);
    put(e.Permissions, 2);
    put(e.Id, 4);
  }
  return bytes;
}

TEST(ParsePosixAcl, ReadsVersionTwoEntries) {
  // Tags 0x01, 0x02 and 0x20 are the owner, a named user and others. Only the named user carries a
  // real id; the others hold all ones.
  const auto entries = doctor::ParsePosixAcl(Acl(2, {{0x01, 6, 0xFFFFFFFF}, {0x02, 6, 1000}, {0x20, 0, 0xFFFFFFFF}}));
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[1].Tag, 0x02);
  EXPECT_EQ((*entries)[1].Permissions, 6);
  EXPECT_EQ((*entries)[1].Id, 1000u);
  EXPECT_EQ((*entries)[2].Id, 0xFFFFFFFFu);
}

TEST(ParsePosixAcl, RefusesOtherVersionsAndTornEntries) {
  auto torn = Acl(2, {{0x02, 6, 1000}});
  // Leaves 11 bytes: the version and seven of the entry's eight.
  torn.pop_back();
  const std::vector<std::vector<std::uint8_t>> bad{Acl(1, {{0x02, 6, 1000}}), torn, {2, 0, 0}, {}};
  for (const auto& bytes : bad) EXPECT_FALSE(doctor::ParsePosixAcl(bytes).has_value()) << bytes.size();
  // A version with no entries is a valid, empty ACL, unlike the empty input above, which lacks
  // even the version.
  EXPECT_EQ(doctor::ParsePosixAcl(Acl(2, {}))->size(), 0u);
}

TEST(AclGrantsUserReadWrite, NeedsANamedEntryWithBothBitsThroughTheMask) {
  struct TCase {
    std::string What;
    std::vector<TAclEntry> Entries;
    bool Expected;
  };
  // Read is 4 and write is 2, and the mask (tag 0x10) limits a named entry: 6 under a mask of 4
  // leaves 4, so write is lost. Without a mask the entry counts as it stands. A matching id under
  // another tag grants nothing.
  const std::vector<TCase> cases{
      {"named rw", {{0x02, 6, 1000}}, true},
      {"named rw under mask rw", {{0x02, 6, 1000}, {0x10, 6, 0}}, true},
      {"named rw under mask r", {{0x02, 6, 1000}, {0x10, 4, 0}}, false},
      {"named r only", {{0x02, 4, 1000}}, false},
      {"another user", {{0x02, 6, 1001}}, false},
      {"owner entry does not count", {{0x01, 6, 1000}}, false},
      {"group entry with the same id", {{0x08, 6, 1000}}, false},
      {"no entries", {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(doctor::AclGrantsUserReadWrite(c.Entries, 1000), c.Expected) << c.What;
}

TEST(BlacklistsModule, FindsBlacklistLinesForTheModule) {
  // Dashes and underscores in the module's name are equal, and a comment may follow it. The name
  // must match as a whole, so hid_wiimote_extra does not count, nor does an install line.
  const std::vector<std::pair<std::string, bool>> cases{
      {"blacklist hid_wiimote\n", true},
      {"blacklist hid-wiimote", true},
      {"  blacklist\thid_wiimote  # no kernel driver\n", true},
      {"# blacklist hid_wiimote\n", false},
      {"blacklist hid_wiimote_extra\n", false},
      {"blacklisthid_wiimote\n", false},
      {"install hid_wiimote /bin/true\n", false},
      {"options hid_wiimote foo=1\nblacklist pcspkr\n", false},
      {"", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(doctor::BlacklistsModule(text, "hid_wiimote"), expected) << text;
}

}  // namespace
