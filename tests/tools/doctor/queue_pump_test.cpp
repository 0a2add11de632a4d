/*
 * Checks that PumpUntil runs a worker's queued calls on the waiting thread, returning true once
 * its condition holds and false when the deadline comes first.
 */
#include "tools/doctor/queue_pump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/watchdog.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(PumpUntil, RunsTheWorkersCallsUntilTheConditionHolds) {
  wm::TwmMainThreadQueue queue;
  int ran = 0;
  std::jthread worker([&] {
    for (int i = 0; i < 3; ++i) queue.Synchronize([&] { ++ran; });
  });
  EXPECT_TRUE(doctor::PumpUntil(
      queue, [&] { return ran == 3; }, Clock::now() + wmtest::kGuard));
  EXPECT_EQ(ran, 3);
}

TEST(PumpUntil, GivesUpAtTheDeadlineWithoutAnyCall) {
  wm::TwmMainThreadQueue queue;
  // The deadline has been reached by the time of the call, so this case needs no waiting.
  EXPECT_FALSE(doctor::PumpUntil(
      queue, [] { return false; }, Clock::now()));
}

TEST(PumpUntil, SeesAConditionSetByAnotherThreadWithoutACall) {
  wm::TwmMainThreadQueue queue;
  // Atomic because the setter writes it while the pumping thread reads it.
  std::atomic<bool> flag{false};
  std::jthread setter([&] { flag.store(true); });
  EXPECT_TRUE(doctor::PumpUntil(
      queue, [&] { return flag.load(); }, Clock::now() + wmtest::kGuard));
}

}  // namespace
