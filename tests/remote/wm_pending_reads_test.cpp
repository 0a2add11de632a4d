/*
 * Checks how replies are matched to the memory reads still waiting for them. Add queues a read
 * with its tag, address, size and start time; Take removes the read that a reply answers and
 * returns it, and Expire drops reads that waited too long. Times are handed in, counted from kT0,
 * so no test has to sleep.
 */
#include <kyrrowen/remote/wm_pending_reads.h>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include <kyrrowen/remote/wm_input_reports.h>
#include "tests/support/known_reports.h"

namespace wm {
namespace {

using namespace std::chrono_literals;
const TwmReadClock::time_point kT0{};

TEST(PendingReads, AReplyIsTheOldestReadOfItsAddressAndSizeOrAnError) {
  struct Case {
    const char* name;
    TwmReadReply reply;
    const char* taken;  // nullptr: the reply answers none of them
  };
  // A reply lists address, size and error. With error 7 the size 1 is ignored, so the read of 6
  // bytes at 0x04A400FA still matches.
  const std::vector<Case> cases = {
      {"address and size", {0x0016, 7, 0}, "first"},
      {"the other read's address and size", {0x00FA, 6, 0}, "ext"},
      {"an error at an address, whatever the size", {0x00FA, 1, 7}, "ext"},
      {"the low 16 bits only: another space, the same offset", {0x0020, 16, 0}, "regs"},
      {"the right address, another size", {0x0016, 6, 0}, nullptr},
      {"an address of none", {0x0017, 7, 0}, nullptr},
      {"an error at an address of none", {0x00FB, 1, 7}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TwmPendingReads reads;
    reads.Add("first", 0x00000016, 7, kT0);
    reads.Add("ext", 0x04A400FA, 6, kT0);
    // Same address and size as "first", so the first case also shows that the older read wins.
    reads.Add("second", 0x00000016, 7, kT0);
    reads.Add("regs", 0x04A40020, 16, kT0);
    const auto taken = reads.Take(c.reply);
    if (c.taken == nullptr) {
      EXPECT_FALSE(taken.has_value());
      EXPECT_EQ(reads.Tags(), (std::deque<std::string>{"first", "ext", "second", "regs"}));
    } else {
      ASSERT_TRUE(taken.has_value());
      EXPECT_EQ(taken->Tag, c.taken);
      EXPECT_EQ(reads.Tags().size(), 3u);
    }
  }
}

TEST(PendingReads, TwoReadsOfOneAddressAreAnsweredInOrder) {
  TwmPendingReads reads;
  reads.Add("first", 0x16, 7, kT0);
  reads.Add("second", 0x16, 7, kT0 + 5ms);
  EXPECT_EQ(reads.Take({0x0016, 7, 0})->Tag, "first");
  EXPECT_EQ(reads.Take({0x0016, 7, 0})->Tag, "second");
  // Each Take removed its read, so a third reply finds nothing.
  EXPECT_FALSE(reads.Take({0x0016, 7, 0}).has_value());
  EXPECT_TRUE(reads.Empty());
}

TEST(PendingReads, ReadsWithoutAReplyGoOnceTheirTimeIsUp) {
  TwmPendingReads reads;
  reads.Add("a", 0x16, 7, kT0);
  reads.Add("b", 0x16, 7, kT0 + 300ms);
  reads.Add("c", 0x16, 7, kT0 + 600ms);
  reads.Expire(kT0 + 999ms);
  EXPECT_EQ(reads.Tags(), (std::deque<std::string>{"a", "b", "c"}));
  // A read goes once it is 1000 ms old: "a" stayed at 999 ms, "b" is exactly 1000 ms old now and
  // goes, "c" is at 700 ms and stays.
  reads.Expire(kT0 + 1300ms);
  EXPECT_EQ(reads.Tags(), (std::deque<std::string>{"c"}));
  reads.Expire(kT0 + 1600ms);
  EXPECT_TRUE(reads.Empty());
}

TEST(PendingReads, CountComparesTagsWithoutRegardToCase) {
  TwmPendingReads reads;
  reads.Add("AccelCalibration", 0x16, 7, kT0);
  reads.Add("accelcalibration", 0x16, 7, kT0);
  reads.Add("Other", 0x20, 16, kT0);
  EXPECT_EQ(reads.Count("ACCELCALIBRATION"), 2u);
  EXPECT_EQ(reads.Count("AccelCalibratio"), 0u);
}

TEST(PendingReads, AReplyCarriesItsAddressSizeAndErrorInBytesThreeToFive) {
  const auto reply =
      TwmReport::CreateFromData<TwmInputReportReadMemory>(wmtest::Data22({0x21, 0x00, 0x00, 0x57, 0xA4, 0xFA}));
  const TwmReadReply r = TwmReadReply::Of(*reply);
  EXPECT_EQ(r.Address, 0xA4FA);
  EXPECT_EQ(r.Size, 6);
  EXPECT_EQ(r.Error, 7);
}

}  // namespace
}  // namespace wm
