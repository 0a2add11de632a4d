/*
 * Table and example checks of three readers that turn uevent text into an optional value. One
 * finds the value of a key's first line, one turns a single colon-separated hex triple into a
 * THidId, and one does both for a whole text. An absent line and a malformed one both give
 * nullopt, so a caller gets a complete id or none.
 */
#include <kyrrowen/remote/linux/sysfs_uevent.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/hid_printers.h"

namespace wm {
namespace {

// Serves two tables: Text is a whole uevent text in the first and a bare value, without its key,
// in the second.
struct THidIdCase {
  std::string Text;
  std::optional<THidId> Expected;
};

TEST(UeventHidId, TakesTheFirstHidIdLineAsTheKernelWritesIt) {
  const std::vector<THidIdCase> cases{
      {"DRIVER=wiimote\nHID_ID=0005:0000057E:00000306\nHID_NAME=Nintendo RVL-CNT-01\n", THidId{5, 0x57E, 0x306}},
      {"HID_ID=0005:0000057E:00000330", THidId{5, 0x57E, 0x330}},
      // Two lines: the first is the device's; a later one changes nothing.
      {"HID_ID=0005:0000057E:00000306\nHID_ID=0003:0000054C:00000268\n", THidId{5, 0x57E, 0x306}},
      {"HID_ID=0003:0000054C:00000268\nHID_ID=0005:0000057E:00000306\n", THidId{3, 0x54C, 0x268}},
      // A first line that is not well formed is not passed over for another.
      {"HID_ID=0005:0000057E\nHID_ID=0005:0000057E:00000306\n", std::nullopt},
      {"HID_ID=0005:0000057E:00000306\r\n", std::nullopt},
      {"HID_ID= 0005:0000057E:00000306\n", std::nullopt},
      {"X_HID_ID=0005:0000057E:00000306\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(UeventHidId(c.Text), c.Expected);
  }
}

TEST(UeventValue, GivesTheValueOfTheFirstLineOfItsKey) {
  const std::string text =
      "DRIVER=wiimote\nHID_NAME=Nintendo RVL-CNT-01\nHID_UNIQ=\nHID_NAMES=other\nHID_NAME=second\n";
  EXPECT_EQ(UeventValue(text, "HID_NAME"), std::optional<std::string_view>("Nintendo RVL-CNT-01"));
  // An empty value is still a value: the line "HID_UNIQ=" gives "", while HID_PHYS, which has no
  // line, gives nullopt.
  EXPECT_EQ(UeventValue(text, "HID_UNIQ"), std::optional<std::string_view>(""));
  EXPECT_EQ(UeventValue(text, "HID_NAMES"), std::optional<std::string_view>("other"));
  EXPECT_EQ(UeventValue(text, "HID_PHYS"), std::nullopt);
  EXPECT_EQ(UeventValue(text, "HID_"), std::nullopt) << "a key is a whole name";
  EXPECT_EQ(UeventValue("HID_UNIQ=00:1f:32:aa:bb:cc", "HID_UNIQ"),
            std::optional<std::string_view>("00:1f:32:aa:bb:cc"));
}

TEST(ParseHidId, ReadsThreeHexFieldsAndNothingElse) {
  // Leading zeros and letter case are free, so 057e reads as 0000057E does. Twelve digits are
  // refused, not cut: the low 32 bits of 10000000057E are 57E, so a reader that truncates would
  // return a plausible wrong id.
  const std::vector<THidIdCase> cases{
      {"0005:0000057E:00000306", THidId{5, 0x57E, 0x306}},
      {"0003:057e:0268", THidId{3, 0x57E, 0x268}},
      {"0005:0000057E", std::nullopt},
      {"0005::00000306", std::nullopt},
      {"0005:0x57E:00000306", std::nullopt},
      {"0005:0000057E:00000306:1", std::nullopt},
      {"0005:10000000057E:00000306", std::nullopt},
      {"0005:0000057E:00000306\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ParseHidId(c.Text), c.Expected);
  }
}

}  // namespace
}  // namespace wm
